// The cost of a scene's stages against the conversion they extend, in the same process and in
// paired rounds (each round runs every variant once, in turn), as ratios of medians: reading
// and writing files are left out, so the ratios are those of the conversion's own work.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "core/reverberate.h"
#include "scenes/scene_window_stage.h"

namespace {

using tivorna::sound;

// Uniform noise, repeatable for a given seed, with an optional decay that reaches about exp(-6) at
// the end. The time constant frames / 6 is an integer division (8000 gives 1333), so a decaying
// sound needs at least 6 frames. The amplitude must fit in 16 bits.
sound random_sound(std::size_t frames, unsigned seed, int amplitude, bool decaying = false) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  std::vector<std::int16_t> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double decay = decaying ? std::exp(-double(i) / double(frames / 6)) : 1.0;
    samples[i] = std::int16_t(double(value(engine)) * decay);
  }
  sound s;
  s.rate = 16000;
  s.samples = std::move(samples);
  return s;
}

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sorts a copy; the list must hold at least one time, and an even count yields the upper middle
// value.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  const sound speech = random_sound(8 * 16000, 1, 20000);
  const sound response = random_sound(8000, 2, 20000, true);
  const sound other_response = random_sound(8000, 3, 20000, true);
  const sound hum = random_sound(8 * 16000, 4, 8000);
  const sound fan = random_sound(8 * 16000, 5, 8000);
  // Every variant is handed this same cache, so the choice of cache does not set them apart.
  tivorna::plan_cache plans(std::size_t{1} << 28);

  const auto background = [&](const sound* n, std::size_t offset) {
    tivorna::drawn_noise d;
    d.samples = n;
    d.snr_db = 5;
    d.offset = offset;
    return d;
  };
  // Starts from the background noise, so the level and offset match, and adds a response of its
  // own.
  const auto point = [&](const sound* n, std::size_t offset) {
    tivorna::drawn_noise d = background(n, offset);
    d.kind = tivorna::noise_kind::point_background;
    d.response_samples = &other_response;
    return d;
  };
  // The returned callable outlives this call, so it copies `scene` and `parts`, which are
  // parameters here, and refers to main's sounds and cache. It builds a new stage on each run, so
  // the stage's construction is part of the time.
  const auto with_scene = [&](std::vector<tivorna::drawn_noise> scene, bool parts) {
    return [&, scene, parts]() mutable {
      tivorna::scene_window_stage stage(scene, {tivorna::snr_reference::each, 0, 2, 16000},
                                        {tivorna::sample_format::s16, parts}, &plans);
      tivorna::augmentation extras;
      extras.stage = &stage;
      tivorna::reverberate(speech, response, {}, &plans, extras);
    };
  };
  struct variant {
    const char* name;
    std::function<void()> run;
  };
  // The first two entries are the denominators of the printed ratios and must keep their places.
  const std::vector<variant> variants{
      {"plain line", [&] { tivorna::reverberate(speech, response, {}, &plans); }},
      {"one --noise",
       [&] {
         tivorna::augmentation extras;
         // The same noise, level and start as background(&hum, 1000), which keeps this row
         // comparable with the scene rows.
         extras.noise = &hum;
         extras.snr_db = 5;
         extras.noise_start = 1000;
         tivorna::reverberate(speech, response, {}, &plans, extras);
       }},
      {"two background", with_scene({background(&hum, 1000), background(&fan, 77)}, false)},
      {"two point", with_scene({point(&hum, 1000), point(&fan, 77)}, false)},
      {"one background + parts", with_scene({background(&hum, 1000)}, true)},
  };
  std::vector<std::vector<double>> times(variants.size());
  // Every other round runs the variants in the opposite order, so that none always follows the
  // same one.
  for (int r = 0; r < rounds; ++r)
    for (std::size_t i = 0; i < variants.size(); ++i) {
      // With five variants, even rounds run 0 to 4 and odd rounds 4 to 0. Times are filed under
      // the variant's index, not its turn.
      const std::size_t v = r % 2 == 0 ? i : variants.size() - 1 - i;
      times[v].push_back(seconds_of(variants[v].run));
    }
  // Medians are taken first and divided afterwards, so the plain line shows 1.000 in its own
  // column, as does the single noise in the other.
  const double plain = median(times[0]);
  const double one = median(times[1]);
  std::printf("%-24s %10s %10s %10s\n", "variant", "median s", "/ plain", "/ --noise");
  for (std::size_t v = 0; v < variants.size(); ++v) {
    const double t = median(times[v]);
    std::printf("%-24s %10.5f %10.3f %10.3f\n", variants[v].name, t, t / plain, t / one);
  }
  return 0;
}
