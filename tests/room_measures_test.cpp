// The room measures against their closed forms, hand-made responses and the plain form of their
// definitions.
#include "rooms/room_measures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/early_target.h"
#include "room_measures_reference.h"

namespace {

using tivorna::channel_measures;
using tivorna::decay_fit;
using tivorna::measure_channel;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double u = std::numeric_limits<double>::epsilon() / 2;

channel_measures measured(const std::vector<double>& h, int rate) {
  return measure_channel(h.data(), h.size(), rate);
}

// h[n] = a^(n - p) from the direct path p, a = 10^(-3 / (T60 rate)), so that the energy falls
// 60 dB in T60: T60 = -3 / (rate log10 a). The Schroeder integral of a decay cut at M samples is
// E(n) = a^(2n) (1 - a^(2 (M - n))) / (1 - a^2), a pure exponential but for the factor
// 1 - a^(2 (M - n)); taken to -200 dB, that factor is within 10^(-16.5) of 1 at the T30 fit's
// last sample (-35 dB), below the rounding of L itself, so the least-squares line over the
// sampled curve has the closed form's slope to within rounding.
TEST(RoomMeasures, ExponentialDecaysGiveTheirReverberationTime) {
  for (const int rate : {8000, 16000, 48000})
    for (const double t60 : {0.1, 0.5, 2.0}) {
      const std::size_t p = 37;
      const double a = std::pow(10.0, -3 / (t60 * rate));
      const double exact = -3 / (rate * std::log10(a));
      const auto length = static_cast<std::size_t>(std::ceil(t60 * rate * 200 / 60));
      std::vector<double> h(p, 0.0);
      for (std::size_t n = 0; n < length; ++n) h.push_back(std::pow(a, static_cast<double>(n)));
      const channel_measures m = measured(h, rate);
      SCOPED_TRACE(testing::Message() << rate << " Hz, T60 " << t60 << " s");
      EXPECT_EQ(m.direct_path, p);
      EXPECT_EQ(m.fit, decay_fit::t30);
      ASSERT_TRUE(m.t60_s && m.edt_s);
      EXPECT_NEAR(*m.t60_s, exact, 1e-9);
      EXPECT_NEAR(*m.edt_s, exact, 1e-9);
      // The last sample's integral is its own square: a^(2 (M - 1)) (1 - a^2) / (1 - a^(2M)).
      const double last = static_cast<double>(length - 1);
      const double range =
          -10 * std::log10(std::pow(a, 2 * last) * (1 - a * a) / (1 - std::pow(a, 2 * last + 2)));
      EXPECT_NEAR(*m.decay_range_db, range, 1e-6);
    }
}

// A response whose Schroeder curve is a straight line ending at about -cut dB: E(n) =
// 10^(-s n / 10) down to q = round(cut / s), h[n]^2 = E(n) - E(n + 1), h[q]^2 = E(q); steep enough
// that h[0] stays the largest.
std::vector<double> decay_ending_at(double t60, int rate, double cut_db) {
  const double step_db = 60 / (t60 * rate);
  const auto q = static_cast<std::size_t>(std::lround(cut_db / step_db));
  std::vector<double> h;
  for (std::size_t n = 0; n < q; ++n)
    h.push_back(std::sqrt(std::pow(10.0, -step_db * static_cast<double>(n) / 10) -
                          std::pow(10.0, -step_db * static_cast<double>(n + 1) / 10)));
  h.push_back(std::sqrt(std::pow(10.0, -step_db * static_cast<double>(q) / 10)));
  return h;
}

TEST(RoomMeasures, AShortDecayFallsBackToT20ThenToNothing) {
  const channel_measures at_30 = measured(decay_ending_at(0.1, 8000, 30), 8000);
  EXPECT_EQ(at_30.fit, decay_fit::t20);
  ASSERT_TRUE(at_30.t60_s);
  EXPECT_NEAR(*at_30.t60_s, 0.1, 1e-9);
  EXPECT_NEAR(*at_30.decay_range_db, 30, 0.04);

  const channel_measures at_20 = measured(decay_ending_at(0.1, 8000, 20), 8000);
  EXPECT_EQ(at_20.fit, decay_fit::none);
  EXPECT_FALSE(at_20.t60_s);
  ASSERT_TRUE(at_20.edt_s);  // -10 dB is still reached
  EXPECT_NEAR(*at_20.edt_s, 0.1, 1e-9);
  EXPECT_NEAR(*at_20.decay_range_db, 20, 0.04);
}

// At 1000 Hz the windows are w = round(2.5) = 3 (half up), r1 = 1, r50 = 50, r80 = 80 samples.
TEST(RoomMeasures, EnergyRatiosOfHandMadeResponses) {
  const auto windows = tivorna::measure_windows_at(1000);
  EXPECT_EQ(windows.w, 3u);
  EXPECT_EQ(windows.r1, 1u);
  EXPECT_EQ(windows.r50, 50u);
  EXPECT_EQ(windows.r80, 80u);

  // p = 0: the direct sound is h[0..3], the early window h[0..50], the rest after each.
  std::vector<double> first(100, 0.0);
  first[0] = 100;
  first[3] = -10;
  first[4] = 20;
  first[50] = 5;
  first[51] = 2;
  first[81] = 1;
  const channel_measures m = measured(first, 1000);
  EXPECT_EQ(m.direct_path, 0u);
  EXPECT_EQ(*m.drr_db, 10 * std::log10(10100.0 / 430.0));
  EXPECT_EQ(*m.c50_db, 10 * std::log10(10525.0 / 5.0));
  EXPECT_EQ(*m.d50, 10525.0 / 10530.0);
  EXPECT_EQ(*m.c80_db, 10 * std::log10(10529.0 / 1.0));

  // p at the last sample: nothing after the windows, every ratio infinite, D50 whole.
  const std::vector<double> last = {1, -2, 3, 0, 4, -9};
  const channel_measures end = measured(last, 1000);
  EXPECT_EQ(end.direct_path, 5u);
  EXPECT_EQ(*end.drr_db, inf);
  EXPECT_EQ(*end.c50_db, inf);
  EXPECT_EQ(*end.c80_db, inf);
  EXPECT_EQ(*end.d50, 1.0);
  EXPECT_EQ(*end.decay_range_db, 0.0);
  EXPECT_FALSE(std::signbit(*end.decay_range_db));
  EXPECT_FALSE(end.t60_s);
  EXPECT_FALSE(end.edt_s);

  // The first of two equal magnitudes is the direct path; the window starts r1 before it.
  const std::vector<double> tie = {3, 0, 8, 0, -8, 1, 0, 0, 0, 0, 2};
  const channel_measures t = measured(tie, 1000);
  EXPECT_EQ(t.direct_path, 2u);
  EXPECT_EQ(*t.drr_db, 10 * std::log10(138.0 / 4.0));
  EXPECT_EQ(*t.d50, 1.0);
  EXPECT_EQ(*t.c50_db, inf);
}

TEST(RoomMeasures, ChannelsHaveTheirOwnDirectPath) {
  tivorna::sound s;
  s.channels = 2;
  s.rate = 1000;
  std::vector<std::int16_t> samples(2 * 200, 0);
  samples[10] = 1000;  // channel 1: p = 10
  samples[70] = 30;
  samples[200 + 120] = -2000;  // channel 2: p = 120
  samples[200 + 121] = 100;
  samples[200 + 130] = 50;
  s.samples = samples;
  const auto m = tivorna::measure_sound(s, 1000);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].direct_path, 10u);
  EXPECT_EQ(*m[0].drr_db, 10 * std::log10(1000000.0 / 900.0));
  EXPECT_EQ(*m[0].c50_db, 10 * std::log10(1000000.0 / 900.0));
  EXPECT_EQ(*m[0].c80_db, inf);
  EXPECT_EQ(m[1].direct_path, 120u);
  EXPECT_EQ(*m[1].drr_db, 10 * std::log10(4010000.0 / 2500.0));
  EXPECT_EQ(*m[1].c50_db, inf);
}

