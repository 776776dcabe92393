// Google Benchmark cases for the transform, the convolution and the plan, at 2^10 .. 2^20.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "distinct_angles.h"
#include "spectral/spectral.h"

namespace {

constexpr int smallest = 1 << 10;
constexpr int largest = 1 << 20;

std::vector<double> sample_values(int count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> values(static_cast<std::size_t>(count));
  for (double& v : values) v = uniform(generator);
  return values;
}

std::vector<spectral::complex_value> sample_complex_values(int count) {
  const std::vector<double> re = sample_values(count, 1);
  const std::vector<double> im = sample_values(count, 2);
  std::vector<spectral::complex_value> values(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) values[k] = {re[k], im[k]};
  return values;
}

void make_fft_plan_alone(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(spectral::make_fft_plan(size));
}

// The plan's angles without storing them: the floor any bit-identical transform pays.
void distinct_angles_bare(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(bench::sum_of_distinct_twiddles(size));
  state.counters["angles"] = static_cast<double>(bench::distinct_angle_count(size));
}

// The plan is made inside each call.
void fft_whole(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<spectral::complex_value> values = sample_complex_values(size);
  for (auto _ : state) benchmark::DoNotOptimize(spectral::fft(values.data(), size));
}

void fft_with_plan(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<spectral::complex_value> values = sample_complex_values(size);
  const spectral::fft_plan plan = spectral::make_fft_plan(size);
  for (auto _ : state) benchmark::DoNotOptimize(spectral::fft(plan, values.data(), size));
}

// A signal of three quarters and a response of one quarter of the length, plus one: the full
// convolution fills the transform exactly.
void fft_convolve_full(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int x_count = size - size / 4;
  const int h_count = size / 4 + 1;
  const std::vector<double> x = sample_values(x_count, 3);
  const std::vector<double> h = sample_values(h_count, 4);
  for (auto _ : state)
    benchmark::DoNotOptimize(spectral::fft_convolve(x.data(), x_count, h.data(), h_count));
}

}  // namespace

BENCHMARK(make_fft_plan_alone)
    ->RangeMultiplier(4)
    ->Range(smallest, largest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(distinct_angles_bare)
    ->RangeMultiplier(4)
    ->Range(smallest, largest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fft_whole)->RangeMultiplier(4)->Range(smallest, largest)->Unit(benchmark::kMillisecond);
BENCHMARK(fft_with_plan)
    ->RangeMultiplier(4)
    ->Range(smallest, largest)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fft_convolve_full)
    ->RangeMultiplier(4)
    ->Range(smallest, largest)
    ->Unit(benchmark::kMillisecond);
