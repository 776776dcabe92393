#include "batch/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "batch/batch_list.h"
#include "batch/console.h"
#include "batch/interruption.h"
#include "batch/line_conversion.h"
#include "batch/memory_gate.h"
#include "batch/memory_need.h"
#include "batch/progress_meter.h"
#include "batch/tally.h"
#include "convert/default_jobs.h"
#include "convert/failure_words.h"
#include "convert/file_mode.h"
#include "convert/report_place.h"
#include "convert/response_choice.h"
#include "convert/simulated_response.h"
#include "convert/temporary_files.h"
#include "core/fast_rooms.h"
#include "core/plan_cache.h"
#include "io/audio_file.h"
#include "io/formats.h"

namespace tivorna {

namespace {

// What the jobs of one batch share.
struct batch_run {
  // The references point at locals of convert_lines and its callers, which is sound because
  // run_jobs joins its threads before those go out of scope.
  const std::vector<conversion_line>& lines;
  const line_context& context;
  bool skip_existing;
  std::size_t kept_plan_bytes;  // a plan larger than this is made by the line for itself
  memory_gate& gate;
  tally& counts;
  const std::atomic<bool>& stop;
  // May run past the end of lines, as each job claims one index too many before it finds the list
  // used up.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> disk_full{false};
};

// Whatever makes stat fail counts as absent, and since stat follows symbolic links, so does a
// dangling one. The kind or size of the file is not looked at.
bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// ---- simulated rooms ----
// A sim: response at its longest: the length asked, else 10 s (the longest default), at the
// speech's rate, a channel a microphone, held as doubles.
input_extent simulated_extent(const conversion_line& line, const file_request& base) {
  const room_ranges& ranges = *base.recipe.simulated_room;
  int rate = base.rate;
  if (is_audio(container_of(line.speech))) {
    const audio_input speech = open_audio(line.speech);
    if (speech.handle != nullptr) rate = speech.header.rate;
  }
  const array_layout& a = ranges.array;
  const bool listed = a.shape == array_shape::offsets || a.shape == array_shape::positions;
  input_extent extent;
  extent.channels = listed ? static_cast<int>(a.points.size()) : a.count;
  extent.frames = static_cast<std::size_t>(
      std::ceil(ranges.length.value_or(max_simulation_seconds) * static_cast<double>(rate)));
  extent.bytes_per_sample = 8;
  return extent;
}
// ---- end of simulated rooms ----

// A line with an input of unknown length (a pipe) runs alone: its need is taken as more than
// any budget.
std::size_t estimated_need(const conversion_line& line, std::size_t kept_plan_bytes,
                           const file_request& base) {
  const bool fast = base.settings.fast;
  const input_extent speech = extent_of(line.speech);
  const input_extent response = is_simulated_response(line.response) && base.recipe.simulated_room
                                    ? simulated_extent(line, base)
                                    : extent_of(line.response);
  if (!speech.known || !response.known) return std::numeric_limits<std::size_t>::max();
  std::size_t need = conversion_need(speech, response, fast);
  const input_extent noise =
      line.recipe.noise.empty() ? input_extent{} : extent_of(line.recipe.noise);
  need += augmentation_need(speech, response, line.recipe.noise.empty() ? nullptr : &noise,
                            !line.recipe.early.empty());
  if (const int points = transform_points(speech, response); points > 0)
    if (const std::size_t plan = plan_cache::plan_bytes(points); plan > kept_plan_bytes)
      need += plan;
  return need;
}

// A line whose need can't even be estimated, for want of memory, runs alone too.
std::size_t line_need(const conversion_line& line, std::size_t kept_plan_bytes,
                      const file_request& base) {
  constexpr std::size_t alone = std::numeric_limits<std::size_t>::max();
  try {
    return estimated_need(line, kept_plan_bytes, base);
  } catch (const std::bad_alloc&) {
    return alone;
  }
}

// The conversion catches a lack of memory for its arrays; this catches it for the rest.
line_result converted_or_out_of_memory(const conversion_line& line, const line_context& context) {
  try {
    return convert_line(line, context);
  } catch (const std::bad_alloc&) {
    context.out.say(context.list_name + ":" + std::to_string(line.number) + ": " +
                    describe(failure{failure_kind::out_of_memory, file_role::output, {}, 0, {}}));
    return {};
  }
}

void run_lines(batch_run& run) {
  for (;;) {
    if (run.disk_full || run.stop) return;
    const std::size_t i = run.next++;
    if (i >= run.lines.size()) return;
    const conversion_line& line = run.lines[i];
    // A line is done when all it writes exists: its output, and its early target and parts if any.
    const auto written = [](const std::string& path) { return path.empty() || exists(path); };
    if (run.skip_existing && exists(line.output) && written(line.recipe.early) &&
        written(line.recipe.reverberant) && written(line.recipe.noise_out)) {
      if (run.context.report != nullptr) run.context.report->keep_skipped(line.number, line.output);
      run.gate.pass(i);
      ++run.counts.skipped;
      continue;
    }
    const std::size_t need = line_need(line, run.kept_plan_bytes, run.context.options.base);
    if (!run.gate.enter(i, need)) return;
    if (run.stop) {
      run.gate.leave(need);
      return;
    }
    const line_result result = converted_or_out_of_memory(line, run.context);
    run.gate.leave(need);
    ++(result.converted ? run.counts.converted : run.counts.failed);
    if (result.disk_full && !run.disk_full.exchange(true)) {
      run.gate.close();
      run.context.out.say("the disk is full: no further line is started");
    }
  }
}

// When the system refuses a thread, the batch goes on with those it has, since the lines are
// shared out one at a time and not per thread. With none at all, the calling thread does the work.
void run_jobs(batch_run& run, int jobs) {
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) {
    try {
      threads.emplace_back([&run] { run_lines(run); });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (threads.empty()) run_lines(run);
  for (std::thread& t : threads) t.join();
}

void refuse_list(console& out, const std::string& list, const std::vector<list_problem>& problems) {
  for (const list_problem& p : problems) {
    // A problem of the list as a whole has no line number.
    std::string where = list;
    if (p.number != 0) where.append(":").append(std::to_string(p.number));
    out.say(where.append(": ").append(p.text));
  }
  out.say_last("the list '" + list + "' was refused: nothing was converted");
}

// The lines at positions shard - 1 modulo shards, counted from 0.
std::vector<conversion_line> lines_of_shard(std::vector<conversion_line> lines, int shard,
                                            int shards) {
  // Returning early also means that shard is not looked at when the list is not divided.
  if (shards <= 1) return lines;
  std::vector<conversion_line> mine;
  // shard counts from 1. With 7 lines and shard 2 of 3, positions 1 and 4 are taken; the three
  // shards together cover each line once.
  for (std::size_t i = static_cast<std::size_t>(shard - 1); i < lines.size();
       i += static_cast<std::size_t>(shards))
    mine.push_back(std::move(lines[i]));
  return mine;
}

// lines_to_convert, where memory for the list can be had.
std::optional<std::vector<conversion_line>> checked_lines(const batch_request& c, console& out,
                                                          batch_outcome& outcome) {
  const batch_request& options = c;
  if (!c.base.recipe.report.empty() && report_is_the_list(c.base.recipe.report, options.list)) {
    out.say_last("the report '" + c.base.recipe.report + "' is the list itself: the list '" +
                 options.list + "' was refused: nothing was converted");
    outcome.end = batch_end::list_refused;
    return std::nullopt;
  }
  list_text list = read_list(options.list);
  if (list.error != 0) {
    out.say_last("cannot read the list '" + options.list + "': " + std::strerror(list.error));
    outcome.end = batch_end::list_unreadable;
    outcome.list_error = list.error;
    return std::nullopt;
  }
  std::vector<list_line> lines = conversion_lines(list.text);
  std::string().swap(list.text);  // the lines hold their own copies
  checked_list checked = check_list(std::move(lines), options.list, c.base);
  if (!checked.problems.empty()) {
    refuse_list(out, options.list, checked.problems);
    outcome.end = batch_end::list_refused;
    return std::nullopt;
  }
  return lines_of_shard(std::move(checked.conversions), options.shard, options.shards);
}

// The lines of this process, or none once every problem of the list has been said and the
// outcome says why.
std::optional<std::vector<conversion_line>> lines_to_convert(const batch_request& c, console& out,
                                                             batch_outcome& outcome) {
  try {
    return checked_lines(c, out, outcome);
  } catch (const std::bad_alloc&) {
    out.say_last("not enough memory to check the list '" + c.list + "'");
    outcome.end = batch_end::out_of_memory;
    return std::nullopt;
  }
}

// Plans take a quarter of the budget, at most the cache's default.
std::size_t plan_budget_of(std::size_t budget) {
  // With a budget of 400 MiB the plans get 100 MiB, or less if the cache's default is smaller, and
  // the gate is given the rest.
  return std::min(plan_cache::default_budget, budget / 4);
}

// With the fast arithmetic, the rooms kept between lines take as much again; the default
// arithmetic keeps none (its response's rounding depends on each speech).
std::size_t fast_rooms_budget_of(const batch_request& c, std::size_t budget) {
  return c.base.settings.fast ? plan_budget_of(budget) : 0;
}

// The request every line's is made from, with the rooms it shares.
batch_request sharing_rooms(const batch_request& c, fast_rooms& rooms) {
  batch_request shared = c;
  shared.base.settings.rooms = &rooms;
  return shared;
}

// 0 jobs asks for the default. More jobs than lines would be idle, so 8 jobs for 3 lines become 3;
// an empty list still gets 1.
int jobs_for(const batch_request& options, std::size_t lines) {
  const int jobs = options.jobs != 0 ? options.jobs : default_jobs();
  return static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(jobs), std::max<std::size_t>(lines, 1)));
}

void run_with_progress(batch_run& run, int jobs, bool terminal) {
  const progress_mode mode = run.context.options.progress;
  // Declared outside the try block so that the meter lives until run_jobs has returned.
  std::optional<progress_meter> meter;
  try {
    if (mode == progress_mode::shown || (mode == progress_mode::automatic && terminal))
      meter.emplace(run.context.out, run.counts, terminal);
  } catch (const std::system_error&) {
    // no thread for it: the batch goes on without progress
  }
  run_jobs(run, jobs);
}

// The report holds every line converted, in the list's order, whatever stopped the batch.
int write_batch_report(const batch_request& c, batch_report& reported, console& out) {
  const int error = reported.write();
  if (error != 0)
    out.say("cannot write the report '" + c.base.recipe.report + "': " + std::strerror(error));
  return error;
}

batch_end end_of(const batch_run& run) {
  // A full disk is named ahead of a stop when both happened. The stop flag is read after the jobs
  // have ended, so one raised during the last line still counts.
  if (run.disk_full) return batch_end::disk_full;
  return run.stop ? batch_end::stopped : batch_end::finished;
}

// The request with the room set and the measures its lines draw from, loaded once for the run;
// none, once a refusal of them has been said and the outcome says why.
std::optional<batch_request> with_response_sources(const batch_request& given, console& out,
                                                   batch_outcome& outcome) {
  batch_request c = given;
  if (c.base.sources != nullptr) return c;
  auto loaded = load_response_sources(c.base.recipe, c.base.rate);
  if (auto* words = std::get_if<std::string>(&loaded)) {
    out.say(*words);
    out.say_last("the list '" + c.list + "' was refused: nothing was converted");
    outcome.end = batch_end::list_refused;
    return std::nullopt;
  }
  c.base.sources = std::move(std::get<std::shared_ptr<response_sources>>(loaded));
  return c;
}

batch_outcome convert_lines(const batch_request& given, bool terminal, console& out,
                            temporary_files& temporaries, tally& counts,
                            const std::atomic<bool>& stop, batch_report* reported) {
  batch_outcome outcome;
  const std::optional<batch_request> with_sources = with_response_sources(given, out, outcome);
  if (!with_sources) return outcome;
  const batch_request& c = *with_sources;
  const mode_t file_mode = new_file_mode();
  const auto lines = lines_to_convert(c, out, outcome);
  if (!lines) return outcome;
  counts.total = lines->size();
  const std::size_t budget = c.memory_budget != 0 ? c.memory_budget : default_memory_budget();
  plan_cache plans(plan_budget_of(budget));
  fast_rooms rooms(fast_rooms_budget_of(c, budget));
  const batch_request with_rooms = sharing_rooms(c, rooms);
  memory_gate gate(budget - plan_budget_of(budget) - fast_rooms_budget_of(c, budget));
  line_context context{with_rooms, c.list, plans, temporaries, out, file_mode, reported};
  noise_rows noises;
  if (!c.base.recipe.noise_report.empty()) context.noise_report = &noises;
  batch_run run{*lines, context, c.skip_existing, plan_budget_of(budget), gate, counts, stop};
  run_with_progress(run, jobs_for(c, lines->size()), terminal);
  outcome.end = end_of(run);
  outcome.converted = counts.converted;
  outcome.skipped = counts.skipped;
  outcome.failed = counts.failed;
  outcome.not_started = counts.total - counts.done();
  if (reported != nullptr) outcome.report_error = write_batch_report(c, *reported, out);
  if (context.noise_report != nullptr)
    if (const int error = noises.write(c.base.recipe.noise_report)) {
      out.say("cannot write the noise report '" + c.base.recipe.noise_report +
              "': " + std::strerror(error));
      if (outcome.report_error == 0) outcome.report_error = error;
    }
  out.say_last((outcome.end == batch_end::stopped ? "stopped: " : "") + summary_of(counts));
  return outcome;
}

// A resumed batch keeps the rows of the lines it skips; any other makes its report anew.
std::unique_ptr<batch_report> report_of(const batch_request& c) {
  if (c.base.recipe.report.empty()) return nullptr;
  return std::make_unique<batch_report>(c.base.recipe.report, c.skip_existing,
                                        report_columns_of(c.base.recipe));
}

}  // namespace

batch_outcome run_list(const batch_request& c) {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  console out(terminal);
  temporary_files temporaries;
  tally counts;
  const std::unique_ptr<batch_report> reported = report_of(c);
  const interruption_watch watch(temporaries, out, counts, reported.get());
  const std::atomic<bool> never{false};
  return convert_lines(c, terminal, out, temporaries, counts, never, reported.get());
}

batch_outcome convert_list(const batch_request& c, const std::atomic<bool>& stop) {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  console out(terminal);
  temporary_files temporaries;
  tally counts;
  const std::unique_ptr<batch_report> reported = report_of(c);
  return convert_lines(c, terminal, out, temporaries, counts, stop, reported.get());
}

}  // namespace tivorna
