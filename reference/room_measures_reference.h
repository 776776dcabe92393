// The room measures as their definitions read, step by step: every energy summed anew from its
// first index to its last, every fit by the textbook least-squares formula over (n / rate, L[n]).
// Slow (the decay curve costs a sum per sample), for the tests to hold the fast form against.
#ifndef TIVORNA_REFERENCE_ROOM_MEASURES_REFERENCE_H
#define TIVORNA_REFERENCE_ROOM_MEASURES_REFERENCE_H

#include <cstddef>
#include <optional>
#include <vector>

namespace room_reference {

enum class fit { none, t30, t20 };

struct measures {
  std::size_t p = 0;
  std::optional<double> decay_range_db, t60_s, edt_s, drr_db, c50_db, d50, c80_db;
  fit t60_fit = fit::none;
  // What the fits were taken over: L[n] for p <= n <= q (empty for a silent channel), the
  // reverberation time's stretch first .. last and the EDT's last index.
  std::vector<double> level;
  std::size_t fit_first = 0, fit_last = 0, edt_last = 0;
};

// h: one channel in 16-bit steps; rate >= 1.
measures measure(const std::vector<double>& h, int rate);

// The textbook slope over (x[i], y[i]): sum (x - mean x)(y - mean y) / sum (x - mean x)^2, the
// means summed first, every sum in increasing index.
double least_squares_slope(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace room_reference

#endif
