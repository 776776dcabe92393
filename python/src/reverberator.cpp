/*
 * Prepares a response once and then runs speech through it on each call. The constructor checks
 * the options, brings the samples to the conversion's rate and, for the fast arithmetic, builds a
 * fast_response from them; calls then share that state and the plan cache.
 */
#include "reverberator.h"

#include "arrays.h"
#include "conversion.h"

namespace tivorna::python {

reverberator::reverberator(const py::object& response, const array_options& options,
                           std::optional<long long> response_rate)
    : options_(options) {
  check_early(options);
  const input_array taken = take_input(response, "response");
  response_ = response_at_rate(response_sound(taken), response_rate, options_);
  response_two_dimensional_ = taken.view.two_dimensional;
  // Built from response_ only once that is at its final rate. An empty response gets none, and
  // calls then pass a null pointer.
  if (options_.settings.fast && response_.frames() > 0)
    fast_ = std::make_unique<const fast_response>(response_);
}

py::object reverberator::operator()(const py::object& speech,
                                    const std::optional<array_noise>& noise,
                                    const array_call& call) const {
  return reverberate_input(take_input(speech, "speech"), response_, response_two_dimensional_,
                           options_, &plans_, noise, fast_.get(), call);
}

py::array reverberator::response_array() const {
  return array_of(response_, response_two_dimensional_);
}

}  // namespace tivorna::python
