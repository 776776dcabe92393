/*
 * Measures how far a finished convolution may lie from the exact one and puts the figure into
 * words. estimated_error takes each channel that holds doubles, sample_channel recomputes some of
 * its positions with exact_sum, and the differences gather in one sampled_errors shared by the
 * channels. The estimate comes from that pool, and accuracy_worth_saying tells whether it is large
 * enough for describe_accuracy_limit's line.
 */
#include "core/accuracy_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <variant>
#include <vector>

namespace tivorna {

namespace {

// sum over k of x[n - k] h[k], exact: 16-bit products summed in 64 bits; other samples (in
// 16-bit steps, 24-bit ones to 1/256 of a step) in long doubles, whose 64-bit significand leaves
// an error far below the transform's.
template <class X, class H>
long double exact_sum(const X* x, std::size_t x_count, const H* h, std::size_t h_count,
                      std::size_t n) {
  // The bounds keep n - k below x_count and k below h_count. With 5 samples in x, 3 in h and n =
  // 6, first and last are both 2, which leaves x[4] h[2] alone.
  const std::size_t first = n + 1 > x_count ? n + 1 - x_count : 0;
  const std::size_t last = std::min(n, h_count - 1);
  if constexpr (std::is_same_v<X, std::int16_t> && std::is_same_v<H, std::int16_t>) {
    std::int64_t sum = 0;
    for (std::size_t k = first; k <= last; ++k) sum += std::int64_t(x[n - k]) * h[k];
    return static_cast<long double>(sum);
  } else {
    long double sum = 0;
    for (std::size_t k = first; k <= last; ++k)
      sum += static_cast<long double>(x[n - k]) * static_cast<long double>(h[k]);
    return sum;
  }
}

struct sampled_errors {
  double largest = 0;
  double sum_of_squares = 0;
  std::size_t count = 0;
};

void sample_channel(const sound& speech, int x_channel, const sound& response, int h_channel,
                    const std::vector<double>& values, const convolved_channels& y,
                    sampled_errors& errors) {
  const std::size_t x_count = speech.frames();
  const std::size_t h_count = response.frames();
  std::visit(
      [&](const auto& xs, const auto& hs) {
        const auto* x = xs.data() + std::size_t(x_channel) * x_count;
        const auto* h = hs.data() + std::size_t(h_channel) * h_count;
        const std::size_t positions = std::min(accuracy_positions, y.frames);
        for (std::size_t j = 0; j < positions; ++j) {
          // values is indexed by position in the full convolution, hence window_start. Multiplying
          // before dividing makes the last position the window's last frame: 1000 frames give
          // offsets 0, 15, 31 and so on up to 999. A single position would divide by zero, so it
          // takes offset 0.
          const std::size_t n =
              y.window_start + (positions == 1 ? 0 : (y.frames - 1) * j / (positions - 1));
          const long double exact = exact_sum(x, x_count, h, h_count, n);
          const double error = double(std::fabs(static_cast<long double>(values[n]) - exact));
          errors.largest = std::max(errors.largest, error);
          errors.sum_of_squares += error * error;
          ++errors.count;
        }
      },
      speech.samples, response.samples);
}

}  // namespace

double estimated_error(const sound& speech, const sound& response, const convolved_channels& y) {
  if (y.fast_error_bound != 0 || y.frames == 0 ||
      speech.frames() + response.frames() - 1 > single_transform_samples)
    return 0;
  sampled_errors errors;
  for (std::size_t c = 0; c < y.channels.size(); ++c) {
    const auto* values = std::get_if<std::vector<double>>(&y.channels[c]);
    if (values == nullptr || values->empty()) continue;  // silence is exact
    sample_channel(speech, speech.channels == 1 ? 0 : int(c), response,
                   response.channels == 1 ? 0 : int(c), *values, y, errors);
  }
  if (errors.count == 0) return 0;
  const double written = double(y.frames) * double(y.channels.size());
  const double spread = std::sqrt(errors.sum_of_squares / double(errors.count));
  // For a million values written the factor is about 5.26, so a spread of 0.1 gives 0.526 unless a
  // sampled error was larger. The floor of 2 keeps the factor above zero when one value is
  // written.
  return std::max(errors.largest, spread * std::sqrt(2 * std::log(std::max(written, 2.0))));
}

bool accuracy_worth_saying(double error_units) { return error_units > 1; }

std::string describe_accuracy_limit(double error_units, const std::string& fast_option) {
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3g", error_units);
  return std::string("the default arithmetic's rounding may put samples up to ") + figure +
         " units from the exact result (the speech's spectrum dwarfs the response's, as with a "
         "loud DC offset); " +
         fast_option + " keeps every sample within one unit";
}

}  // namespace tivorna
