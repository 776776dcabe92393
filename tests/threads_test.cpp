/*
 * Checks that the number of threads does not change a single bit of a result, for convolution
 * through one transform, for transforms in place with their plans, and for convolution in blocks.
 * Each test computes a result with one thread, then repeats the work from the same input at each
 * of the other thread counts and compares. Inputs come from fixed seeds, and the trace names the
 * size or length and thread count of a failure.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bits.h"
#include "blocks/block_layout.h"
#include "reference.h"
#include "spectral/spectral.h"

namespace {

using spectral::complex_value;
using spectral::detail::block_layout;
using test_support::random_samples;
using test_support::same_bits;

// 3 cannot divide a power of two evenly, as 2 and 8 can, so shares of unequal size occur too.
constexpr int thread_counts[] = {2, 3, 8};

// The size test comes first and keeps memcmp within both arrays; comparing bytes tells 0.0f from
// -0.0f.
bool same_bytes(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Full lengths of three quarters of the transform: the zero padding is shared out too.
TEST(Threads, ConvolutionThroughOneTransformHasTheSameBitsAtEveryThreadCount) {
  for (int log2_size = 10; log2_size <= 20; ++log2_size) {
    SCOPED_TRACE(log2_size);
    const int size = 1 << log2_size;
    // The full length is (size / 2 - 2) + (size / 4 + 7) - 1, or three quarters of size plus 4:
    // for 1024 points, 510 + 263 - 1 = 772. The seeds, 10 to 20 here and 110 to 120 for h, never
    // meet.
    const std::vector<double> x = random_samples(size / 2 - 2, log2_size);
    const std::vector<double> h = random_samples(size / 4 + 7, log2_size + 100);
    const int x_count = static_cast<int>(x.size());
    const int h_count = static_cast<int>(h.size());
    const spectral::fft_plan plan = spectral::make_fft_plan(size);
    const std::vector<double> one =
        spectral::fft_convolve(plan, x.data(), x_count, h.data(), h_count, 1);
    // Holds for 2^10, 2^11, 2^15 and 2^20 points: there the one-thread result, which the others
    // are compared with, is itself held to the reference.
    if (log2_size % 5 == 0 || log2_size == 11) {
      EXPECT_TRUE(same_bits(one, reference::fft_convolve(x.data(), x_count, h.data(), h_count)));
    }
    for (int threads : thread_counts) {
      SCOPED_TRACE(threads);
      // The plan is built with the same number of threads as the convolution, so a difference in
      // either shows up below.
      const spectral::fft_plan made =
          spectral::make_fft_plan(size, spectral::plan_form::compact, threads);
      EXPECT_TRUE(same_bits(
          spectral::fft_convolve(made, x.data(), x_count, h.data(), h_count, threads), one));
    }
  }
}

// The one-thread result is made anew for each plan form, so the forms are not compared with each
// other. The transform overwrites its data, hence a fresh copy of input for each run.
TEST(Threads, TransformAndPlanHaveTheSameBitsAtEveryThreadCount) {
  for (int log2_size : {13, 14, 15, 17, 18, 19}) {
    for (spectral::plan_form form :
         {spectral::plan_form::compact, spectral::plan_form::in_sequence}) {
      SCOPED_TRACE(log2_size);
      const int size = 1 << log2_size;
      const std::vector<complex_value> input = test_support::random_complex(size, log2_size);
      std::vector<complex_value> one = input;
      spectral::fft_in_place(spectral::make_fft_plan(size, form), one.data());
      for (int threads : thread_counts) {
        std::vector<complex_value> many = input;
        spectral::fft_in_place(spectral::make_fft_plan(size, form, threads), many.data(), threads);
        EXPECT_TRUE(same_bits(many, one)) << threads << " threads";
      }
    }
  }
}

// The draws are whole numbers from -32768 to 32767, so narrowing them is exact.
std::vector<std::int16_t> random_16_bit(int count, unsigned seed) {
  const std::vector<double> values = random_samples(count, seed);
  return std::vector<std::int16_t>(values.begin(), values.end());
}

struct block_case {
  int speech;
  int response;
  block_layout layout;
};

// One partition and several, a speech shorter than two blocks (one stream), the response longer
// than the speech, and batches that end past the last frame.
const block_case block_cases[] = {
    {300000, 3000, {8192, 8192 - 3000 + 1, 3000, 1}},
    {5000, 3000, {8192, 8192 - 3000 + 1, 3000, 1}},
    {250000, 9000, {4096, 2048, 2048, 5}},
    {7000, 90000, {4096, 2048, 2048, 4}},
    {1 << 20, 20000, {0, 0, 0, 0}},
    {700000, 120000, {0, 0, 0, 0}},
};

// A transform of 0 in the table asks for the library's own choice, made from the shorter input:
// 20000 and 120000 samples for the last two cases.
block_layout layout_for(const block_case& c) {
  if (c.layout.transform != 0) return c.layout;
  return spectral::detail::choose_block_layout(
      static_cast<std::size_t>(std::min(c.speech, c.response)));
}

TEST(Threads, BlockConvolutionHasTheSameBitsAtEveryThreadCount) {
  for (const block_case& c : block_cases) {
    SCOPED_TRACE(c.speech);
    // Fixed before the thread count varies, so that every run of a case splits the work by the
    // same layout.
    const block_layout layout = layout_for(c);
    const std::vector<std::int16_t> x = random_16_bit(c.speech, c.speech);
    const std::vector<std::int16_t> h = random_16_bit(c.response, c.response);
    const std::size_t total = x.size() + h.size() - 1;
    std::vector<float> one(total);
    spectral::detail::convolve_samples_in_blocks(x.data(), c.speech, h.data(), c.response,
                                                 one.data(), layout, 1);
    const std::vector<double> xd(x.begin(), x.end());
    const std::vector<double> hd(h.begin(), h.end());
    // The in-place form takes the speech and leaves the result in one array, so the array must
    // already have the full length: 300000 + 3000 - 1 = 302999 in the first case. resize fills the
    // added part with zeros.
    std::vector<double> one_in_place(xd);
    one_in_place.resize(total);
    spectral::detail::convolve_in_blocks(one_in_place.data(), c.speech, hd.data(), c.response,
                                         layout, 1);
    for (int threads : thread_counts) {
      SCOPED_TRACE(threads);
      std::vector<float> many(total);
      spectral::detail::convolve_samples_in_blocks(x.data(), c.speech, h.data(), c.response,
                                                   many.data(), layout, threads);
      EXPECT_TRUE(same_bytes(many, one));
      // Starts again from xd, since the run before has overwritten its copy of the speech.
      std::vector<double> many_in_place(xd);
      many_in_place.resize(total);
      spectral::detail::convolve_in_blocks(many_in_place.data(), c.speech, hd.data(), c.response,
                                           layout, threads);
      EXPECT_TRUE(same_bits(many_in_place, one_in_place));
    }
  }
}

}  // namespace
