/*
 * Draws the noises of one output from a seeded generator, and reads the count and piece-length
 * settings that steer it. draw_scene runs the helpers in a fixed order, and the generator is the
 * state they share: a draw added, dropped or moved changes what the later ones give for the same
 * seed. The gain is left at 0 for the mixing stage.
 */
#include "scenes/scene_draws.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tivorna {

namespace {

std::optional<int> whole_count(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > most_scene_noises)
    return std::nullopt;
  return value;
}

// The + 1 makes high reachable: for 2:5 the span is 4, below gives 0 to 3, and the count is 2 to
// 5.
int drawn_count(seeded_draws& draws, const noise_count& count) {
  const auto span = static_cast<std::uint64_t>(count.high - count.low) + 1;
  return count.low + static_cast<int>(draws.below(span));
}

std::vector<double> weights_of(const noise_list& list) {
  std::vector<double> weights;
  weights.reserve(list.noises.size());
  for (const listed_noise& n : list.noises) weights.push_back(n.weight);
  return weights;
}

std::size_t drawn_offset(seeded_draws& draws, noise_kind kind, std::size_t frames,
                         const scene_recipe& recipe, int rate) {
  if (frames == 0) return 0;
  if (!is_foreground(kind)) return static_cast<std::size_t>(draws.below(frames));
  const std::size_t piece = foreground_piece(frames, recipe.foreground_max_seconds, rate);
  // With 10 frames and a piece of 4 this draws 0 to 6, and a piece from 6 ends exactly at the
  // noise's end.
  return static_cast<std::size_t>(draws.below(frames - piece + 1));
}

}  // namespace

std::optional<noise_count> noise_count_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const std::optional<int> n = whole_count(text);
    if (!n) return std::nullopt;
    return noise_count{*n, *n};
  }
  const std::optional<int> low = whole_count(text.substr(0, colon));
  // A second colon stays in this half, so "1:2:3" is refused for the text left after the 2; an
  // empty half is refused as well.
  const std::optional<int> high = whole_count(text.substr(colon + 1));
  if (!low || !high || *low > *high) return std::nullopt;
  return noise_count{*low, *high};
}

std::optional<double> foreground_max_of(std::string_view text) { return positive_number(text); }

std::size_t foreground_piece(std::size_t frames, double max_seconds, int rate) {
  const double samples = std::round(max_seconds * double(rate));
  if (!(samples > 0)) return 0;
  // Compared as doubles before the cast, since converting a double too large for size_t is
  // undefined. At 16000 Hz, 2 seconds make 32000 samples, so a noise of 20000 frames is used
  // whole.
  if (samples >= double(frames)) return frames;
  return static_cast<std::size_t>(samples);
}

std::size_t weighted_index(seeded_draws& draws, const std::vector<double>& weights) {
  double sum = 0;
  for (const double w : weights) sum += w;
  const double x = draws.uniform(0, sum);
  double running = 0;
  // Weights 1, 2, 1 sum to 4; x = 2.5 is not below 1 but is below 3, so index 1 is picked.
  for (std::size_t i = 0; i < weights.size(); ++i) {
    running += weights[i];
    if (x < running) return i;
  }
  return weights.size() - 1;
}

std::vector<drawn_noise> draw_scene(seeded_draws& draws, const scene_recipe& recipe,
                                    const scene_sources& sources, std::size_t output_frames,
                                    int rate) {
  const int count = drawn_count(draws, recipe.count);
  const std::vector<double> weights = weights_of(*sources.list);
  std::vector<drawn_noise> scene;
  scene.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    drawn_noise n;
    n.index = i;
    n.listed = weighted_index(draws, weights);
    const listed_noise& listed = sources.list->noises[n.listed];
    n.noise = listed.name;
    n.path = listed.path;
    n.kind = listed.kind;
    n.samples = sources.noise(n.listed);
    const db_range& range = is_foreground(n.kind) ? recipe.foreground_snr : recipe.background_snr;
    const double snr = draws.uniform(range.low, range.high);
    n.snr_db = range.low == range.high ? range.low : snr;
    const std::size_t frames = n.samples != nullptr ? n.samples->frames() : 0;
    n.offset = drawn_offset(draws, n.kind, frames, recipe, rate);
    // The start ignores the piece's length, so a late one is cut short when placed: from frame
    // 47000 of 48000, at most 1000 frames are heard.
    if (is_foreground(n.kind) && output_frames > 0)
      n.start = static_cast<std::size_t>(draws.below(output_frames));
    if (is_point(n.kind)) {
      drawn_response r = sources.response(draws);
      n.response = std::move(r.name);
      n.response_samples = r.samples;
    }
    scene.push_back(std::move(n));
  }
  return scene;
}

}  // namespace tivorna