TEST(RoomMeasures, ASilentChannelHasNoMeasure) {
  const channel_measures m = measured(std::vector<double>(64, 0.0), 16000);
  EXPECT_EQ(m.direct_path, 0u);
  EXPECT_FALSE(m.decay_range_db || m.t60_s || m.edt_s || m.drr_db || m.c50_db || m.d50 || m.c80_db);
  EXPECT_EQ(m.fit, decay_fit::none);
  EXPECT_FALSE(measured({}, 16000).drr_db);
}

// C50's early part is the early target's window, so the two say the same about a response:
// the bounds agree, and C50 is the early target's energy against the rest's (integer samples
// and nothing before the window, so that every sum is exact).
TEST(RoomMeasures, C50SplitsWhereTheEarlyTargetDoes) {
  tivorna::sound response;
  std::vector<std::int16_t> h(3000, 0);
  for (std::size_t n = 200; n < h.size(); ++n)
    h[n] = static_cast<std::int16_t>((n * 7919) % 601) - 300;
  h[216] = 30000;
  response.samples = h;
  const tivorna::sound early = tivorna::early_response(response, 216, 16000);
  double early_energy = 0, rest = 0;
  const auto& e = std::get<std::vector<std::int16_t>>(early.samples);
  for (std::size_t n = 0; n < h.size(); ++n) {
    early_energy += double(e[n]) * e[n];
    rest += (double(h[n]) - e[n]) * (double(h[n]) - e[n]);
  }
  const auto m = tivorna::measure_sound(response, 16000)[0];
  EXPECT_EQ(m.direct_path, 216u);
  EXPECT_EQ(*m.c50_db, 10 * std::log10(early_energy / rest));

  for (const int rate : {8000, 22050, 44100, 48000, 96000})
    for (const std::size_t p : {0u, 5u, 44u, 1000u}) {
      const std::size_t frames = 100000;
      const auto window = tivorna::early_window_of(p, rate, frames);
      const auto w = tivorna::measure_windows_at(rate);
      EXPECT_EQ(window.first, p > w.r1 ? p - w.r1 : 0) << rate << " " << p;
      EXPECT_EQ(window.last, p + w.r50) << rate << " " << p;
    }
}

