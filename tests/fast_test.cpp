// The fast transform against the direct sum, and the fast convolution against exact int64 sums
// at full scale: every value within the header's bound, every sample scaled by the peak within
// one unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/work_team.h"
#include "exact_convolution.h"
#include "fast/fast_layout.h"
#include "spectral/spectral.h"

namespace {

using test_support::exact_convolution;

using samples = std::vector<std::int16_t>;

// Lists the even sizes up to limit with no prime factor beyond 2, 3 and 5, by dividing those out
// and keeping n when 1 remains: 60 goes to 15, 5, 1 and is kept, while 14 stops at 7 and is
// dropped.
std::vector<int> smooth_even_sizes(int limit) {
  std::vector<int> sizes;
  for (int n = 2; n <= limit; n += 2) {
    int m = n;
    for (const int p : {2, 3, 5})
      while (m % p == 0) m /= p;
    if (m == 1) sizes.push_back(n);
  }
  return sizes;
}

TEST(FastTransform, MatchesTheDirectSumAndComesBack) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const int size : smooth_even_sizes(400)) {
    std::vector<double> x(static_cast<std::size_t>(size));
    for (double& v : x) v = value(random);
    const spectral::fast_real_transform t = spectral::make_fast_real_transform(size);
    // For real input the bins above size / 2 are conjugates of those below, so size / 2 + 1 bins
    // hold the whole spectrum.
    ASSERT_EQ(t.spectrum_size(), size / 2 + 1);
    std::vector<double> re(static_cast<std::size_t>(t.spectrum_size()));
    std::vector<double> im(re.size());
    t.forward(x.data(), size, re.data(), im.data());
    double worst = 0.0;
    for (int k = 0; k < t.spectrum_size(); ++k) {
      long double sr = 0, si = 0;
      for (int n = 0; n < size; ++n) {
        // The product n * k is reduced modulo size first, which keeps the angle within one turn.
        // The reference would otherwise lose accuracy as the angle grows.
        const long double angle = -2.0L * std::numbers::pi_v<long double> *
                                  static_cast<long double>((static_cast<long long>(n) * k) % size) /
                                  size;
        sr += x[n] * std::cos(angle);
        si += x[n] * std::sin(angle);
      }
      worst = std::max({worst, std::fabs(static_cast<double>(sr - re[k])),
                        std::fabs(static_cast<double>(si - im[k]))});
    }
    // Rounding of a few units per pass on sums of size values of magnitude up to 1.
    EXPECT_LT(worst, 1e-14 * size) << size;
    std::vector<double> back(x.size());
    // The result is compared with x without a division by size, so the inverse itself must carry
    // the factor 1 / size.
    t.inverse(re.data(), im.data(), back.data());
    for (int n = 0; n < size; ++n) ASSERT_NEAR(back[n], x[n], 1e-14 * size) << size;
  }
}

TEST(FastTransform, RefusesWhatItCannotDo) {
  // 14 and 22 are even but contain 7 and 11; the others are odd or not positive.
  for (const int size : {-2, 0, 1, 3, 14, 22})
    EXPECT_THROW(spectral::make_fast_real_transform(size), std::invalid_argument) << size;
  // This size is even but also has the prime factor 59. Expecting length_error rather than
  // invalid_argument therefore requires the length to be checked before the factors.
  EXPECT_THROW(spectral::make_fast_real_transform((1 << 30) + 2), std::length_error);
  EXPECT_THROW(spectral::fast_transform_size(0), std::invalid_argument);
  EXPECT_THROW(spectral::fast_transform_size((1 << 30) + 1), std::length_error);
  const auto t = spectral::make_fast_real_transform(12);
  // One value more than the transform's 12, so that a count of 13 names real memory; 7 is 12 / 2 +
  // 1 bins.
  double x[13] = {}, re[7], im[7];
  EXPECT_THROW(t.forward(x, 13, re, im), std::invalid_argument);
  EXPECT_THROW(t.forward(x, -1, re, im), std::invalid_argument);
  const std::int16_t one = 1;
  EXPECT_THROW(spectral::fast_convolver(&one, 0), std::invalid_argument);
  spectral::fast_convolver c(&one, 1);
  EXPECT_THROW(c.convolve(&one, 0), std::invalid_argument);
  std::vector<std::int16_t> h(1000, 1);
  spectral::fast_convolver wide(h.data(), 1000);
  // h holds just 1000 values while the count claims far more, so the refusal must come before any
  // sample is read. The response adds 999 to the full length, which takes it past the limit.
  EXPECT_THROW(wide.convolve(h.data(), spectral::max_transform_size), std::length_error);
}

