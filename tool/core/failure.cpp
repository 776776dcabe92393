/*
 * Words the notice for a file shorter than its header says.
 */
#include "core/failure.h"

namespace tivorna {

notice header_claims_more(const std::string& path, std::size_t frames) {
  return {path, "its header claims more samples than it holds; the " + std::to_string(frames) +
                    " frames it holds were read"};
}

}  // namespace tivorna
