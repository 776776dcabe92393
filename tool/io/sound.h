// A recording as the conversion takes it: one or more channels of samples at one rate.
#ifndef TIVORNA_IO_SOUND_H
#define TIVORNA_IO_SOUND_H

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace tivorna {

// Samples are held channel after channel (every channel's frames in a row), in units of one
// step of a 16-bit sample. A 16-bit source stays 16-bit, 2 bytes a sample, so that long
// recordings fit; a wider or floating-point one is held as doubles, scaled by a power of two
// (exactly) into the same units: 24-bit samples divided by 256, float samples times 32768.
struct sound {
  int channels = 1;
  int rate = 0;  // frames a second; 0 where the source has none (a raw file)
  std::variant<std::vector<std::int16_t>, std::vector<double>> samples;

  std::size_t sample_count() const {
    return std::visit([](const auto& s) { return s.size(); }, samples);
  }
  std::size_t frames() const {
    return channels > 0 ? sample_count() / static_cast<std::size_t>(channels) : 0;
  }
};

// One channel's samples as doubles, into out[0 .. frames - 1] or a new array.
void copy_channel(const sound& s, int channel, double* out);
std::vector<double> channel_values(const sound& s, int channel);

// True when every sample of the channel is zero.
bool channel_is_silent(const sound& s, int channel);

}  // namespace tivorna

#endif
