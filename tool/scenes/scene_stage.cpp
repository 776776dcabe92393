#include "scenes/scene_stage.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "core/levels.h"
#include "core/noise.h"
#include "io/large_vector.h"

namespace tivorna {

namespace {

// A drawn noise as it meets the output: the samples added and the frames they cover.
struct placed_noise {
  const sound* source = nullptr;
  std::size_t offset = 0;
  std::size_t start = 0;
  std::size_t count = 0;
};

failure noise_failure(const drawn_noise& n, failure_kind kind, std::string detail = {}) {
  return {kind, file_role::noise, n.path, 0, std::move(detail)};
}

// The one nonzero sample of a response channel, where it has exactly one.
struct single_tap {
  std::size_t at = 0;
  double value = 0;
};
std::optional<single_tap> single_tap_of(const sound& response, int channel) {
  const std::vector<double> h = channel_values(response, channel);
  std::optional<single_tap> tap;
  for (std::size_t i = 0; i < h.size(); ++i) {
    if (h[i] == 0) continue;
    if (tap) return std::nullopt;
    tap = single_tap{i, h[i]};
  }
  return tap;
}

// The full convolution of every channel pair, channel after channel, as doubles (a block
// convolution's floats are exact in them). A response channel of one nonzero sample a at d gives
// a * n[k - d] exactly, each product rounded once, as the exact convolution is: the transform
// would leave residue of some 1e-9 of the values there (so a unit impulse gives the noise itself).
sound convolved_noise(const drawn_noise& n, plan_cache* plans, spectral::thread_team& team) {
  const sound& noise = *n.samples;
  const sound& response = *n.response_samples;
  const auto channels = std::size_t(paired_channels(noise.channels, response.channels));
  const std::size_t length = noise.frames() + response.frames() - 1;
  std::optional<convolved_channels> c;  // the transforms, made where a channel needs them
  std::vector<double> samples(channels * length, 0.0);
  for (std::size_t ch = 0; ch < channels; ++ch) {
    double* out = samples.data() + ch * length;
    const int response_channel = response.channels == 1 ? 0 : int(ch);
    if (const std::optional<single_tap> tap = single_tap_of(response, response_channel)) {
      const std::vector<double> x = channel_values(noise, noise.channels == 1 ? 0 : int(ch));
      for (std::size_t k = 0; k < x.size(); ++k) out[tap->at + k] = tap->value * x[k];
      continue;
    }
    if (!c) c = convolve_every_channel(noise, response, 0, plans, {false, {}, {}, &team});
    std::visit(
        [&](const auto& v) {
          if (!v.empty()) std::copy(v.begin(), v.begin() + std::ptrdiff_t(length), out);
        },
        c->channels[ch]);
  }
  sound s;
  s.channels = static_cast<int>(channels);
  s.rate = noise.rate;
  s.samples = std::move(samples);
  return s;
}

std::string channels_detail(const drawn_noise& n, int noise_channels, std::size_t output) {
  return "the noise '" + n.noise + "' has " + std::to_string(noise_channels) +
         " channels and the output " + std::to_string(output) +
         ": a noise must be mono, or have as many channels";
}

// The first point noise before i with the same noise and response as i (whose convolution it
// shares: the same inputs give the same bits), or i itself.
std::size_t earlier_same_point(const std::vector<drawn_noise>& scene, std::size_t i) {
  if (!is_point(scene[i].kind)) return i;
  for (std::size_t j = 0; j < i; ++j)
    if (is_point(scene[j].kind) && scene[j].samples == scene[i].samples &&
        scene[j].response_samples == scene[i].response_samples)
      return j;
  return i;
}

// The point noises' convolutions, one per drawn point noise (none for the others), or the
// failure of the first that can't be made.
std::variant<std::vector<sound>, failure> point_sources(const std::vector<drawn_noise>& scene,
                                                        plan_cache* plans,
                                                        spectral::thread_team& team) {
  std::vector<sound> sources(scene.size());
  for (std::size_t i = 0; i < scene.size(); ++i) {
    if (const std::size_t j = earlier_same_point(scene, i); j < i) continue;
    const drawn_noise& n = scene[i];
    if (n.samples == nullptr || (is_point(n.kind) && n.response_samples == nullptr))
      throw std::logic_error("a scene's noise '" + n.noise + "' without its samples or response");
    if (!is_point(n.kind) || n.samples->frames() == 0 || n.response_samples->frames() == 0)
      continue;
    const int channels = paired_channels(n.samples->channels, n.response_samples->channels);
    if (channels == 0)
      return noise_failure(n, failure_kind::channel_mismatch,
                           "the noise '" + n.noise + "' has " +
                               std::to_string(n.samples->channels) + " channels and its response " +
                               std::to_string(n.response_samples->channels) +
                               ": one of them must be mono, or both must have as many channels");
    if (n.samples->frames() + n.response_samples->frames() > max_convolution_samples + 1)
      return noise_failure(n, failure_kind::input_too_long);
    sources[i] = convolved_noise(n, plans, team);
  }
  return sources;
}

placed_noise placement(const drawn_noise& n, const sound* source, std::size_t frames,
                       const scene_mix& mix) {
  placed_noise p{source, n.offset, 0, 0};
  const std::size_t length = source->frames();
  if (length == 0) return p;
  if (!is_foreground(n.kind)) {
    p.count = frames;
    return p;
  }
  const std::size_t piece = foreground_piece(length, mix.foreground_max_seconds, mix.rate);
  p.start = n.start;
  p.count = n.start < frames ? std::min(frames - n.start, piece) : 0;
  return p;
}

noise_segment segment_of(const placed_noise& p, std::size_t output_channel) {
  return {p.source, p.source->channels == 1 ? 0 : int(output_channel), p.offset, p.count};
}

double covered_power(const placed_noise& p) {
  if (p.count == 0) return 0;
  return segment_power({p.source, 0, p.offset}, p.count);
}

// The mean square over the window of the sum of gains[i] n_i, the noises added in order.
double sum_power(const std::vector<placed_noise>& placed, const std::vector<double>& gains,
                 std::size_t channels, std::size_t frames) {
  std::vector<double> sum(frames);
  double squares = 0;
  for (std::size_t c = 0; c < channels; ++c) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (std::size_t i = 0; i < placed.size(); ++i)
      if (gains[i] != 0)
        add_segment(segment_of(placed[i], c), gains[i], sum.data() + placed[i].start);
    squares += sum_of_squares(sum.data(), frames);
  }
  return squares / double(channels * frames);
}

std::vector<double> scene_gains(const std::vector<placed_noise>& placed,
                                const std::vector<drawn_noise>& scene, const scene_mix& mix,
                                double speech_power, std::size_t channels, std::size_t frames) {
  std::vector<double> gains(placed.size(), 0.0);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const double noise_power = covered_power(placed[i]);
    gains[i] = mix.of == snr_reference::each ? snr_gain(speech_power, noise_power, scene[i].snr_db)
                                             : snr_gain(1.0, noise_power, scene[i].snr_db);
  }
  if (mix.of == snr_reference::total) {
    const double c =
        snr_gain(speech_power, sum_power(placed, gains, channels, frames), mix.total_snr_db);
    for (double& g : gains) g = c * g;
  }
  return gains;
}

