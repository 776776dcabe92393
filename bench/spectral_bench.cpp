// Google Benchmark cases for the transform, the convolution and the plan, at 2^10 .. 2^20.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "distinct_angles.h"
#include "radix2/exact_twiddles.h"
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

// The same values as make_fft_plan_alone, by one method, summed and not stored: the cost of the
// values apart from the plan's memory. 0: the C library alone, 1: the portable method, 2: AVX2
// and FMA (skipped where the processor lacks them).
void plan_twiddles_bare(benchmark::State& state) {
  namespace detail = spectral::detail;
  const int log2_size = std::countr_zero(static_cast<unsigned>(state.range(0)));
  const int size = 1 << log2_size;
  const detail::twiddle_method methods[] = {detail::twiddle_method::c_library,
                                            detail::twiddle_method::portable,
                                            detail::twiddle_method::avx2_fma};
  const detail::twiddle_method method = methods[state.range(1)];
  if (method == detail::twiddle_method::avx2_fma &&
      detail::best_twiddle_method(log2_size) != detail::twiddle_method::avx2_fma) {
    state.SkipWithError("no AVX2 and FMA here");
    return;
  }
  std::vector<spectral::complex_value> buffer(1024);
  for (auto _ : state) {
    const detail::twiddle_roots roots = detail::make_twiddle_roots(method, log2_size);
    double sum = 0.0;
    for (int s = log2_size - 1; s >= 0; --s) {
      const int m_begin = s == log2_size - 1 ? 0 : size / 4;
      const detail::stage_source source =
          detail::prepare_stage(method, roots, s, m_begin, size / 2);
      for (int m = m_begin; m < size / 2; m += 1024) {
        detail::stage_twiddles(source, m, m + 1024, buffer.data());
        for (const spectral::complex_value& w : buffer) sum += w.re + w.im;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The plan is made inside each call.
void fft_whole(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<spectral::complex_value> values = sample_complex_values(size);
  for (auto _ : state) benchmark::DoNotOptimize(spectral::fft(values.data(), size));
}

// The second argument: 0 for a compact plan, 1 for one in sequence.
void fft_with_plan(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<spectral::complex_value> values = sample_complex_values(size);
  const spectral::fft_plan plan = spectral::make_fft_plan(
      size, state.range(1) == 0 ? spectral::plan_form::compact : spectral::plan_form::in_sequence);
  std::vector<spectral::complex_value> work(values);
  for (auto _ : state) {
    std::copy(values.begin(), values.end(), work.begin());
    benchmark::DoNotOptimize(spectral::fft_in_place(plan, work.data()));
  }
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
BENCHMARK(plan_twiddles_bare)
    ->ArgsProduct({{1 << 18, 1 << 20}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fft_whole)->RangeMultiplier(4)->Range(smallest, largest)->Unit(benchmark::kMillisecond);
BENCHMARK(fft_with_plan)
    ->ArgsProduct({{1 << 12, 1 << 16, 1 << 17, 1 << 18, 1 << 20}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(fft_convolve_full)
    ->RangeMultiplier(4)
    ->Range(smallest, largest)
    ->Unit(benchmark::kMillisecond);