TEST(FastTransform, SizesAreSmoothEvenAndNoLongerThanThePowerOfTwo) {
  for (int count = 1; count < 5000; ++count) {
    const int size = spectral::fast_transform_size(count);
    ASSERT_GE(size, count);
    ASSERT_EQ(size % 2, 0);
    // The floor of 2 is for a count of 1, since no positive even size is smaller.
    ASSERT_LE(size, std::max(2, spectral::next_pow2(count)));
    ASSERT_NO_THROW(spectral::make_fast_real_transform(size)) << count;
  }
}

// Divides by the peak before scaling, then drops the fraction toward zero. The peak must be
// nonzero and at least the value's magnitude, or the result would not fit the cast.
std::int16_t scaled(double value, double peak) {
  return static_cast<std::int16_t>(std::trunc(value / peak * 32767.0));
}

// Every value within the bound, the bound itself within half a unit at the exact peak, and every
// sample scaled by each result's own peak within one unit.
void expect_within_one_unit(const std::vector<double>& fast, const std::vector<std::int64_t>& exact,
                            double bound) {
  ASSERT_EQ(fast.size(), exact.size());
  // Both peaks must be complete before any sample is scaled, hence two passes over the values.
  double exact_peak = 0.0, fast_peak = 0.0, worst = 0.0;
  for (std::size_t n = 0; n < fast.size(); ++n) {
    exact_peak = std::max(exact_peak, std::fabs(static_cast<double>(exact[n])));
    fast_peak = std::max(fast_peak, std::fabs(fast[n]));
    worst = std::max(worst, std::fabs(fast[n] - static_cast<double>(exact[n])));
  }
  EXPECT_LE(worst, bound);
  // An error of bound in the value and another in the peak each move a scaled sample by at most
  // 32767 * bound / (exact_peak - bound). Together they stay under half a unit, so truncation can
  // cross at most one whole number, which is what the loop below allows.
  EXPECT_LT(2.0 * 32767.0 * bound / (exact_peak - bound), 0.5);
  for (std::size_t n = 0; n < fast.size(); ++n) {
    const int a = scaled(fast[n], fast_peak);
    const int b = scaled(static_cast<double>(exact[n]), exact_peak);
    ASSERT_LE(std::abs(a - b), 1) << "sample " << n << " of " << fast.size();
  }
}

// Against a constant response neighbouring products cancel, so each exact output is 0 or plus or
// minus 32767 * 32767 at any length. The peak stays at 1073676289 while the input grows, which
// makes the error weigh most. Using -32767 instead of -32768 keeps the cancellation exact.
samples square_at_half_rate(int count) {
  samples x(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) x[n] = n % 2 == 0 ? 32767 : -32767;
  return x;
}

// Both ends of the 16-bit range can occur, including -32768, which has no positive counterpart. A
// fixed seed gives the same input on each call, so a test can rebuild it.
samples random_full_scale(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-32768, 32767);
  samples x(static_cast<std::size_t>(count));
  for (auto& v : x) v = static_cast<std::int16_t>(value(random));
  return x;
}

// Lengths across every change of layout: each radix first, odd and even halves, powers of two
// and their neighbours, up to past 2^21.
TEST(FastConvolution, SquareWaveAgainstAConstantAtEveryLayout) {
  for (const int x_count : {1, 2, 3, 5, 17, 100, 1000, 4095, 4096, 4097, 48000, 65536, 160000,
                            1 << 20, (1 << 21) + 3000}) {
    for (const int h_count : {1, 2, 7, 4000, 16000}) {
      const samples x = square_at_half_rate(x_count);
      const samples h(static_cast<std::size_t>(h_count), 32767);
      spectral::fast_convolver c(h.data(), h_count);
      expect_within_one_unit(
          c.convolve(x.data(), x_count),
          exact_convolution(x, samples(static_cast<std::size_t>(h_count), 32767)),
          c.error_bound(x.data(), x_count));
    }
  }
}

