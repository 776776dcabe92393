/*
 * Words the live counters, loading each atomic once so that the counts and the remainder agree.
 */
#include "batch/tally.h"

namespace tivorna {

std::string summary_of(const tally& t) {
  const std::size_t converted = t.converted;
  const std::size_t skipped = t.skipped;
  const std::size_t failed = t.failed;
  std::string text = std::to_string(converted) + " converted, " + std::to_string(skipped) +
                     " skipped, " + std::to_string(failed) + " failed";
  const std::size_t done = converted + skipped + failed;
  // The comparison keeps the unsigned subtraction from wrapping: 4 done of 10 gives "6 not done".
  if (const std::size_t total = t.total; done < total)
    text += ", " + std::to_string(total - done) + " not done";
  return text;
}

}  // namespace tivorna
