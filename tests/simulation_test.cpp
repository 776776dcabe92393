// The image method against its tap-by-tap form and against what a shoebox must give: the direct
// path alone without reflections, reciprocity, the six first mirrors, the same bytes at every
// thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "image_method_reference.h"
#include "simulation/image_method.h"

namespace {

using tivorna::point3;
using tivorna::room_setup;
using tivorna::simulate_room;

constexpr double pi = std::numbers::pi;

room_setup cube_setup() {
  room_setup s;
  s.size = {3.0, 3.0, 3.0};
  s.beta.fill(0.85);
  s.source = {1.1, 2.05, 1.37};
  s.mics = {{2.2, 0.9, 1.61}};
  s.rate = 16000;
  s.length = 3000;
  return s;
}

reference::shoebox_case reference_case(const room_setup& s, std::size_t mic = 0) {
  return {s.size, s.beta,   s.sound_speed, s.source,   s.mics[mic],
          s.rate, s.length, s.max_order,   s.high_pass};
}

double peak(const std::vector<double>& h) {
  double p = 0;
  for (const double v : h) p = std::max(p, std::fabs(v));
  return p;
}

double largest_difference(const double* a, const std::vector<double>& b) {
  double d = 0;
  for (std::size_t i = 0; i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

std::vector<double> channel(const tivorna::shoebox_response& r, int c) {
  const auto* first = r.samples.data() + static_cast<std::size_t>(c) * r.length;
  return {first, first + r.length};
}

// The fast form's taps differ from the reference's by a few units of the last place of a tap
// (below 1e-15 of its image's gain, see image_method.cpp); summed over the images that meet at a
// sample and through the high-pass they stay far below the 1e-9 of the peak promised.
TEST(ImageMethod, AgreesWithTheTapByTapFormWithinOneBillionthOfThePeak) {
  struct variant {
    const char* name;
    void (*change)(room_setup&);
  };
  const variant table[] = {
      {"cube", [](room_setup&) {}},
      {"walls apart", [](room_setup& s) { s.beta = {0.9, 0.3, 0.75, 1.0, 0.0, 0.6}; }},
      {"no high-pass", [](room_setup& s) { s.high_pass = false; }},
      {"order 3", [](room_setup& s) { s.max_order = 3; }},
      {"8 kHz", [](room_setup& s) { s.rate = 8000; }},
      {"44.1 kHz",
       [](room_setup& s) {
         s.rate = 44100;
         s.length = 4000;
       }},
      {"two mics, one on a wall",
       [](room_setup& s) {
         s.mics.push_back({0.0, 1.5, 2.9});
       }},
      {"whole-sample distance",
       [](room_setup& s) {  // 343 / 16000 · 100 = 2.14375 m, along x
         s.sound_speed = 343;
         s.source = {0.4, 1.5, 1.5};
         s.mics = {{2.54375, 1.5, 1.5}};
       }},
      // The tap at t = 1 - frac, a few units of 1e-12 from a whole sample: the sinc's sine
      // must keep its relative precision there.
      {"just short of a whole sample",
       [](room_setup& s) {
         s.source = {0.4, 1.5, 1.5};
         s.mics = {{2.54375 - 1e-13, 1.5, 1.5}};
       }},
  };
  for (const variant& v : table) {
    room_setup s = cube_setup();
    v.change(s);
    const tivorna::shoebox_response fast = simulate_room(s, 3);
    for (std::size_t m = 0; m < s.mics.size(); ++m) {
      const std::vector<double> plain = reference::image_method_response(reference_case(s, m));
      const double diff =
          largest_difference(fast.samples.data() + m * static_cast<std::size_t>(s.length), plain);
      EXPECT_LE(diff, 1e-9 * peak(plain)) << v.name << " mic " << m;
      // What it is in fact, for the record of the bound.
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "%.3g", diff / peak(plain));
      RecordProperty(std::string(v.name) + " mic " + std::to_string(m), ratio);
    }
  }
}

TEST(ImageMethod, NoReflectionGivesTheDirectPathAlone) {
  room_setup s = cube_setup();
  s.beta.fill(0.0);
  s.high_pass = false;
  room_setup direct = s;
  direct.max_order = 0;
  const tivorna::shoebox_response all = simulate_room(s);
  const tivorna::shoebox_response one = simulate_room(direct);
  EXPECT_EQ(one.images[0], 1);
  EXPECT_EQ(all.samples, one.samples);
  // The taps lie around the distance, and sum to the gain 1 / (4π r) within the window's ripple.
  const double r = std::hypot(s.source[0] - s.mics[0][0], s.source[1] - s.mics[0][1],
                              s.source[2] - s.mics[0][2]);
  const double d = r * s.rate / s.sound_speed;
  const int half = tivorna::delay_taps(s.rate) / 2;
  double sum = 0;
  for (std::int64_t n = 0; n < s.length; ++n) {
    const double v = all.samples[static_cast<std::size_t>(n)];
    const bool inside = n > std::floor(d) - half && n <= std::floor(d) + half;
    if (!inside) {
      EXPECT_EQ(v, 0.0) << n;
    }
    sum += v;
  }
  EXPECT_NEAR(sum, 1.0 / (4 * pi * r), 1e-3 / (4 * pi * r));
}

TEST(ImageMethod, SourceAndMicrophoneSwappedGiveTheSameResponse) {
  room_setup s = cube_setup();
  s.beta = {0.9, 0.3, 0.75, 1.0, 0.2, 0.6};
  room_setup swapped = s;
  swapped.source = s.mics[0];
  swapped.mics = {s.source};
  const std::vector<double> a = channel(simulate_room(s), 0);
  const std::vector<double> b = channel(simulate_room(swapped), 0);
  EXPECT_LE(largest_difference(a.data(), b), 1e-12 * peak(a));
}

// The first order: the direct path and the source mirrored in each of the six walls, each with
// that wall's factor, against a windowed sinc written out here from the distances.
TEST(ImageMethod, FirstOrderIsTheSevenMirrorArrivals) {
  room_setup s = cube_setup();
  s.size = {5.0, 4.0, 3.0};
  s.beta = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4};
  s.source = {1.3, 2.9, 1.1};
  s.mics = {{3.7, 1.2, 1.9}};
  s.max_order = 1;
  s.high_pass = false;
  const tivorna::shoebox_response r = simulate_room(s);
  EXPECT_EQ(r.images[0], 7);
  std::vector<point3> mirrors{s.source};
  std::vector<double> factors{1.0};
  for (int a = 0; a < 3; ++a) {
    point3 low = s.source;
    low[a] = -s.source[a];
    point3 high = s.source;
    high[a] = 2 * s.size[a] - s.source[a];
    mirrors.push_back(low);
    factors.push_back(s.beta[2 * a]);
    mirrors.push_back(high);
    factors.push_back(s.beta[2 * a + 1]);
  }
  std::vector<double> want(static_cast<std::size_t>(s.length), 0.0);
  const int taps = tivorna::delay_taps(s.rate);
  for (std::size_t i = 0; i < mirrors.size(); ++i) {
    const double metres = std::hypot(mirrors[i][0] - s.mics[0][0], mirrors[i][1] - s.mics[0][1],
                                     mirrors[i][2] - s.mics[0][2]);
    const double d = metres * s.rate / s.sound_speed;
    const double gain = factors[i] / (4 * pi * metres);
    for (std::int64_t n = 0; n < s.length; ++n) {
      const double t = static_cast<double>(n) - d;
      if (std::fabs(t) >= taps / 2.0) continue;
      const double window = 0.5 * (1 + std::cos(2 * pi * t / taps));
      want[static_cast<std::size_t>(n)] +=
          gain * window * (t == 0 ? 1 : std::sin(pi * t) / (pi * t));
    }
  }
  EXPECT_LE(largest_difference(r.samples.data(), want), 1e-12 * peak(want));
}

TEST(ImageMethod, SameBytesAtEveryThreadCount) {
  room_setup s = cube_setup();
  s.size = {5.0, 4.0, 3.0};
  s.source = {1.3, 2.9, 1.1};
  s.mics = {{3.7, 1.2, 1.9}, {3.8, 1.2, 1.9}};
  s.length = 6000;
  const tivorna::shoebox_response one = simulate_room(s, 1);
  for (const int threads : {4, 15}) {
    const tivorna::shoebox_response many = simulate_room(s, threads);
    ASSERT_EQ(many.samples.size(), one.samples.size());
    EXPECT_EQ(
        std::memcmp(many.samples.data(), one.samples.data(), one.samples.size() * sizeof(double)),
        0)
        << threads << " threads";
    EXPECT_EQ(many.images, one.images);
  }
}

}  // namespace

namespace {

// What the checks in simulation/room_draw.h refuse cannot reach the arithmetic unnoticed.
TEST(ImageMethod, BrokenSetupsThrow) {
  const std::vector<void (*)(room_setup&)> broken = {
      [](room_setup& s) { s.mics = {s.source}; }, [](room_setup& s) { s.beta[3] = 1.5; },
      [](room_setup& s) { s.length = 0; },        [](room_setup& s) { s.rate = 100; },
      [](room_setup& s) { s.size[1] = -3; },      [](room_setup& s) { s.mics[0][2] = 3.5; },
  };
  for (std::size_t i = 0; i < broken.size(); ++i) {
    room_setup s = cube_setup();
    broken[i](s);
    EXPECT_THROW(simulate_room(s), std::invalid_argument) << i;
  }
}

}  // namespace
