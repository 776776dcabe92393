#include "core/resample.h"

#include <soxr.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tivorna {

namespace {

// With an output buffer of exactly the expected count, soxr_oneshot was seen to return fewer
// samples; it is given this many more.
constexpr std::size_t output_slack = 64;

const char* resample_channel(const double* in, std::size_t in_count, int from_rate, int to_rate,
                             double* out, std::size_t out_count) {
  std::vector<double> buffer(out_count + output_slack, 0.0);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  const soxr_quality_spec_t quality =
      soxr_quality_spec(SOXR_VHQ | SOXR_LINEAR_PHASE, SOXR_DOUBLE_PRECISION);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t done = 0;
  const soxr_error_t error =
      soxr_oneshot(double(from_rate), double(to_rate), 1, in, in_count, nullptr, buffer.data(),
                   buffer.size(), &done, &io, &quality, &runtime);
  if (error != nullptr) return error;
  std::copy_n(buffer.begin(), std::min(done, out_count), out);
  std::fill(out + std::min(done, out_count), out + out_count, 0.0);
  return nullptr;
}

}  // namespace

std::size_t resampled_frames(std::size_t frames, int from_rate, int to_rate) {
  // frames = q * from + r: the whole part q * to, then r * to / from rounded, in 64 bits as
  // r, from and to are below 2^31.
  const auto from = std::uint64_t(from_rate);
  const auto to = std::uint64_t(to_rate);
  const std::uint64_t q = frames / from;
  const std::uint64_t r = frames % from;
  return static_cast<std::size_t>(q * to + (2 * r * to + from) / (2 * from));
}

std::variant<sound, std::string> resample(const sound& s, int to_rate) {
  const std::size_t in_frames = s.frames();
  const std::size_t out_frames = resampled_frames(in_frames, s.rate, to_rate);
  sound out;
  out.channels = s.channels;
  out.rate = to_rate;
  std::vector<double> samples(out_frames * static_cast<std::size_t>(s.channels));
  for (int c = 0; c < s.channels; ++c) {
    const std::vector<double> in = channel_values(s, c);
    if (const char* error =
            resample_channel(in.data(), in_frames, s.rate, to_rate,
                             samples.data() + std::size_t(c) * out_frames, out_frames))
      return std::string(error);
  }
  out.samples = std::move(samples);
  return out;
}

}  // namespace tivorna
