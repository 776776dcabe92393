// Prints, for each transform length, the median time of the bare cosines and sines of its
// distinct angles and of make_fft_plan, which gives the same values and stores them, and the
// median of their ratio. The two run in turn, once each per round, so that drift of the
// machine's speed cancels in the ratio.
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

constexpr int rounds = 9;

template <typename Work>
double seconds_of(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

void report(int log2_size) {
  const int size = 1 << log2_size;
  volatile double sink = 0.0;
  std::vector<double> bare, plan, ratio;
  for (int r = 0; r < rounds; ++r) {
    bare.push_back(seconds_of([&] { sink = sink + bench::sum_of_distinct_twiddles(size); }));
    plan.push_back(seconds_of([&] {
      const spectral::fft_plan made = spectral::make_fft_plan(size);
      sink = sink + static_cast<double>(made.size());
    }));
    ratio.push_back(plan.back() / bare.back());
  }
  std::printf("2^%-2d %9d %10lld %12.4f %16.4f %12.3f\n", log2_size, size,
              bench::distinct_angle_count(size), median(bare), median(plan), median(ratio));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> log2_sizes;
  for (int a = 1; a < argc; ++a) log2_sizes.push_back(std::atoi(argv[a]));
  if (log2_sizes.empty()) log2_sizes = {18, 20};
  std::printf("%-4s %9s %10s %12s %16s %12s\n", "L", "size", "angles", "cos+sin s",
              "make_fft_plan s", "plan/cos+sin");
  for (const int n : log2_sizes) {
    if (n < 1 || n > 26) {
      std::fprintf(stderr, "distinct_angles: log2 size %d is outside 1 .. 26\n", n);
      return 2;
    }
    report(n);
  }
  return 0;
}
