// The acoustic measures of a room's impulse response, one channel at a time: where the direct
// path arrives, how the energy decays after it (T30 or T20, EDT) and how it splits between the
// direct sound, the early reflections and the rest (DRR, C50, D50, C80).
//
// Conventions, for every measure: h is the channel's samples in 16-bit steps as the conversion
// reads them, each step an IEEE double rounded on its own, sums taken in increasing index unless
// said otherwise. E(a, b) = sum of h[k]^2 for a <= k <= b within the response (b omitted: to its
// end), 0 over an empty range. A ratio whose denominator is 0 is +inf. No noise-floor
// compensation is made: the floor of a measured response flattens the decay's end, which shortens
// what T30 reports.
#ifndef TIVORNA_ROOMS_ROOM_MEASURES_H
#define TIVORNA_ROOMS_ROOM_MEASURES_H

#include <cstddef>
#include <optional>
#include <vector>

#include "io/sound.h"

namespace tivorna {

// Which stretch of the decay curve the reverberation time was fitted to.
enum class decay_fit {
  none,  // the curve never reached -25 dB (or the stretch held a single sample)
  t30,   // from -5 to -35 dB
  t20,   // from -5 to -25 dB, where the curve never reached -35 dB
};

// The measures of one channel. A silent channel (every sample 0) has its direct_path (0) and no
// other measure: every optional is empty and fit is none.
struct channel_measures {
  std::size_t direct_path = 0;           // p: the first index of the largest |h|
  std::optional<double> decay_range_db;  // -L at the last sample with E > 0
  std::optional<double> t60_s;           // -60 / slope of the fit named by fit
  decay_fit fit = decay_fit::none;
  std::optional<double> edt_s;  // -60 / slope of the fit from L = 0 down to -10 dB
  std::optional<double> drr_db;
  std::optional<double> c50_db;
  std::optional<double> d50;
  std::optional<double> c80_db;
};

// The windows' half-widths in samples, round(seconds * rate) half up in integers, as the early
// target rounds its own: w (2.5 ms) for the direct sound, r1 (1 ms) before the direct path, r50
// (50 ms) and r80 (80 ms) after it.
struct measure_windows {
  std::size_t w = 0;
  std::size_t r1 = 0;
  std::size_t r50 = 0;
  std::size_t r80 = 0;
};
measure_windows measure_windows_at(int rate);

// The measures of h[0 .. frames - 1] at rate frames a second (rate >= 1).
//
// The decay curve is Schroeder's backward integral from the direct path, L[n] =
// 10 log10(E(n) / E(p)) for p <= n <= q, q the last index with E(n) > 0 (beyond q it would be
// -inf). A reverberation time is -60 / s, s the least-squares slope in dB a second of L[n]
// against n / rate over the stretch n0 <= n <= n1 (n0 the first n >= p with L[n] <= the upper
// level, n1 the first with L[n] <= the lower one). The slope is computed as
// s = rate * sum (n - c) L[n] / (N (N^2 - 1) / 12), c = (n0 + n1) / 2, N = n1 - n0 + 1: the
// textbook slope sum (x - mean x)(y - mean y) / sum (x - mean x)^2 with the mean of the
// consecutive abscissae known exactly and their spread in closed form, one pass and no
// cancellation however late the stretch lies.
//
// DRR = 10 log10(E(max(0, p - w), p + w) / E(p + w + 1)), C50 = 10 log10(E(max(0, p - r1),
// p + r50) / E(p + r50 + 1)) (the early target's window against the rest), D50 = E(max(0, p -
// r1), p + r50) / E(max(0, p - r1)), C80 as C50 with r80.
//
// The tails E(n) come from one backward pass (E(n) = h[n]^2 + E(n + 1)): for samples that are
// integers they are exact, so the same as summed in increasing index, up to 2^23 samples.
channel_measures measure_channel(const double* h, std::size_t frames, int rate);

// Every channel of a response, the first first. rate >= 1 (the response's own, or the one given
// for a raw file).
std::vector<channel_measures> measure_sound(const sound& response, int rate);

}  // namespace tivorna

#endif
