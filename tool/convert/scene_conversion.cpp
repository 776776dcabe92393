/*
 * Prepares the noises of one conversion and writes the samples its stage produces. prepare draws
 * the scene, and draw_scene calls back into noise and point_response for the sounds, which this
 * object owns in its maps and vector. Those callbacks can only answer with a null sound, so the
 * first failure is left in failed_, stops further reading and is returned by prepare. A successful
 * prepare leaves stage_ filled, and write and write_parts need that, as they take their samples
 * from it. The free functions refuse impossible requests beforehand and tell whether a conversion
 * needs this stage at all.
 */
#include "convert/scene_conversion.h"

#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>
#include <variant>

#include "convert/convert_opened.h"
#include "convert/response_choice.h"
#include "io/audio_file.h"
#include "io/raw_samples.h"
#include "io/same_file.h"
#include "io/wide_samples.h"
#include "scenes/noise_report.h"

namespace tivorna {

namespace {

db_range range_of(const snr_choice& snr) { return {snr.low, snr.high}; }

// The file read as a noise of the conversion: failures name the noise's role and path.
std::variant<sound, failure> read_noise(const std::string& path, std::vector<notice>& warnings) {
  std::variant<sound, failure> read = read_response(path, warnings);
  if (auto* f = std::get_if<failure>(&read)) f->role = file_role::noise;
  return read;
}

}  // namespace

std::optional<std::string> refused_scene(const file_request& request) {
  const std::string& noise_report = request.recipe.noise_report;
  // A noise report written over one of these files would destroy it, so each path that is set is
  // compared with it by names_same_file. Empty paths are options not given and are skipped.
  if (!noise_report.empty())
    for (const std::string* path :
         {&request.speech, &request.response, &request.output, &request.recipe.early,
          &request.recipe.report, &request.recipe.noises, &request.recipe.reverberant,
          &request.recipe.noise_out})
      if (!path->empty() && names_same_file(noise_report, *path))
        return "the noise report '" + noise_report + "' is one of the conversion's files";
  // The kinds are known only once the list is loaded, so without sources there is nothing to
  // refuse here.
  if (request.recipe.noises.empty() || request.sources == nullptr || !request.sources->noises)
    return std::nullopt;
  bool points = false;
  for (const listed_noise& n : request.sources->noises->noises) points = points || is_point(n.kind);
  // One point noise is enough to refuse a plain path such as room.wav. A drawn field is tested
  // through response_field, because response may hold the drawn path by the time the scene is
  // made.
  if (points && !drawn_room(request.response_field) && !is_simulated_response(request.response))
    return "the noises of '" + request.recipe.noises +
           "' include point kinds, which go through another response of the speech's room: "
           "draw the response from --rooms (@ or @NAME) or simulate the room (sim:)";
  return std::nullopt;
}

std::optional<std::string> refused_format(const file_request& request) {
  const sample_format format = request.recipe.format;
  // 16-bit files are refused, where they are, as they always were.
  if (format == sample_format::s16) return std::nullopt;
  // The output is tested by the kind held in the request, the early target by the kind found for
  // its role. The first that can't hold the format gives the words.
  if (!holds_format(request.output_kind, format))
    return "the output '" + request.output + "' can't hold " +
           std::string(sample_format_word(format)) + " samples: write a .wav or raw file";
  if (!request.recipe.early.empty() && !holds_format(kind_of(request, file_role::early), format))
    return "the early target '" + request.recipe.early + "' can't hold " +
           std::string(sample_format_word(format)) + " samples: write a .wav or raw file";
  return std::nullopt;
}

bool wants_parts(const conversion_recipe& recipe) {
  return !recipe.reverberant.empty() || !recipe.noise_out.empty();
}

bool needs_scene(const conversion_recipe& recipe) {
  return !recipe.noises.empty() || recipe.format != sample_format::s16 || wants_parts(recipe);
}

namespace {

// Zeros in the sample type of the format, 24-bit samples being held in 32-bit integers. count
// covers all channels: 2 channels of 100 frames need 200.
written_samples silence_of(sample_format format, std::size_t count) {
  switch (format) {
    case sample_format::s24:
      return std::vector<std::int32_t>(count);
    case sample_format::f32:
      return std::vector<float>(count);
    case sample_format::s16:
      break;
  }
  return std::vector<std::int16_t>(count);
}

// The samples into file as its kind says; the words of a failed write, empty where it was written.
std::string written_words(std::FILE* file, container kind, int rate, int channels,
                          std::size_t frames, const written_samples& samples) {
  std::string words;
  // Cleared so that an errno left by an earlier call is not reported as the cause of a failed raw
  // write.
  errno = 0;
  if (const auto* s16 = std::get_if<std::vector<std::int16_t>>(&samples)) {
    const io_status written = is_audio(kind)
                                  ? write_audio(file, kind, rate, channels, frames, s16->data())
                                  : write_samples(file, s16->data(), s16->size());
    // A status that holds a value means failure. The caller takes empty words as success, so an
    // error number of 0 is replaced by EIO to give words in any case.
    if (written)
      words = !written->detail.empty() ? written->detail
                                       : std::strerror(written->error != 0 ? written->error : EIO);
  } else if (const auto* s24 = std::get_if<std::vector<std::int32_t>>(&samples)) {
    // The wide audio writers return their own words, while the raw ones return only false and
    // leave the cause in errno.
    if (is_audio(kind))
      words = write_audio_s24(file, kind, rate, channels, frames, s24->data());
    else if (!write_raw_s24(file, channels, frames, s24->data()))
      words = std::strerror(errno != 0 ? errno : EIO);
  } else if (const auto* f32 = std::get_if<std::vector<float>>(&samples)) {
    if (is_audio(kind))
      words = write_audio_f32(file, kind, rate, channels, frames, f32->data());
    else if (!write_raw_f32(file, channels, frames, f32->data()))
      words = std::strerror(errno != 0 ? errno : EIO);
  }
  return words;
}

}  // namespace

std::optional<failure> scene_conversion::write(std::FILE* file, file_role role, int rate,
                                               int channels, std::size_t frames) const {
  // An empty optional means the stage has no samples for this role, and silence of the same shape
  // is written instead. Any role other than early gets the output's samples.
  const std::optional<written_samples>& kept =
      role == file_role::early ? stage_->early() : stage_->output();
  const auto count = static_cast<std::size_t>(channels) * frames;
  // The conditional yields a temporary, whose life this reference extends to the end of the
  // function.
  const written_samples& samples = kept ? *kept : silence_of(request_.recipe.format, count);
  const std::string words =
      written_words(file, kind_of(request_, role), rate, channels, frames, samples);
  if (words.empty()) return std::nullopt;
  return failure{failure_kind::output_unwritten, role, path_of(request_, role), 0, words};
}

// ---- the parts written apart (--reverberant, --noise-out) ----
std::optional<failure> scene_conversion::write_parts(std::FILE* reverberant, std::FILE* noise_out,
                                                     int rate, int channels,
                                                     std::size_t frames) const {
  const std::optional<written_parts>& parts = stage_->parts();
  // A named local, because the table below holds pointers to it for whichever parts the stage did
  // not make.
  const written_samples silence =
      silence_of(request_.recipe.format, static_cast<std::size_t>(channels) * frames);
  const std::tuple<std::FILE*, const std::string*, const written_samples*> written[] = {
      {reverberant, &request_.recipe.reverberant, parts ? &parts->reverberant : &silence},
      {noise_out, &request_.recipe.noise_out, parts ? &parts->noise : &silence}};
  for (const auto& [file, path, samples] : written) {
    // A null file is a part that was not asked for.
    if (file == nullptr) continue;
    const std::string words =
        written_words(file, container_of(*path), rate, channels, frames, *samples);
    // The first failed part ends the loop. Both parts report the output's role, so the path is
    // what tells them apart.
    if (!words.empty())
      return failure{failure_kind::output_unwritten, file_role::output, *path, 0, words};
  }
  return std::nullopt;
}
// ---- end of the parts ----

const sound* scene_conversion::noise(std::size_t listed, std::vector<notice>& warnings) {
  // Each listed noise is read once, however often the scene draws it. The sound sits behind a
  // unique_ptr in a map, so pointers already handed out stay valid as others are added.
  auto& kept = noises_[listed];
  if (kept != nullptr || failed_) return kept.get();
  const listed_noise& entry = request_.sources->noises->noises[listed];
  std::variant<sound, failure> read = read_noise(entry.path, warnings);
  std::optional<failure> f;
  if (auto* failed = std::get_if<failure>(&read)) f = std::move(*failed);
  if (!f) f = to_speech_rate(request_, file_role::noise, std::get<sound>(read), rate_, rate_);
  if (f) {
    // The path is set here for both kinds of failure, so that the message names the listed file
    // whether reading it or changing its rate failed.
    f->path = entry.path;
    failed_ = std::move(f);
    return nullptr;
  }
  kept = std::make_unique<sound>(std::move(std::get<sound>(read)));
  return kept.get();
}

// ---- point noises in a simulated room ----
drawn_response scene_conversion::simulated_point_response() {
  if (failed_) return {};
  // The source comes from the room's generator, not the scene's. Each call moves it on, so the
  // order of the calls decides which source a point noise gets.
  std::variant<simulated_point, failure> made =
      simulate_point(*simulated_, *room_draws_, room_threads_, request_.output);
  if (auto* f = std::get_if<failure>(&made)) {
    failed_ = std::move(*f);
    return {};
  }
  simulated_point& point = std::get<simulated_point>(made);
  // Held by pointer, so that growth of the vector does not move a sound the scene already refers
  // to.
  point_sounds_.push_back(std::make_unique<sound>(std::move(point.response)));
  return {simulated_point_name(point.source), point_sounds_.back().get()};
}
// ---- end of the point noises in a simulated room ----

drawn_response scene_conversion::point_response(seeded_draws& draws,
                                                std::vector<notice>& warnings) {
  if (simulated_ != nullptr) return simulated_point_response();
  // Repeats the speech's own draw to learn its room, which for "@" is not in the field. The point
  // noise then draws from that room by name, with the scene's generator.
  const chosen_response speech_room = chosen_response_of(
      request_.response_field, request_.sources.get(), request_.recipe, request_.output);
  const std::string path = draw_response(*request_.sources->rooms, speech_room.room, draws).path;
  // Keyed by path, so point noises that draw the same file share one sound.
  auto& kept = responses_[path];
  if (kept == nullptr && !failed_) {
    std::variant<sound, failure> read = read_response(path, warnings);
    std::optional<failure> f;
    if (auto* failed = std::get_if<failure>(&read)) f = std::move(*failed);
    if (!f) f = to_speech_rate(request_, file_role::response, std::get<sound>(read), rate_, rate_);
    if (f) {
      f->path = path;
      failed_ = std::move(f);
    } else {
      kept = std::make_unique<sound>(std::move(std::get<sound>(read)));
    }
  }
  return {path, kept.get()};
}

std::optional<failure> scene_conversion::prepare(std::size_t output_frames,
                                                 std::vector<notice>& warnings) {
  const conversion_recipe& recipe = request_.recipe;
  const scene_outputs outputs{recipe.format, wants_parts(recipe)};
  // Without noises the stage is still needed for wider samples or separate parts, so it gets an
  // empty scene and a default mix.
  if (recipe.noises.empty()) {
    stage_.emplace(scene_, scene_mix{}, outputs);
    return std::nullopt;
  }
  const snr_choice snr = recipe.snr.value_or(snr_choice{});
  // The first draw of the conversion is the total ratio that --snr-of total brings the sum to.
  seeded_draws first(recipe.seed, request_.output);
  // This generator starts afresh from the same seed and output, so it gives the very value that
  // draws_after_noise skips. The scene's own draws are not moved by it.
  const double drawn_total = first.uniform(snr.low, snr.high);
  const std::string& field =
      request_.response_field.empty() ? request_.response : request_.response_field;
  // The scene goes on where the response's draw stopped. For a plain path that is straight after
  // the noise draws.
  seeded_draws draws =
      chosen_response_of(field, request_.sources.get(), recipe, request_.output).later;

  scene_recipe scene;
  scene.count = recipe.count;
  scene.background_snr = range_of(snr);
  // Foreground noises take the background's range where they have none of their own.
  scene.foreground_snr = range_of(recipe.foreground_snr.value_or(snr));
  scene.foreground_max_seconds = recipe.foreground_max;
  scene_sources sources;
  sources.list = &*request_.sources->noises;
  // The callbacks hold this and warnings by reference, which is enough because sources is local to
  // this call.
  sources.noise = [this, &warnings](std::size_t listed) { return noise(listed, warnings); };
  sources.response = [this, &warnings](seeded_draws& d) { return point_response(d, warnings); };
  scene_ = draw_scene(draws, scene, sources, output_frames, rate_);
  // Checked before the stage is built, since after a failure the scene may hold null sounds.
  if (failed_) return failed_;

  scene_mix mix;
  mix.of = recipe.snr_of;
  // A fixed ratio is used as given: 10 to 10 yields exactly 10, while 5 to 15 yields the value
  // drawn above.
  mix.total_snr_db = snr.low == snr.high ? snr.low : drawn_total;
  mix.foreground_max_seconds = recipe.foreground_max;
  mix.rate = rate_;
  stage_.emplace(scene_, mix, outputs);
  return std::nullopt;
}

std::string scene_conversion::report_rows() const {
  // scene_ is filled by prepare, and stays empty where the recipe names no noises.
  return noise_report_lines(request_.output, scene_);
}

}  // namespace tivorna
