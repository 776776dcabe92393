// The measures of response files, each read and measured once however many conversions ask: a
// batch's report columns and its room set's filters share one, across its threads.
#ifndef TIVORNA_ROOMS_MEASURE_CACHE_H
#define TIVORNA_ROOMS_MEASURE_CACHE_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "core/failure.h"
#include "rooms/response_file.h"

namespace tivorna {

class measure_cache {
 public:
  // rate: the rate of raw responses (0: none given, which measures a raw one as a failure).
  explicit measure_cache(int rate) : rate_(rate) {}
  measure_cache(const measure_cache&) = delete;
  measure_cache& operator=(const measure_cache&) = delete;

  // The path's measures, or the failure of reading it; the first call for a path measures it
  // (other threads asking for the same path wait for it), later ones return what it found. The
  // reference stays valid as long as the cache. Decoders' warnings are dropped: the conversion
  // that reads the same file says them.
  const std::variant<measured_response, failure>& measures_of(const std::string& path);

  // How many distinct responses were measured.
  std::size_t size() const;

 private:
  struct entry {
    std::once_flag measured;
    std::variant<measured_response, failure> result;
  };
  int rate_;
  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<entry>> entries_;
};

}  // namespace tivorna

#endif