TEST(FastConvolution, RandomAndImpulseInputsAgainstTheDirectSum) {
  for (const int x_count : {1, 9, 250, 3001, 30000}) {
    for (const int h_count : {1, 4, 31, 600}) {
      const samples x = random_full_scale(x_count, 11u + static_cast<unsigned>(x_count));
      const samples h = random_full_scale(h_count, 5u + static_cast<unsigned>(h_count));
      // A lone -32768 in the middle turns the convolution into a delayed, negated and scaled copy
      // of x, so a misplaced or wrongly signed output shows at once. For h_count 1 the index is 0.
      samples impulse(static_cast<std::size_t>(h_count), 0);
      impulse[static_cast<std::size_t>(h_count / 2)] = -32768;
      for (const samples& response : {h, impulse}) {
        spectral::fast_convolver c(response.data(), h_count);
        expect_within_one_unit(c.convolve(x.data(), x_count), exact_convolution(x, response),
                               c.error_bound(x.data(), x_count));
      }
    }
  }
}

TEST(FastConvolution, KeptSpectraGiveTheSameBitsAsAFreshOne) {
  const samples h = random_full_scale(16000, 3);
  spectral::fast_convolver kept(h.data(), 16000);
  // 32000 and 190000 return after other lengths have been used, so the kept convolver has to pick
  // the right spectrum again and not the latest one.
  for (const int x_count : {32000, 190000, 32000, 70001, 190000}) {
    const samples x = random_full_scale(x_count, static_cast<unsigned>(x_count));
    spectral::fast_convolver fresh(h.data(), 16000);
    const std::vector<double> a = kept.convolve(x.data(), x_count);
    const std::vector<double> b = fresh.convolve(x.data(), x_count);
    // Comparing bytes allows no tolerance and also tells 0.0 from -0.0.
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double))) << x_count;
  }
}

