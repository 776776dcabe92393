// Prints, for each transform length, the median time of the bare cosines and sines of its
// distinct angles and of make_fft_plan, which computes the same angles and stores them.
//
// usage: distinct_angles [log2-size ...]   (default: 18 20)
#include "distinct_angles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "spectral/spectral.h"

namespace {

constexpr int repetitions = 9;

template <typename Work>
double median_seconds(Work work) {
  std::vector<double> seconds;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    seconds.push_back(took.count());
  }
  std::nth_element(seconds.begin(), seconds.begin() + repetitions / 2, seconds.end());
  return seconds[repetitions / 2];
}

void report(int log2_size) {
  const int size = 1 << log2_size;
  volatile double sink = 0.0;
  const double bare = median_seconds([&] { sink = sink + bench::sum_of_distinct_twiddles(size); });
  const double plan = median_seconds([&] {
    const spectral::fft_plan made = spectral::make_fft_plan(size);
    sink = sink + made.twiddles.back().re;
  });
  std::printf("2^%-2d %9d %10lld %12.4f %16.4f\n", log2_size, size,
              bench::distinct_angle_count(size), bare, plan);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> log2_sizes;
  for (int a = 1; a < argc; ++a) log2_sizes.push_back(std::atoi(argv[a]));
  if (log2_sizes.empty()) log2_sizes = {18, 20};
  std::printf("%-4s %9s %10s %12s %16s\n", "L", "size", "angles", "cos+sin s", "make_fft_plan s");
  for (const int n : log2_sizes) {
    if (n < 1 || n > 26) {
      std::fprintf(stderr, "distinct_angles: log2 size %d is outside 1 .. 26\n", n);
      return 2;
    }
    report(n);
  }
  return 0;
}
