#include "batch.h"

#include <cstdio>

namespace tivorna {

exit_status run_batch(const command&) {
  std::fprintf(stderr, "tivorna: --batch is not available in this build\n");
  return exit_usage;
}

}  // namespace tivorna