// A room-like response: noise under an exponential envelope after a few samples of silence.
std::vector<double> noisy_decay(int rate, double t60, std::size_t frames, std::uint64_t seed,
                                bool integer) {
  std::vector<double> h(frames, 0.0);
  std::uint64_t state = seed;
  for (std::size_t n = 12; n < frames; ++n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double noise = static_cast<double>(state >> 11) * 0x1p-53 * 2 - 1;
    const double envelope = std::pow(10.0, -3.0 * static_cast<double>(n - 12) / (t60 * rate));
    h[n] = 20000 * noise * envelope;
    if (integer) h[n] = std::trunc(h[n]);
  }
  h[12] = integer ? 32000 : 32000.25;
  return h;
}

// The bound on the difference of two slopes of one curve: each is a sum of N terms in
// increasing index (a relative error within (N + 4) u of its terms' magnitudes), of the terms
// sum |d| |y| against |sum d y|; the reference's abscissae n / rate are also rounded, by u |x|
// against their spread.
double slope_tolerance(const std::vector<double>& level, std::size_t first, std::size_t last,
                       std::size_t p) {
  const double c = (static_cast<double>(first) + static_cast<double>(last)) / 2;
  double magnitudes = 0, sum = 0, spread = 0;
  for (std::size_t n = first; n <= last; ++n) {
    const double d = static_cast<double>(n) - c;
    magnitudes += std::fabs(d) * std::fabs(level[n - p]);
    sum += d * level[n - p];
    spread += d * d;
  }
  const double count = static_cast<double>(last - first + 1);
  const double abscissae = static_cast<double>(last) / std::sqrt(spread / count);
  return 4 * (count + 4) * u * (magnitudes / std::fabs(sum) + abscissae);
}

void expect_like_reference(const std::vector<double>& h, int rate, bool exact_energies) {
  const channel_measures fast = measured(h, rate);
  const room_reference::measures plain = room_reference::measure(h, rate);
  EXPECT_EQ(fast.direct_path, plain.p);
  EXPECT_EQ(static_cast<int>(fast.fit), static_cast<int>(plain.t60_fit));
  ASSERT_TRUE(fast.t60_s && plain.t60_s && fast.edt_s && plain.edt_s);
  const double t60_tolerance =
      slope_tolerance(plain.level, plain.fit_first, plain.fit_last, plain.p);
  const double edt_tolerance = slope_tolerance(plain.level, plain.p, plain.edt_last, plain.p);
  EXPECT_NEAR(*fast.t60_s, *plain.t60_s, t60_tolerance * *plain.t60_s);
  EXPECT_NEAR(*fast.edt_s, *plain.edt_s, edt_tolerance * *plain.edt_s);
  const std::optional<double> fast_ratios[] = {fast.decay_range_db, fast.drr_db, fast.c50_db,
                                               fast.d50, fast.c80_db};
  const std::optional<double> plain_ratios[] = {plain.decay_range_db, plain.drr_db, plain.c50_db,
                                                plain.d50, plain.c80_db};
  // Squares of integers below 2^15 summed over fewer than 2^23 samples are exact in any order,
  // so the backward tails are the forward sums to the bit; otherwise each energy is within
  // (frames) u of its exact value in both forms, a ratio within 4 frames u, its dB within
  // 10 / ln 10 of that, and the logarithm's own rounding a few units of the result.
  const double energy_error = 4 * static_cast<double>(h.size()) * u;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(fast_ratios[i] && plain_ratios[i]);
    if (exact_energies)
      EXPECT_EQ(*fast_ratios[i], *plain_ratios[i]) << "measure " << i;
    else
      EXPECT_NEAR(*fast_ratios[i], *plain_ratios[i],
                  4.35 * energy_error + 8 * u * std::fabs(*plain_ratios[i]))
          << "measure " << i;
  }
}

TEST(RoomMeasures, FastFormAgreesWithTheDefinitions) {
  struct case_ {
    int rate;
    double t60;
    std::size_t frames;
  };
  const case_ cases[] = {{8000, 0.1, 2000},
                         {8000, 0.3, 4000},
                         {16000, 0.2, 6000},
                         {1000, 2.0, 3000},
                         {48000, 0.05, 5000}};
  std::uint64_t seed = 1;
  for (const case_& c : cases)
    for (const bool integer : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.rate << " Hz, T60 " << c.t60 << ", "
                                      << (integer ? "integer" : "fractional") << " samples");
      expect_like_reference(noisy_decay(c.rate, c.t60, c.frames, seed++, integer), c.rate, integer);
    }
}

}  // namespace
