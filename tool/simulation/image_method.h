// Shoebox rooms by the image method: each microphone's response as the sum, over the images of
// the source in the walls, of a windowed-sinc delay at the image's distance scaled by its gain.
#ifndef TIVORNA_SIMULATION_IMAGE_METHOD_H
#define TIVORNA_SIMULATION_IMAGE_METHOD_H

#include <array>
#include <cstdint>
#include <vector>

namespace tivorna {

using point3 = std::array<double, 3>;

// One reflection factor a wall, in the order x = 0, x = Lx, y = 0, y = Ly, z = 0, z = Lz.
using wall_reflections = std::array<double, 6>;

// Everything one simulation takes, checked (see simulation/room_draw.h): sides > 0, every β in
// [0, 1], source and microphones inside the room and apart, a rate of at least
// lowest_simulation_rate, a length of 1 or more samples. A broken precondition throws
// std::invalid_argument.
struct room_setup {
  point3 size{};  // metres
  wall_reflections beta{};
  double sound_speed = 343.0;  // metres a second
  point3 source{};
  std::vector<point3> mics;
  int rate = 0;
  std::int64_t length = 0;  // samples a channel
  int max_order = -1;       // the most reflections an image may have; -1: no limit
  bool high_pass = true;
};

// Below this rate the delay filter has no taps (2 · round(0.004 · rate) = 0).
inline constexpr int lowest_simulation_rate = 125;

// The delay filter's length: Tw = 2 · round(0.004 · rate) taps.
int delay_taps(int rate);

// A name for the arithmetic below; it changes whenever a bit of a response may.
inline constexpr const char* simulation_method = "image-tabled-window-sinc-1";

struct shoebox_response {
  int channels = 0;
  int rate = 0;
  std::int64_t length = 0;
  std::vector<double> samples;       // channel after channel, length each; 1 is 1 pascal per
                                     // unit source, as the gains 1 / (4π · distance) give it
  std::vector<std::int64_t> images;  // the images kept, for each microphone
};

// Every microphone's response. Output samples are shared among threads (1 to 256), each sample
// the sum of its images' contributions in one order that does not depend on the threads, so the
// bytes are the same at every count.
shoebox_response simulate_room(const room_setup& setup, int threads = 1);

// The 100 Hz high-pass, run over the response in order: W = 2π · 100 / rate, R1 = e^−W,
// B1 = 2 R1 cos W, B2 = −R1², A1 = −(1 + R1); y0 = B1 y1 + B2 y2 + x, out = y0 + A1 y1 + R1 y2.
void apply_high_pass(double* samples, std::int64_t count, int rate);

}  // namespace tivorna

#endif
