#include "rooms/room_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tivorna {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// round(rate * tenths / 10000), half up, in integers: the early target's rounding.
std::size_t samples_in(int rate, std::uint64_t tenths_of_a_millisecond) {
  return static_cast<std::size_t>((std::uint64_t(rate) * tenths_of_a_millisecond + 5000) / 10000);
}

// E(first, last) in increasing index, last clipped to the response; 0 over an empty range.
double energy(const double* h, std::size_t frames, std::size_t first, std::size_t last) {
  double sum = 0;
  for (std::size_t k = first; k <= last && k < frames; ++k) sum += h[k] * h[k];
  return sum;
}

// tail[n] = E(n) for 0 <= n <= frames (tail[frames] = 0), in one backward pass.
std::vector<double> tail_energies(const double* h, std::size_t frames) {
  std::vector<double> tail(frames + 1, 0.0);
  for (std::size_t n = frames; n-- > 0;) tail[n] = h[n] * h[n] + tail[n + 1];
  return tail;
}

std::size_t loudest_index(const double* h, std::size_t frames) {
  std::size_t p = 0;
  for (std::size_t k = 1; k < frames; ++k)
    if (std::fabs(h[k]) > std::fabs(h[p])) p = k;
  return p;
}

double decibels(double ratio) { return 10 * std::log10(ratio); }

// A ratio of energies in dB, +inf where the denominator is 0.
double energy_ratio_db(double numerator, double denominator) {
  return denominator == 0 ? infinity : decibels(numerator / denominator);
}

// The decay curve from the direct path, as far as the fits need it: level[i] = L[p + i], taken
// down to the first sample at or below -35 dB or to q, whichever comes first, with the first
// index at or below each level the fits start or end at.
struct decay_curve {
  std::size_t p = 0;
  std::vector<double> level;
  std::optional<std::size_t> below_5, below_10, below_25, below_35;
};

decay_curve decay_from(const std::vector<double>& tail, std::size_t p, std::size_t q) {
  decay_curve curve;
  curve.p = p;
  const auto note = [](std::optional<std::size_t>& first, double level, double threshold,
                       std::size_t n) {
    if (!first && level <= threshold) first = n;
  };
  for (std::size_t n = p; n <= q && !curve.below_35; ++n) {
    const double level = decibels(tail[n] / tail[p]);
    curve.level.push_back(level);
    note(curve.below_5, level, -5, n);
    note(curve.below_10, level, -10, n);
    note(curve.below_25, level, -25, n);
    note(curve.below_35, level, -35, n);
  }
  return curve;
}

// -60 / s, s the least-squares slope of L[n] against n / rate over n0 .. n1 (see the header for
// the form); empty for a stretch of one sample, which has no slope.
std::optional<double> reverberation_time(const decay_curve& curve, std::size_t n0, std::size_t n1,
                                         int rate) {
  if (n1 <= n0) return std::nullopt;
  // n0 + n1 and every n - c are exact in doubles: integers and halves below 2^52.
  const double c = (static_cast<double>(n0) + static_cast<double>(n1)) / 2;
  double sum = 0;
  for (std::size_t n = n0; n <= n1; ++n)
    sum += (static_cast<double>(n) - c) * curve.level[n - curve.p];
  const double count = static_cast<double>(n1 - n0 + 1);
  const double spread = count * (count * count - 1) / 12;
  const double slope = rate * sum / spread;
  return -60 / slope;
}

}  // namespace

measure_windows measure_windows_at(int rate) {
  return {samples_in(rate, 25), samples_in(rate, 10), samples_in(rate, 500), samples_in(rate, 800)};
}

namespace {

// The reverberation time (T30, else T20) and the EDT, from the decay curve.
void add_decay_times(const decay_curve& curve, int rate, channel_measures& m) {
  if (curve.below_5 && curve.below_35) {
    m.t60_s = reverberation_time(curve, *curve.below_5, *curve.below_35, rate);
    if (m.t60_s) m.fit = decay_fit::t30;
  } else if (curve.below_5 && curve.below_25) {
    m.t60_s = reverberation_time(curve, *curve.below_5, *curve.below_25, rate);
    if (m.t60_s) m.fit = decay_fit::t20;
  }
  if (curve.below_10) m.edt_s = reverberation_time(curve, curve.p, *curve.below_10, rate);
}

// DRR, C50, D50 and C80: each window's energy summed in increasing index, against the tail
// after it.
void add_energy_ratios(const double* h, std::size_t frames, const std::vector<double>& tail,
                       int rate, channel_measures& m) {
  const std::size_t p = m.direct_path;
  const measure_windows windows = measure_windows_at(rate);
  const std::size_t early_first = p > windows.r1 ? p - windows.r1 : 0;
  const auto tail_after = [&](std::size_t last) { return tail[std::min(last + 1, frames)]; };
  m.drr_db = energy_ratio_db(energy(h, frames, p > windows.w ? p - windows.w : 0, p + windows.w),
                             tail_after(p + windows.w));
  const double early_50 = energy(h, frames, early_first, p + windows.r50);
  m.c50_db = energy_ratio_db(early_50, tail_after(p + windows.r50));
  m.d50 = early_50 / tail[early_first];
  m.c80_db =
      energy_ratio_db(energy(h, frames, early_first, p + windows.r80), tail_after(p + windows.r80));
}

}  // namespace

channel_measures measure_channel(const double* h, std::size_t frames, int rate) {
  channel_measures m;
  const std::vector<double> tail = tail_energies(h, frames);
  if (frames == 0 || tail[0] == 0) return m;  // silent: every square is 0
  const std::size_t p = loudest_index(h, frames);
  m.direct_path = p;
  std::size_t q = frames - 1;
  while (tail[q] == 0) --q;
  m.decay_range_db = 0.0 - decibels(tail[q] / tail[p]);  // 0 - L: +0 where q = p
  add_decay_times(decay_from(tail, p, q), rate, m);
  add_energy_ratios(h, frames, tail, rate, m);
  return m;
}

std::vector<channel_measures> measure_sound(const sound& response, int rate) {
  std::vector<channel_measures> measures;
  std::vector<double> h(response.frames());
  for (int c = 0; c < response.channels; ++c) {
    copy_channel(response, c, h.data());
    measures.push_back(measure_channel(h.data(), h.size(), rate));
  }
  return measures;
}

}  // namespace tivorna
