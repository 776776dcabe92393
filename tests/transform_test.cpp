/*
 * Checks the spectral transforms to the last bit against the plain forms in the reference
 * namespace, giving both the same input. Padding sizes and bit reversal are tested first, on their
 * own, because the transforms build on them; then come whole transforms, forward and inverse, with
 * the plan passed in or made inside the call. A parameterized suite runs the powers of two through
 * both plan forms. Where exact comparison does not apply, known results and round trips within a
 * tolerance take its place. Calls with bad counts or plans must throw and leave the caller's array
 * as it was.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "bits.h"
#include "reference.h"
#include "spectral/spectral.h"

namespace {

using spectral::complex_value;
using test_support::random_complex;
using test_support::same_bits;

TEST(NextPow2, SmallestPowerNotBelow) {
  const struct {
    int n, want;
  } cases[] = {{0, 1},
               {1, 1},
               {2, 2},
               {3, 4},
               {4, 4},
               {5, 8},
               {1023, 1024},
               {1024, 1024},
               {1025, 2048},
               {1 << 20, 1 << 20},
               {(1 << 30) - 1, 1 << 30},
               {1 << 30, 1 << 30}};
  // The plain form is held to the same table, so that later tests can rely on it as the measure.
  for (const auto& c : cases) {
    EXPECT_EQ(spectral::next_pow2(c.n), c.want) << c.n;
    EXPECT_EQ(reference::next_pow2(c.n), c.want) << c.n;
  }
}

// Negative counts give 1, like 0 does. Above 2^30 the next power would be 2^31, which an int
// cannot hold, so 0 stands for no answer. The smallest int is written as a difference because
// 2147483648 is not an int literal.
TEST(NextPow2, OutsideTheDomain) {
  EXPECT_EQ(spectral::next_pow2(-1), 1);
  EXPECT_EQ(spectral::next_pow2(-2147483647 - 1), 1);
  EXPECT_EQ(spectral::next_pow2((1 << 30) + 1), 0);
  EXPECT_EQ(spectral::next_pow2(2147483647), 0);
}

TEST(BitReverse, MatchesThePlainFormWithinTwentyBits) {
  const int size_eight[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(spectral::bit_reverse(i, 8), size_eight[i]);
  EXPECT_EQ(spectral::bit_reverse(0, 1), 0);
  // Size 5 needs three bits, as 8 does, so 3 = 0b011 turns into 0b110 = 6.
  EXPECT_EQ(spectral::bit_reverse(3, 5), 6);  // a size that is no power of two
  // The step of 1 + size / 97 keeps the check to at most 97 indices per size; at 2^20 it is 10811.
  // Small sizes are still covered index by index.
  for (int size = 1; size <= (1 << 20); size *= 4)
    for (int i = 0; i < size; i += 1 + size / 97)
      ASSERT_EQ(spectral::bit_reverse(i, size), reference::bit_reverse(i, size))
          << i << " " << size;
}

TEST(BitReverse, DefinedForEveryArgument) {
  EXPECT_EQ(spectral::bit_reverse(1, 1 << 30), 1 << 29);
  // In 30 bits this index is all ones but for the lowest bit; reversed, the top bit is the zero
  // one, which leaves 2^29 - 1.
  EXPECT_EQ(spectral::bit_reverse((1 << 30) - 2, 1 << 30), (1 << 29) - 1);
  EXPECT_EQ(spectral::bit_reverse(9, 8), 4);   // only the low three bits of 0b1001 count
  EXPECT_EQ(spectral::bit_reverse(-1, 8), 7);  // as are those of a negative index
  EXPECT_EQ(spectral::bit_reverse(5, 0), 0);
  EXPECT_EQ(spectral::bit_reverse(5, -8), 0);
}

TEST(BitReversePermute, IsItsOwnInverseAndRefusesOtherSizes) {
  for (int size : {1, 2, 8, 1024}) {
    const std::vector<complex_value> start = random_complex(size, 3);
    std::vector<complex_value> v = start;
    spectral::bit_reverse_permute(v.data(), size);
    std::vector<complex_value> want = start;
    reference::bit_reverse_permute(want.data(), size);
    EXPECT_TRUE(same_bits(v, want)) << size;
    // Reversing the bits twice gives back the index, so a second pass has to restore the starting
    // order exactly.
    spectral::bit_reverse_permute(v.data(), size);
    EXPECT_TRUE(same_bits(v, start)) << size;
  }
  const std::vector<complex_value> five = random_complex(5, 4);
  std::vector<complex_value> v = five;
  EXPECT_THROW(spectral::bit_reverse_permute(v.data(), 5), std::invalid_argument);
  EXPECT_THROW(spectral::bit_reverse_permute(v.data(), 0), std::invalid_argument);
  // Both refusals must come before the first swap, or the array would be left half permuted.
  EXPECT_TRUE(same_bits(v, five));
}

TEST(Fft, SameBitsAsThePlainFormForEveryCountUpTo300) {
  // One array serves every count. A count that is no power of two is padded, so the loop crosses
  // the sizes 1 to 512, and count 0 is among them.
  const std::vector<complex_value> input = random_complex(300, 11);
  for (int count = 0; count <= 300; ++count)
    ASSERT_TRUE(same_bits(spectral::fft(input.data(), count), reference::fft(input.data(), count)))
        << "count " << count;
}

// Every transform of a power of two against the plain form, to the bit: each size up to 2^16
// (plans of stage tables in either form), 2^17 and 2^18 (stage tables in sequence, distinct
// angles compact) and 2^19 and 2^20 (distinct angles in either form), each forward and inverse.
struct transform_case {
  int size;
  spectral::plan_form form;
  bool inverse;
};

// GoogleTest needs a distinct name for each case, of letters, digits and underscores only. Size
// 1024, inverse, in sequence becomes inverse_in_sequence_1024.
std::string case_name(const ::testing::TestParamInfo<transform_case>& info) {
  const transform_case& c = info.param;
  return std::string(c.inverse ? "inverse_" : "forward_") +
         (c.form == spectral::plan_form::compact ? "compact_" : "in_sequence_") +
         std::to_string(c.size);
}

// The 21 sizes from 2^0 to 2^20, two forms and two directions make 84 cases.
std::vector<transform_case> transform_cases() {
  std::vector<transform_case> cases;
  for (int size = 1; size <= (1 << 20); size *= 2)
    for (const auto form : {spectral::plan_form::compact, spectral::plan_form::in_sequence})
      for (const bool inverse : {false, true}) cases.push_back({size, form, inverse});
  return cases;
}

class TransformOfPowerOfTwo : public ::testing::TestWithParam<transform_case> {};

TEST_P(TransformOfPowerOfTwo, SameBitsAsThePlainForm) {
  const transform_case& c = GetParam();
  const spectral::fft_plan plan = spectral::make_fft_plan(c.size, c.form);
  // These two stop the test at once, since a plan of another size or form would leave the case
  // named here untested.
  ASSERT_EQ(plan.size(), c.size);
  ASSERT_EQ(plan.form(), c.form);
  // The form takes no part in the second argument, so both forms of a size and direction are given
  // the same input.
  const std::vector<complex_value> input = random_complex(c.size, 100 + c.size + c.inverse);
  if (!c.inverse) {
    const std::vector<complex_value> want = reference::fft(input.data(), c.size);
    EXPECT_TRUE(same_bits(spectral::fft(plan, input.data(), c.size), want));
    // The call without a plan does not depend on the form under test, so it is run for one form
    // only instead of twice per size.
    if (c.form == spectral::plan_form::compact) {
      EXPECT_TRUE(same_bits(spectral::fft(input.data(), c.size), want)) << "plan made inside";
    }
    return;
  }
  std::vector<complex_value> want = input;
  reference::ifft(want.data(), c.size);
  std::vector<complex_value> got = input;
  // The inverse works in place and returns the pointer it was given, hence the separate copies of
  // the input for want and got.
  EXPECT_EQ(spectral::ifft(plan, got.data(), c.size), got.data());
  EXPECT_TRUE(same_bits(got, want));
  if (c.form == spectral::plan_form::compact) {
    got = input;
    spectral::ifft(got.data(), c.size);
    EXPECT_TRUE(same_bits(got, want)) << "plan made inside";
  }
}

INSTANTIATE_TEST_SUITE_P(EverySize, TransformOfPowerOfTwo, ::testing::ValuesIn(transform_cases()),
                         case_name);

// Stage tables up to 2^16 points compact and 2^18 in sequence; above, each distinct angle once.
TEST(PlanTwiddleCount, FollowsTheForm) {
  for (int count : {1 << 12, 1 << 16, 1 << 17, 1 << 18, 1 << 19}) {
    const int stages = std::countr_zero(static_cast<unsigned>(count));
    // One table of count / 2 twiddles for each stage: for 2^17 points, 65536 * 17 = 1114112.
    const std::size_t tables = std::size_t(count / 2) * std::size_t(stages);
    // The last stage has count / 2 angles of its own and each stage before it adds count / 4 more:
    // for 2^17 points, 65536 + 16 * 32768 = 589824, about half of the full tables.
    const std::size_t distinct =
        std::size_t(count / 2) + std::size_t(stages - 1) * std::size_t(count / 4);
    // Called without a form, the count is that of the compact one, so at 2^17 and 2^18 this line
    // and the next expect different numbers.
    EXPECT_EQ(spectral::plan_twiddle_count(count), count <= (1 << 16) ? tables : distinct);
    EXPECT_EQ(spectral::plan_twiddle_count(count, spectral::plan_form::in_sequence),
              count <= (1 << 18) ? tables : distinct);
  }
}

// A plan states the form it was made in, moves, and is not copied; one moved from is the plan
// of size 1, still usable.
TEST(FftPlan, StatesItsFormAndMoves) {
  static_assert(!std::is_copy_constructible_v<spectral::fft_plan>);
  static_assert(std::is_nothrow_move_constructible_v<spectral::fft_plan>);
  // A count of 100 is rounded up to the 128 points it would be padded to.
  spectral::fft_plan compact = spectral::make_fft_plan(100);
  EXPECT_EQ(compact.size(), 128);
  EXPECT_EQ(compact.form(), spectral::plan_form::compact);
  spectral::fft_plan moved = std::move(compact);
  EXPECT_EQ(moved.size(), 128);
  // Reading the plan after the move is intended: its state is part of the contract, and the
  // transform of one point below uses it again.
  EXPECT_EQ(compact.size(), 1);
  const std::vector<complex_value> input = random_complex(128, 12);
  EXPECT_TRUE(
      same_bits(spectral::fft(moved, input.data(), 128), reference::fft(input.data(), 128)));
  EXPECT_TRUE(same_bits(spectral::fft(compact, input.data(), 1), reference::fft(input.data(), 1)));
  // Move assignment onto a plan that already holds tables; the form has to come over with them.
  moved = spectral::make_fft_plan(1 << 17, spectral::plan_form::in_sequence);
  EXPECT_EQ(moved.form(), spectral::plan_form::in_sequence);
}

TEST(Fft, ImpulseGivesItsValueEverywhereExactly) {
  std::vector<complex_value> impulse(64, complex_value{0.0, 0.0});
  // Index 0 meets only the twiddle 1 and every other input is zero, so nothing is rounded and the
  // outputs can be compared for equality.
  impulse[0] = {0.75, -3.0};
  for (const complex_value& x : spectral::fft(impulse.data(), 64)) {
    EXPECT_EQ(x.re, 0.75);
    EXPECT_EQ(x.im, -3.0);
  }
}

TEST(Fft, PadsToAPowerOfTwo) {
  // With a count of 0 the pointer is not read; the result is the padded size 1, holding a zero.
  EXPECT_EQ(spectral::fft(nullptr, 0).size(), 1u);
  EXPECT_EQ(spectral::fft(nullptr, 0)[0].re, 0.0);
  const std::vector<complex_value> five = random_complex(5, 5);
  EXPECT_EQ(spectral::fft(five.data(), 5).size(), 8u);
  // The two kinds of bad count have their own exceptions: invalid_argument below zero,
  // length_error above 2^30, where no padded size fits an int.
  EXPECT_THROW(spectral::fft(five.data(), -1), std::invalid_argument);
  EXPECT_THROW(spectral::fft(five.data(), (1 << 30) + 1), std::length_error);
  EXPECT_THROW(spectral::make_fft_plan(-1), std::invalid_argument);
  EXPECT_THROW(spectral::plan_twiddle_count((1 << 30) + 1), std::length_error);
}

TEST(Fft, APlanOfTheWrongSizeIsRefused) {
  const std::vector<complex_value> input = random_complex(16, 6);
  EXPECT_THROW(spectral::fft(spectral::make_fft_plan(8), input.data(), 16), std::invalid_argument);
  std::vector<complex_value> v = input;
  EXPECT_THROW(spectral::ifft(spectral::make_fft_plan(8), v.data(), 16), std::invalid_argument);
  // The plan is checked before the array is touched, so the refused inverse has changed nothing.
  EXPECT_TRUE(same_bits(v, input));
  // A plan has to match the padded size, not the count: 13 values are padded to 16.
  EXPECT_TRUE(same_bits(spectral::fft(spectral::make_fft_plan(16), input.data(), 13),
                        reference::fft(input.data(), 13)));
}

TEST(Ifft, UndoesTheForwardTransform) {
  const int count = 4096;
  const std::vector<complex_value> input = random_complex(count, 7);
  std::vector<complex_value> spectrum = spectral::fft(input.data(), count);
  spectral::ifft(spectrum.data(), count);
  // each output is a sum of count terms of magnitude about 1, rounded at every stage
  const double tolerance = 64 * count * 0x1p-52;
  for (int i = 0; i < count; ++i) {
    EXPECT_NEAR(spectrum[i].re, input[i].re, tolerance);
    EXPECT_NEAR(spectrum[i].im, input[i].im, tolerance);
  }
}

TEST(Ifft, RefusesACountThatIsNoPowerOfTwo) {
  const std::vector<complex_value> input = random_complex(6, 8);
  std::vector<complex_value> v = input;
  for (int count : {6, 0, -4}) EXPECT_THROW(spectral::ifft(v.data(), count), std::invalid_argument);
  // 2^30 + 2 is no power of two either, so length_error shows that the range is checked first. The
  // array has only six values, so a refusal must also come before any access.
  EXPECT_THROW(spectral::ifft(v.data(), (1 << 30) + 2), std::length_error);
  EXPECT_TRUE(same_bits(v, input));
}

// Above 2^20 there is no plain form to compare with (its bit reversal stops at 20 bits), so the
// transform of a shifted impulse, exp(-2 pi i k / L), and the way back stand in for it.
TEST(Fft, WorksAboveTwentyBits) {
  const int count = 1 << 21;
  std::vector<complex_value> values(count, complex_value{0.0, 0.0});
  values[1] = {1.0, 0.0};
  // One plan serves both directions, and fft_in_place takes no count because the plan's size says
  // how many values it transforms.
  const spectral::fft_plan plan = spectral::make_fft_plan(count);
  spectral::fft_in_place(plan, values.data());
  const double two_pi = 8.0 * std::atan(1.0);
  // A few indices stand for the whole: the start, a quarter, a point past the half and the last,
  // where a wrong high bit in the reversal would show.
  for (int k : {0, 1, 2, 12345, count / 4, count / 2 + 7, count - 1}) {
    const double angle = two_pi * k / count;
    EXPECT_NEAR(values[k].re, std::cos(angle), 1e-9) << k;
    EXPECT_NEAR(values[k].im, -std::sin(angle), 1e-9) << k;
  }
  spectral::ifft(plan, values.data(), count);
  EXPECT_NEAR(values[1].re, 1.0, 1e-9);
  for (int n : {0, 2, 3, count / 2, count - 1}) EXPECT_NEAR(values[n].re, 0.0, 1e-9) << n;
}

}  // namespace
