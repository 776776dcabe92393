#include "core/noise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>
#include <vector>

#include "core/levels.h"

namespace tivorna {

namespace {

constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325u;
constexpr std::uint64_t fnv_prime = 0x100000001b3u;

std::uint64_t fnv1a_byte(std::uint64_t hash, unsigned char byte) {
  return (hash ^ byte) * fnv_prime;
}

}  // namespace

std::uint64_t draws_state(std::uint64_t seed, std::string_view output_path) {
  std::uint64_t hash = fnv_offset_basis;
  for (int byte = 0; byte < 8; ++byte)
    hash = fnv1a_byte(hash, static_cast<unsigned char>(seed >> (8 * byte)));
  for (const char c : output_path) hash = fnv1a_byte(hash, static_cast<unsigned char>(c));
  return hash;
}

std::uint64_t seeded_draws::next() {
  state_ += 0x9e3779b97f4a7c15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

double seeded_draws::uniform(double low, double high) {
  const double u = static_cast<double>(next() >> 11) * 0x1p-53;
  const double width = high - low;
  // The sum may round past high when low is far below it in magnitude.
  if (std::isfinite(width)) return std::min(low + width * u, high);
  // A range wider than the doubles hold (-1e308 .. 1e308) goes by halves of its width, which
  // are finite: low + d·u stays at or below the midpoint, and adding d·u again reaches high at
  // most.
  const double half_width_part = (high * 0.5 - low * 0.5) * u;
  return std::min((low + half_width_part) + half_width_part, high);
}

std::uint64_t seeded_draws::below(std::uint64_t count) {
  // 2^64 mod count, in 64-bit arithmetic: (2^64 - count) mod count.
  const std::uint64_t rejected = (0 - count) % count;
  std::uint64_t x = next();
  while (x < rejected) x = next();
  return x % count;
}

double snr_gain(double speech_power, double noise_power, double snr_db) {
  if (speech_power == 0 || noise_power == 0) return 0;
  return std::sqrt(speech_power / (noise_power * std::pow(10.0, snr_db / 10.0)));
}

namespace {

// Calls visit(first, count) for each run of consecutive noise samples the segment covers:
// the noise from start to its end, then from its beginning, as often as the segment needs.
template <class Visit>
void for_each_run(const noise_segment& segment, Visit visit) {
  std::visit(
      [&](const auto& samples) {
        const std::size_t frames = segment.noise->frames();
        const auto* channel = samples.data() + static_cast<std::size_t>(segment.channel) * frames;
        std::size_t done = 0;
        std::size_t at = segment.start;
        while (done < segment.count) {
          const std::size_t run = std::min(frames - at, segment.count - done);
          visit(channel + at, done, run);
          done += run;
          at = 0;
        }
      },
      segment.noise->samples);
}

template <class T>
void add_runs(const noise_segment& segment, double gain, T* values) {
  for_each_run(segment, [&](const auto* noise, std::size_t done, std::size_t run) {
    T* out = values + done;
    for (std::size_t i = 0; i < run; ++i) out[i] = T(double(out[i]) + gain * double(noise[i]));
  });
}

}  // namespace

std::size_t noise_start(double offset_seconds, int rate, std::size_t noise_frames) {
  const double samples = std::round(offset_seconds * double(rate));
  double start = std::fmod(samples, double(noise_frames));
  // Whole numbers below 2^53: the sum is exact.
  if (start < 0) start += double(noise_frames);
  return static_cast<std::size_t>(start);
}

bool noise_offset_countable(double offset_seconds, int rate) {
  return std::isfinite(std::round(offset_seconds * double(rate)));
}

double segment_sum_of_squares(const noise_segment& segment) {
  double sum = 0;
  for_each_run(segment, [&](const auto* noise, std::size_t, std::size_t run) {
    for (std::size_t i = 0; i < run; ++i) sum += double(noise[i]) * double(noise[i]);
  });
  return sum;
}

void add_segment(const noise_segment& segment, double gain, double* values) {
  add_runs(segment, gain, values);
}

void add_segment(const noise_segment& segment, double gain, float* values) {
  add_runs(segment, gain, values);
}

namespace {

std::size_t full_length(const convolved_channels& y) {
  std::size_t length = 0;
  for (const convolution& c : y.channels)
    length = std::max(length, std::visit([](const auto& v) { return v.size(); }, c));
  return length;
}

noise_segment segment_of(const noise_mix& mix, int output_channel, std::size_t frames) {
  return {mix.noise, mix.noise->channels == 1 ? 0 : output_channel, mix.start, frames};
}

// An upper bound of every mixed value's magnitude, short of the roundings (some 2^-52 of it,
// far inside largest_mix's margin to a float's largest).
bool mix_fits(const convolved_channels& y, const noise_mix& mix, double gain) {
  if (!(gain <= largest_noise_gain)) return false;
  return common_peak(y) + gain * noise_peak(*mix.noise) <= largest_mix;
}

}  // namespace

double noise_peak(const sound& noise) {
  return std::visit(
      [](const auto& samples) {
        double peak = 0;
        for (const auto v : samples) peak = std::max(peak, std::fabs(double(v)));
        return peak;
      },
      noise.samples);
}

double segment_power(const noise_mix& mix, std::size_t frames) {
  double sum = 0;
  for (int c = 0; c < mix.noise->channels; ++c)
    sum += segment_sum_of_squares(segment_of(mix, c, frames));
  return sum / double(std::size_t(mix.noise->channels) * frames);
}

double add_noise(convolved_channels& y, const noise_mix& mix) {
  const double gain = snr_gain(window_power(y), segment_power(mix, y.frames), mix.snr_db);
  if (gain == 0) return gain;
  if (!mix_fits(y, mix, gain)) return std::numeric_limits<double>::infinity();
  // A channel whose convolution is exactly zero gets the noise all the same.
  const std::size_t length = full_length(y);
  for (std::size_t c = 0; c < y.channels.size(); ++c) {
    if (is_silent(y.channels[c])) y.channels[c] = std::vector<double>(length, 0.0);
    std::visit(
        [&](auto& v) {
          add_segment(segment_of(mix, int(c), y.frames), gain, v.data() + y.window_start);
        },
        y.channels[c]);
  }
  return gain;
}

}  // namespace tivorna
