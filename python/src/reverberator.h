// A response held for many conversions: the response's samples and the plans of every
// transform length met so far, shared by every thread that calls it.
#ifndef TIVORNA_PYTHON_REVERBERATOR_H
#define TIVORNA_PYTHON_REVERBERATOR_H

#include <pybind11/numpy.h>

#include <memory>
#include <optional>

#include "conversion.h"
#include "core/fast_response.h"
#include "core/plan_cache.h"
#include "io/sound.h"
#include "options.h"

namespace tivorna::python {

namespace py = pybind11;

// Read-only after construction but for its plans, which plan_cache shares between threads. The
// response's spectra are not kept for the exact arithmetic: the single transform packs speech
// and response into one complex sequence, so the response's share of it depends on the speech
// too, and a spectrum computed on its own would give other bits. With the fast arithmetic they
// are, per transform length, in the response's fast convolvers (which guard them for threads).
class reverberator {
 public:
  // The response at response_rate (none: the speech's) is brought to the conversion's rate
  // once, here.
  reverberator(const py::object& response, const array_options& options,
               std::optional<long long> response_rate = {});

  // The speech through the response, with the noise where one is given; with early or
  // call.info, a tuple.
  py::object operator()(const py::object& speech, const std::optional<array_noise>& noise,
                        const array_call& call = {}) const;

  // The response as an array that gives this response again, for pickling.
  py::array response_array() const;
  const array_options& options() const { return options_; }

 private:
  sound response_;
  bool response_two_dimensional_ = false;
  array_options options_;
  mutable plan_cache plans_;
  std::unique_ptr<const fast_response> fast_;  // with options.settings.fast only
};

}  // namespace tivorna::python

#endif
