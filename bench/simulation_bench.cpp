// The image method side by side with its tap-by-tap form (compiled at -O2, one cosine and one
// sine a tap), in paired rounds: each round times the plain form, the fast one on one thread and
// on the threads asked, for each room, one after another, so that the machine's load falls on
// all alike. The figure is the median of the rounds' ratios.
//   simulation_bench [rounds] [threads]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image_method_reference.h"
#include "simulation/image_method.h"
#include "simulation/sabine.h"

namespace {

struct bench_room {
  const char* name;
  tivorna::point3 size;
  double t60;
};

double seconds_of(auto&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

tivorna::room_setup setup_for(const bench_room& room) {
  tivorna::room_setup s;
  s.size = room.size;
  const double alpha = tivorna::sabine_absorption(room.size, s.sound_speed, room.t60);
  s.beta.fill(std::sqrt(1 - alpha));
  s.source = {room.size[0] * 0.31, room.size[1] * 0.62, 1.5};
  s.mics = {{room.size[0] * 0.7, room.size[1] * 0.35, 1.2}};
  s.rate = 16000;
  s.length = static_cast<std::int64_t>(std::llround(room.t60 * s.rate));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 8;
  const bench_room rooms[] = {{"5 x 4 x 3 m, T60 0.6 s", {5, 4, 3}, 0.6},
                              {"8 x 6 x 3 m, T60 1.0 s", {8, 6, 3}, 1.0}};
  for (const bench_room& room : rooms) {
    const tivorna::room_setup s = setup_for(room);
    const reference::shoebox_case c{s.size, s.beta,   s.sound_speed, s.source,   s.mics[0],
                                    s.rate, s.length, s.max_order,   s.high_pass};
    std::vector<double> plain_s, one_s, many_s, one_ratio, many_ratio;
    std::int64_t images = 0;
    for (int r = 0; r < rounds; ++r) {
      const double plain = seconds_of([&] { reference::image_method_response(c); });
      const double one = seconds_of([&] { images = tivorna::simulate_room(s, 1).images[0]; });
      const double many = seconds_of([&] { tivorna::simulate_room(s, threads); });
      plain_s.push_back(plain);
      one_s.push_back(one);
      many_s.push_back(many);
      one_ratio.push_back(plain / one);
      many_ratio.push_back(one / many);
    }
    std::printf(
        "%s, 16 kHz, one microphone, %lld images: tap by tap %.3f s, fast %.4f s on 1 thread "
        "(%.1fx), %.4f s on %d threads (%.1fx again); medians of %d paired rounds\n",
        room.name, static_cast<long long>(images), median(plain_s), median(one_s),
        median(one_ratio), median(many_s), threads, median(many_ratio), rounds);
  }
}
