/*
 * Derives a room's decay and clarity figures from one impulse response. measure finds the
 * strongest sample, builds a decay curve in dB from the energy remaining after each sample, then
 * fits lines to stretches of that curve and compares energies on either side of fixed delays from
 * the peak. All energies come from E, and both decay times pass through reverberation_time into
 * least_squares_slope. A silent response returns before any division or logarithm.
 */
#include "room_measures_reference.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace room_reference {

namespace {

// E(a, b) = sum of h[k]^2 for a <= k <= b, b clipped to the response; 0 over an empty range.
double E(const std::vector<double>& h, std::size_t a, std::size_t b) {
  double sum = 0;
  for (std::size_t k = a; k <= b && k < h.size(); ++k) sum += h[k] * h[k];
  return sum;
}

// Passes an index one past the end as b; the k < h.size() test in the other form stops the sum.
double E(const std::vector<double>& h, std::size_t a) { return E(h, a, h.size()); }

// round(rate * seconds), halves up, seconds = tenths / 10000, as an exact fraction.
std::size_t round_half_up(int rate, std::uint64_t tenths_of_a_millisecond) {
  // Integer arithmetic keeps exact halves exact: rate 1000 and 25 give 25000, so whole 2, rest
  // 5000, result 3.
  const std::uint64_t numerator = std::uint64_t(rate) * tenths_of_a_millisecond;
  const std::uint64_t whole = numerator / 10000, rest = numerator % 10000;
  return static_cast<std::size_t>(whole + (2 * rest >= 10000 ? 1 : 0));
}

// The denominator is 0 when the response has no energy after the split, for instance when it ends
// before it.
double ratio_db(double numerator, double denominator) {
  if (denominator == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(numerator / denominator);
}

// The first n in [from, last] with level[n] <= threshold.
std::optional<std::size_t> first_at_or_below(const std::vector<double>& level, std::size_t from,
                                             std::size_t last, double threshold) {
  for (std::size_t n = from; n <= last; ++n)
    if (level[n] <= threshold) return n;
  return std::nullopt;
}

// The slope is in dB per second, so -120 gives 0.5 s. A single point has no slope, hence the
// refusal when n1 <= n0.
std::optional<double> reverberation_time(const std::vector<double>& level, std::size_t n0,
                                         std::size_t n1, int rate) {
  if (n1 <= n0) return std::nullopt;
  std::vector<double> x, y;
  for (std::size_t n = n0; n <= n1; ++n) {
    x.push_back(static_cast<double>(n) / rate);
    y.push_back(level[n]);
  }
  return -60 / least_squares_slope(x, y);
}

}  // namespace

// x needs at least two different values, or squares is 0; y must be as long as x.
double least_squares_slope(const std::vector<double>& x, const std::vector<double>& y) {
  double sum_x = 0, sum_y = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sum_x += x[i];
    sum_y += y[i];
  }
  const double mean_x = sum_x / static_cast<double>(x.size());
  const double mean_y = sum_y / static_cast<double>(y.size());
  double products = 0, squares = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    products += (x[i] - mean_x) * (y[i] - mean_y);
    squares += (x[i] - mean_x) * (x[i] - mean_x);
  }
  return products / squares;
}

measures measure(const std::vector<double>& h, int rate) {
  measures m;
  bool silent = true;
  // Tests the square, as E sums squares: tiny samples whose squares underflow to 0 count as
  // silent, so E(h, p) is above 0 below.
  for (double v : h) silent = silent && v * v == 0;
  if (silent) return m;
  // The strict comparison keeps the earliest of equal peaks.
  for (std::size_t k = 0; k < h.size(); ++k)
    if (std::fabs(h[k]) > std::fabs(h[m.p])) m.p = k;
  const std::size_t p = m.p;

  // q ends as the last index with energy left, so each logarithm up to it has a positive argument.
  std::size_t q = p;
  for (std::size_t n = p; n < h.size(); ++n)
    if (E(h, n) > 0) q = n;
  std::vector<double> L(h.size(), 0.0);
  for (std::size_t n = p; n <= q; ++n) L[n] = 10 * std::log10(E(h, n) / E(h, p));
  // Subtracting from 0.0 gives +0 rather than -0 when q equals p.
  m.decay_range_db = 0.0 - L[q];
  m.level.assign(L.begin() + static_cast<std::ptrdiff_t>(p),
                 L.begin() + static_cast<std::ptrdiff_t>(q) + 1);

  const auto n0 = first_at_or_below(L, p, q, -5);
  const auto n35 = first_at_or_below(L, p, q, -35);
  const auto n25 = first_at_or_below(L, p, q, -25);
  // Once -35 dB is reached, the -25 dB stretch is not tried, even if the fit yields nothing
  // because both thresholds are crossed at one sample.
  if (n0 && n35) {
    m.fit_first = *n0;
    m.fit_last = *n35;
    m.t60_s = reverberation_time(L, *n0, *n35, rate);
    if (m.t60_s) m.t60_fit = fit::t30;
  } else if (n0 && n25) {
    m.fit_first = *n0;
    m.fit_last = *n25;
    m.t60_s = reverberation_time(L, *n0, *n25, rate);
    if (m.t60_s) m.t60_fit = fit::t20;
  }
  if (const auto n10 = first_at_or_below(L, p, q, -10)) {
    m.edt_last = *n10;
    m.edt_s = reverberation_time(L, p, *n10, rate);
  }

  const std::size_t w = round_half_up(rate, 25), r1 = round_half_up(rate, 10),
                    r50 = round_half_up(rate, 500), r80 = round_half_up(rate, 800);
  // Indices are unsigned, so p - w would wrap for a peak earlier than w; the window starts at 0
  // instead.
  const std::size_t before_w = p >= w ? p - w : 0, before_r1 = p >= r1 ? p - r1 : 0;
  m.drr_db = ratio_db(E(h, before_w, p + w), E(h, p + w + 1));
  m.c50_db = ratio_db(E(h, before_r1, p + r50), E(h, p + r50 + 1));
  // Divides directly, as the denominator includes the peak's own energy.
  m.d50 = E(h, before_r1, p + r50) / E(h, before_r1);
  m.c80_db = ratio_db(E(h, before_r1, p + r80), E(h, p + r80 + 1));
  return m;
}

}  // namespace room_reference