TEST(FastConvolution, ThreadsSharingOneConvolverGetTheSameBits) {
  const samples h = random_full_scale(8000, 4);
  // Being const, the one object is used by all threads with no lock in the test. Anything convolve
  // keeps inside must therefore guard itself.
  const spectral::fast_convolver shared(h.data(), 8000);
  // The repeated 20000 and 50001 let two threads want the same length at once; 7 is shorter than
  // the response.
  const std::vector<int> lengths = {20000, 50001, 20000, 99999, 50001, 7};
  std::vector<std::vector<double>> alone;
  for (const int n : lengths) {
    const samples x = random_full_scale(n, static_cast<unsigned>(n));
    // Each reference comes from its own convolver, so it cannot depend on what an earlier length
    // left behind.
    alone.push_back(spectral::fast_convolver(h.data(), 8000).convolve(x.data(), n));
  }
  // Sized before the threads start: each thread assigns its own element and the outer vector never
  // reallocates under them.
  std::vector<std::vector<double>> together(lengths.size());
  std::vector<std::thread> threads;
  // The index is captured by copy because the loop changes i while the threads run; the captured
  // references stay valid until the joins below.
  for (std::size_t i = 0; i < lengths.size(); ++i)
    threads.emplace_back([&, i] {
      const samples x = random_full_scale(lengths[i], static_cast<unsigned>(lengths[i]));
      together[i] = shared.convolve(x.data(), lengths[i]);
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < lengths.size(); ++i)
    ASSERT_EQ(0, std::memcmp(alone[i].data(), together[i].data(), alone[i].size() * 8)) << i;
}

// A double holds each 16-bit integer exactly, so both element types describe the same numbers and
// no rounding can excuse a difference.
TEST(FastConvolution, DoubleInputsAsTheSamples) {
  const samples x = random_full_scale(5000, 1), h = random_full_scale(300, 2);
  const std::vector<double> xd(x.begin(), x.end()), hd(h.begin(), h.end());
  spectral::fast_convolver from_samples(h.data(), 300), from_doubles(hd.data(), 300);
  const std::vector<double> a = from_samples.convolve(x.data(), 5000);
  const std::vector<double> b = from_doubles.convolve(xd.data(), 5000);
  ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
}

// The portable passes and the AVX2 ones round every step alike, and a team of any size cuts the
// passes so that each value keeps its operations.
TEST(FastTransform, PortableAndWideFormsAndEveryTeamGiveTheSameBits) {
  // The sizes mix the radices: 250 is 2 * 5^3, 18750 is 2 * 3 * 5^5, 180000 is 2^5 * 3^2 * 5^4 and
  // 393216 is 2^17 * 3. Size 2 leaves a half of one value, fewer than most of the teams have
  // threads.
  for (const int size : {2, 6, 40, 96, 250, 1536, 18750, 180000, 393216}) {
    spectral::detail::fast_layout wide = spectral::detail::make_fast_layout(size);
    // Copied before the flag is cleared, so both layouts agree in everything but the instruction
    // set.
    spectral::detail::fast_layout plain = wide;
    plain.avx2 = false;
    const std::size_t half = static_cast<std::size_t>(size / 2);
    std::mt19937 random(static_cast<unsigned>(size));
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<double> input(2 * half);
    for (double& v : input) v = value(random);
    std::vector<std::vector<double>> results;
    for (const int threads : {1, 2, 4, 15}) {
      spectral::detail::work_team team(threads);
      for (const auto* layout : {&wide, &plain}) {
        // Four runs of half values: the input's two parts, then two for the stages to work in.
        // Each run starts from a new copy of the input. The outcome is read through the returned
        // pair, which points into storage that must outlive it.
        std::vector<double> buffers(input);
        buffers.resize(4 * half + 2);
        const spectral::detail::split_array z = spectral::detail::run_fast_stages(
            *layout, {buffers.data(), buffers.data() + half},
            {buffers.data() + 2 * half, buffers.data() + 3 * half}, team);
        // Holds half + 1 real parts followed by half + 1 imaginary parts, hence the second pointer
        // at half + 1.
        std::vector<double> x(2 * half + 2);
        spectral::detail::join_real_halves(*layout, z.re, z.im, x.data(), x.data() + half + 1,
                                           team);
        results.push_back(x);
      }
    }
    // Entry 0 is the wide form on one thread; matching it makes all eight results equal to each
    // other.
    for (std::size_t r = 1; r < results.size(); ++r)
      ASSERT_EQ(
          0, std::memcmp(results[0].data(), results[r].data(), results[0].size() * sizeof(double)))
          << size << " result " << r;
  }
}

// The convolver on a count of threads or on a team gives the bytes of one thread, at lengths
// below the sharing threshold (10 s x 1 s at 16 kHz among them) and above it (60 s x 1 s).
TEST(FastConvolver, SameBytesAtEveryThreadCount) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (const auto& [x_count, h_count] : std::vector<std::pair<int, int>>{
           {1000, 300}, {160000, 16000}, {300001, 7}, {960000, 16000}}) {
    std::vector<std::int16_t> x(static_cast<std::size_t>(x_count)),
        h(static_cast<std::size_t>(h_count));
    for (auto& v : x) v = static_cast<std::int16_t>(sample(random));
    for (auto& v : h) v = static_cast<std::int16_t>(sample(random));
    const spectral::fast_convolver one(h.data(), h_count);
    // One thread sets the reference for both ways of sharing the work.
    const std::vector<double> expected = one.convolve(x.data(), x_count);
    for (const int threads : {2, 4, 15}) {
      SCOPED_TRACE(threads);
      // A fresh convolver, so that the response's spectrum is made on the threads too.
      const spectral::fast_convolver many(h.data(), h_count);
      const std::vector<double> by_count = many.convolve(x.data(), x_count, threads);
      spectral::thread_team team(threads);
      // Runs after the call by count on the same convolver, so it also covers a response already
      // transformed at this length.
      const std::vector<double> by_team = many.convolve(x.data(), x_count, team);
      ASSERT_EQ(expected.size(), by_count.size());
      ASSERT_EQ(0, std::memcmp(expected.data(), by_count.data(), expected.size() * sizeof(double)));
      ASSERT_EQ(0, std::memcmp(expected.data(), by_team.data(), expected.size() * sizeof(double)));
    }
  }
}

}  // namespace
