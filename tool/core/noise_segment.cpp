/*
 * Reads a stretch of one noise channel as if the noise repeated without end, either to sum its
 * squares or to add it to an array. for_each_run cuts the stretch into contiguous runs, so the
 * inner loops need no wrap-around test. noise_start supplies a start inside the noise.
 */
#include "core/noise_segment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

namespace tivorna {

namespace {

// Calls visit(first, count) for each run of consecutive noise samples the segment covers:
// the noise from start to its end, then from its beginning, as often as the segment needs.
template <class Visit>
void for_each_run(const noise_segment& segment, Visit visit) {
  std::visit(
      [&](const auto& samples) {
        const std::size_t frames = segment.noise->frames();
        // Channels lie one after another, each frames samples long.
        const auto* channel = samples.data() + static_cast<std::size_t>(segment.channel) * frames;
        std::size_t done = 0;
        std::size_t at = segment.start;
        while (done < segment.count) {
          // With 5 frames, start 3 and count 9, the runs are 2, 5 and 2 samples, at done 0, 2 and
          // 7. start must be below frames, or the unsigned difference wraps or yields an empty
          // run.
          const std::size_t run = std::min(frames - at, segment.count - done);
          visit(channel + at, done, run);
          done += run;
          at = 0;
        }
      },
      segment.noise->samples);
}

template <class T>
void add_runs(const noise_segment& segment, double gain, T* values) {
  for_each_run(segment, [&](const auto* noise, std::size_t done, std::size_t run) {
    T* out = values + done;
    for (std::size_t i = 0; i < run; ++i) out[i] = T(double(out[i]) + gain * double(noise[i]));
  });
}

}  // namespace

std::size_t noise_start(double offset_seconds, int rate, std::size_t noise_frames) {
  const double samples = std::round(offset_seconds * double(rate));
  // fmod keeps the sign of samples: -4000 against 3000 frames leaves -1000, which becomes 2000
  // below.
  double start = std::fmod(samples, double(noise_frames));
  // Whole numbers below 2^53: the sum is exact.
  if (start < 0) start += double(noise_frames);
  return static_cast<std::size_t>(start);
}

bool noise_offset_countable(double offset_seconds, int rate) {
  return std::isfinite(std::round(offset_seconds * double(rate)));
}

double segment_sum_of_squares(const noise_segment& segment) {
  double sum = 0;
  for_each_run(segment, [&](const auto* noise, std::size_t, std::size_t run) {
    for (std::size_t i = 0; i < run; ++i) sum += double(noise[i]) * double(noise[i]);
  });
  return sum;
}

void add_segment(const noise_segment& segment, double gain, double* values) {
  add_runs(segment, gain, values);
}

void add_segment(const noise_segment& segment, double gain, float* values) {
  add_runs(segment, gain, values);
}

}  // namespace tivorna
