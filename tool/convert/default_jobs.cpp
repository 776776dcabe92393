/*
 * Counts the cores in the process's affinity mask, else those online, and gives at least 1 either
 * way.
 */
#include "convert/default_jobs.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace tivorna {

int default_jobs() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) return std::max(1, CPU_COUNT(&cores));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace tivorna
