// A pool of simulated rooms written on every core, as `--simulate N --out DIR --jobs J` will
// write it: rooms of 5 x 4 x 3 m to 8 x 6 x 3 m at T60 0.6 to 1.0 s, a circular array of 4
// microphones, 16 kHz. Prints the wall time and the rooms a second.
//   simulation_pool_bench DIR [rooms] [jobs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "simulation/room_pool.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: simulation_pool_bench DIR [rooms] [jobs]\n");
    return 2;
  }
  tivorna::pool_request r;
  r.directory = argv[1];
  r.count = argc > 2 ? std::atoi(argv[2]) : 1000;
  r.jobs = argc > 3 ? std::atoi(argv[3]) : static_cast<int>(std::thread::hardware_concurrency());
  r.seed = 1;
  r.ranges.size = {tivorna::value_range{5, 8}, tivorna::value_range{4, 6},
                   tivorna::value_range{3, 3}};
  r.ranges.walls = tivorna::wall_rule::rt60;
  r.ranges.rt60 = {0.6, 1.0};
  r.ranges.rate = 16000;
  r.ranges.array = {tivorna::array_shape::circular, 4, 0.05, {}};
  const auto start = std::chrono::steady_clock::now();
  const tivorna::pool_outcome outcome = tivorna::write_pool(r);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (outcome.refused) {
    std::fprintf(stderr, "%s\n", tivorna::describe(*outcome.refused).c_str());
    return 2;
  }
  std::printf("%d rooms of 4 microphones (%zu failed) on %d jobs: %.1f s, %.1f rooms a second\n",
              outcome.written, outcome.failed.size(), r.jobs, seconds, outcome.written / seconds);
  return outcome.failed.empty() && !outcome.list_failure ? 0 : 1;
}