std::size_t full_length(const convolved_channels& y) {
  std::size_t length = 0;
  for (const convolution& c : y.channels)
    length = std::max(length, std::visit([](const auto& v) { return v.size(); }, c));
  return length;
}

// Room for a part's channel: huge pages where the system has them, for the page faults of
// fresh memory cost more than the passes over it.
std::vector<double> part_channel(std::size_t frames) {
  std::vector<double> values;
  reserve_large(values, frames);
  return values;
}

}  // namespace

convolved_channels window_copy(const convolved_channels& y) {
  convolved_channels copy;
  copy.frames = y.frames;
  for (const convolution& c : y.channels)
    copy.channels.push_back(std::visit(
        [&](const auto& v) -> convolution {
          if (v.empty()) return std::vector<double>();
          const auto first = v.begin() + std::ptrdiff_t(y.window_start);
          std::vector<double> values = part_channel(y.frames);
          values.assign(first, first + std::ptrdiff_t(y.frames));
          return values;
        },
        c));
  return copy;
}

namespace {

void add_placed(convolved_channels& y, const std::vector<placed_noise>& placed,
                const std::vector<double>& gains) {
  if (std::all_of(gains.begin(), gains.end(), [](double g) { return g == 0; })) return;
  // A channel whose convolution is exactly zero gets the noises all the same.
  const std::size_t length = full_length(y);
  for (std::size_t c = 0; c < y.channels.size(); ++c)
    if (is_silent(y.channels[c])) y.channels[c] = std::vector<double>(length, 0.0);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (gains[i] == 0) continue;
    for (std::size_t c = 0; c < y.channels.size(); ++c)
      std::visit(
          [&](auto& v) {
            add_segment(segment_of(placed[i], c), gains[i],
                        v.data() + y.window_start + placed[i].start);
          },
          y.channels[c]);
  }
}

}  // namespace

std::optional<snr_reference> snr_reference_named(std::string_view word) {
  if (word == "each") return snr_reference::each;
  if (word == "total") return snr_reference::total;
  return std::nullopt;
}

std::optional<failure> add_scene(convolved_channels& y, std::vector<drawn_noise>& scene,
                                 const scene_mix& mix, plan_cache* plans,
                                 spectral::thread_team& team, scene_parts* parts) {
  std::variant<std::vector<sound>, failure> points = point_sources(scene, plans, team);
  if (auto* f = std::get_if<failure>(&points)) return std::move(*f);
  const std::vector<sound>& convolved = std::get<std::vector<sound>>(points);
  const std::size_t channels = y.channels.size();
  std::vector<placed_noise> placed;
  for (std::size_t i = 0; i < scene.size(); ++i) {
    const sound* source =
        is_point(scene[i].kind) ? &convolved[earlier_same_point(scene, i)] : scene[i].samples;
    if (source->frames() > 0 && source->channels != 1 && std::size_t(source->channels) != channels)
      return noise_failure(scene[i], failure_kind::channel_mismatch,
                           channels_detail(scene[i], source->channels, channels));
    placed.push_back(placement(scene[i], source, y.frames, mix));
  }
  const std::vector<double> gains =
      scene_gains(placed, scene, mix, window_power(y), channels, y.frames);
  for (std::size_t i = 0; i < scene.size(); ++i) {
    if (!(gains[i] <= largest_noise_gain))
      return noise_failure(scene[i], failure_kind::noise_unreachable);
    scene[i].gain = gains[i];
  }
  if (parts != nullptr) {
    parts->reverberant = window_copy(y);
    parts->noise.frames = y.frames;
    for (std::size_t c = 0; c < channels; ++c) {
      std::vector<double> zeros = part_channel(y.frames);
      zeros.assign(y.frames, 0.0);
      parts->noise.channels.push_back(std::move(zeros));
    }
    add_placed(parts->noise, placed, gains);
  }
  add_placed(y, placed, gains);
  return std::nullopt;
}

}  // namespace tivorna
