/*
 * Turns a parsed --simulate command into a pool of rooms on disk and an exit status. run_pool
 * makes the folder, hands write_pool the request that request_of builds, then prints the failures
 * and folds them into one status. The command must hold a simulated room, as room_options_refusal
 * demands of --simulate, because request_of dereferences it untested.
 */
#include "cli/pool_command.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "convert/default_jobs.h"
#include "convert/pool_measures.h"

namespace tivorna {

namespace {

pool_request request_of(const command& c) {
  pool_request r;
  r.ranges = *c.request.recipe.simulated_room;
  r.ranges.rate = c.request.rate;
  r.seed = c.request.recipe.seed;
  r.count = c.pool_count;
  r.directory = c.pool_directory;
  // Zero stands for unset in both counts: jobs fall back to default_jobs(), threads to 1. Threads
  // then stop at 256, so 300 becomes 256.
  r.jobs = c.batch.jobs != 0 ? c.batch.jobs : default_jobs();
  r.threads = c.request.settings.threads != 0 ? c.request.settings.threads : 1;
  r.threads = r.threads > 256 ? 256 : r.threads;
  r.shard = c.batch.shard;
  r.shards = c.batch.shards;
  return with_pool_measures(r);
}

}  // namespace

exit_status run_pool(const command& c) {
  std::error_code error;
  std::filesystem::create_directories(c.pool_directory, error);
  if (error) {
    std::fprintf(stderr, "tivorna: cannot make the folder '%s': %s\n", c.pool_directory.c_str(),
                 error.message().c_str());
    return exit_output_failed;
  }
  const pool_outcome outcome = write_pool(request_of(c));
  if (outcome.refused) {
    std::fprintf(stderr, "tivorna: %s\n", describe(*outcome.refused).c_str());
    return exit_usage;
  }
  exit_status status = exit_ok;
  for (const auto& [k, failed] : outcome.failed) {
    std::fprintf(stderr, "tivorna: room %d: %s\n", k, describe(failed).c_str());
    const exit_status s = failed.kind == simulation_fault::output_failed   ? exit_output_failed
                          : failed.kind == simulation_fault::out_of_memory ? exit_too_large
                                                                           : exit_input_failed;
    // The highest status wins: a room that could not be drawn (1) followed by one that could not
    // be written (3) ends as 3.
    if (status == exit_ok || s > status) status = s;
  }
  if (outcome.list_failure) {
    std::fprintf(stderr, "tivorna: %s\n", describe(*outcome.list_failure).c_str());
    status = exit_output_failed;
  }
  return status;
}

}  // namespace tivorna
