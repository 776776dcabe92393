/*
 * Converts files that are already open: reads speech, response and noise, brings them to one rate,
 * reverberates the speech and writes the results. convert_opened catches a lack of memory around
 * convert_opened_or_throw, which reads the inputs, lets go of their files and passes the samples
 * to convert_read for the rest. There the order matters: rates are settled before anything is
 * drawn, and the noise and the simulated room draw from one generator in turn. A file_report
 * travels through it all, and a failure before the writing returns it at once.
 */
#include "convert/convert_opened.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>
#include <variant>

#include "convert/conversion_draws.h"
#include "convert/output_rate.h"
#include "convert/scene_conversion.h"
#include "convert/simulated_response.h"
#include "core/noise.h"
#include "core/resample.h"
#include "io/raw_samples.h"

namespace tivorna {

namespace {

failure input_failure(failure_kind kind, file_role role, const std::string& path, int error,
                      std::string detail = {}) {
  return {kind, role, path, error, std::move(detail)};
}

// A raw input is one channel with no rate of its own.
std::variant<sound, failure> read_input(const file_request& request, file_role role,
                                        input_source& source, std::size_t max_frames,
                                        std::vector<notice>& warnings) {
  const std::string& path = path_of(request, role);
  if (!is_audio(source.kind)) {
    sample_read read = read_samples(source.raw.get(), max_frames);
    // Length is tested before the read's own failure, so an input past the limit is called too
    // long rather than unreadable.
    if (read.too_long) return input_failure(failure_kind::input_too_long, role, path, 0);
    if (read.failure)
      return input_failure(failure_kind::input_unreadable, role, path, read.failure->error,
                           read.failure->detail);
    sound s;
    s.samples = std::move(read.samples);
    return s;
  }
  audio_read read = read_audio(source.audio, max_frames);
  if (read.too_long) return input_failure(failure_kind::input_too_long, role, path, 0);
  if (read.failure)
    return input_failure(failure_kind::input_unreadable, role, path, read.failure->error,
                         read.failure->detail);
  // A header that promises more than the file holds is a warning, not a failure: the samples that
  // were read are still converted.
  if (read.shorter_than_header) warnings.push_back(header_claims_more(path, read.samples.frames()));
  return std::move(read.samples);
}

// Both rates, in words every front end shows; each adds how to resample in its own.
std::string rate_mismatch_detail(file_role role, int speech_rate, int input_rate) {
  return "the speech is at " + std::to_string(speech_rate) + " Hz and the " +
         (role == file_role::response ? "response" : "noise") + " at " +
         std::to_string(input_rate) + " Hz";
}

// A raw input takes the other input's rate, or the one the request gives.
int speech_rate_of(const file_request& request, const sound& speech, const sound& response) {
  const int given = request.rate;
  // The speech's own rate wins, then the rate given, then the response's. A raw speech given 16000
  // beside a 48000 Hz response counts as 16000.
  return speech.rate != 0 ? speech.rate : (given != 0 ? given : response.rate);
}

}  // namespace

// An input at another rate than the conversion's (the speech's, or the output rate asked),
// brought to it where the request says so. A raw input takes the rate given, else the speech's.
std::optional<failure> to_speech_rate(const file_request& request, file_role role, sound& input,
                                      int speech_rate, int to_rate) {
  const int rate = input.rate != 0 ? input.rate : (request.rate != 0 ? request.rate : speech_rate);
  // An input already at the right rate leaves here untouched, even where the request allows no
  // resampling.
  if (rate == to_rate) return std::nullopt;
  const std::string& path = path_of(request, role);
  if (!resamples_inputs(request.recipe))
    return failure{failure_kind::rate_mismatch, role, path, 0,
                   rate_mismatch_detail(role, speech_rate, rate)};
  // resample is told no starting rate but the sound's own, which is 0 for a raw input until this
  // is set.
  input.rate = rate;
  std::variant<sound, std::string> resampled = resample(input, to_rate);
  if (auto* error = std::get_if<std::string>(&resampled))
    return failure{failure_kind::resample_failed, role, path, 0, std::move(*error)};
  input = std::move(std::get<sound>(resampled));
  return std::nullopt;
}

namespace {

// Raw output: the channels' samples frame by frame.
io_status write_raw(std::FILE* output, const reverberation& r) {
  // One channel is already in file order, so it is written without a copy.
  if (r.channels == 1) return write_samples(output, r.samples.data(), r.samples.size());
  // Samples are held channel after channel, while the file takes them frame by frame. With 2
  // channels of 3 frames, sample 4 (channel 1, frame 1) goes to place 1 * 2 + 1 = 3.
  std::vector<std::int16_t> frames(r.samples.size());
  const auto channels = static_cast<std::size_t>(r.channels);
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t f = 0; f < r.frames; ++f)
      frames[f * channels + c] = r.samples[c * r.frames + f];
  return write_samples(output, frames.data(), frames.size());
}

std::optional<failure> write_output(std::FILE* output, container kind, const std::string& path,
                                    int rate, const reverberation& r) {
  const io_status written =
      is_audio(kind) ? write_audio(output, kind, rate, r.channels, r.frames, r.samples.data())
                     : write_raw(output, r);
  if (!written) return std::nullopt;
  // The failure is put down to the output whatever was written; write_early replaces the role with
  // its own.
  return failure{failure_kind::output_unwritten, file_role::output, path, written->error,
                 written->detail};
}

// The early target written as the output is: the same shape, its own samples.
std::optional<failure> write_early(const file_request& request, std::FILE* early, int rate,
                                   reverberation& r) {
  // write_output takes its samples from r.samples, so the early ones are swapped in and then back.
  // No samples are copied, and r is as it was afterwards, even when the write failed.
  std::swap(r.samples, r.early);
  std::optional<failure> f =
      write_output(early, kind_of(request, file_role::early), request.recipe.early, rate, r);
  std::swap(r.samples, r.early);
  if (f) f->role = file_role::early;
  return f;
}

bool is_silent(const sound& s) {
  for (int c = 0; c < s.channels; ++c)
    if (!channel_is_silent(s, c)) return false;
  return true;
}

// The ratio and the segment's start for this conversion, from its draws.
augmentation noise_extras(const file_request& request, const sound& noise, int rate,
                          file_report& report, seeded_draws& draws) {
  const conversion_recipe& recipe = request.recipe;
  // An empty noise is a silent one: it has no start to draw.
  const std::size_t fixed_start =
      noise.frames() > 0 && !recipe.noise_offset.random
          ? noise_start(recipe.noise_offset.seconds, rate, noise.frames())
          : 0;
  // Drawn before silence is looked for, so a silent noise uses up the same draws as a sounding one
  // of the same length.
  const noise_draw drawn = draw_noise(recipe, draws, noise.frames(), fixed_start);
  augmentation extras;
  extras.snr_db = drawn.snr_db;
  report.snr_db = extras.snr_db;
  extras.noise_start = drawn.start;
  report.noise_offset = extras.noise_start;
  // A silent noise is left out of extras, as no gain could bring it to the ratio asked. The SNR
  // and start drawn are in the report all the same.
  if (noise.frames() == 0 || is_silent(noise))
    report.warnings.push_back({request.recipe.noise, "the noise is silent: nothing was added"});
  else
    extras.noise = &noise;
  // extras points at the caller's noise and doesn't own it, so that sound must stay alive and in
  // place until reverberate returns.
  return extras;
}

// An audio output or early target whose format can't hold the speech's rate, known once the
// headers are read: refused before anything is converted or written.
std::optional<failure> rate_unheld(const file_request& request, const opened_files& files,
                                   int rate) {
  const auto unheld = [rate](container kind) { return is_audio(kind) && !holds_rate(kind, rate); };
  const std::string detail = "its format holds no rate of " + std::to_string(rate) + " Hz";
  if (unheld(request.output_kind))
    return failure{failure_kind::output_unwritten, file_role::output, request.output, 0, detail};
  // The open file, not the path in the recipe, tells whether an early target will be written.
  if (files.early != nullptr && unheld(kind_of(request, file_role::early)))
    return failure{failure_kind::output_unwritten, file_role::early, request.recipe.early, 0,
                   detail};
  return std::nullopt;
}

struct read_inputs {
  sound speech;
  sound response;
  std::optional<sound> noise;
};

file_report convert_read(const file_request& request, read_inputs inputs, opened_files& files,
                         file_report report, plan_cache* plans) {
  const int speech_rate = speech_rate_of(request, inputs.speech, inputs.response);
  const int rate = conversion_rate(request.recipe, speech_rate);
  std::optional<failure> f = rate_unheld(request, files, rate);
  // Each step runs only if those before it found nothing wrong, so the first failure is the one
  // reported.
  if (!f) f = to_output_rate(request, inputs.speech, speech_rate);
  if (!f) f = to_speech_rate(request, file_role::response, inputs.response, speech_rate, rate);
  if (!f && inputs.noise)
    f = to_speech_rate(request, file_role::noise, *inputs.noise, speech_rate, rate);
  if (f) {
    report.failures.push_back(std::move(*f));
    return report;
  }
  // Tested at the conversion's rate, and before noise_extras has noise_start turn the seconds into
  // a frame.
  if (inputs.noise && !request.recipe.noise_offset.random &&
      !noise_offset_countable(request.recipe.noise_offset.seconds, rate)) {
    report.failures.push_back(
        {failure_kind::offset_uncountable, file_role::noise, request.recipe.noise, 0, {}});
    return report;
  }
  // Every draw of the conversion, in one fixed order: the noise's SNR and offset, then the room.
  seeded_draws draws(request.recipe.seed, request.output);
  augmentation extras;
  // Without a noise nothing is drawn here, and a simulated room starts from the generator's first
  // draw.
  if (inputs.noise) extras = noise_extras(request, *inputs.noise, rate, report, draws);
  // ---- simulated response (sim:): drawn after every other draw ----
  std::optional<simulated_room> simulated;  // kept for the point noises' sources in it
  if (is_simulated_response(request.response)) {
    // The room's ranges must be present; refused_simulation sees to that for requests that come
    // through convert_files.
    std::variant<simulated_room, failure> made = simulate_response(
        *request.recipe.simulated_room, rate, draws, request.settings.threads, request.output);
    if (auto* failed = std::get_if<failure>(&made)) {
      report.failures.push_back(std::move(*failed));
      return report;
    }
    simulated = std::move(std::get<simulated_room>(made));
    // Replaces the empty response that held its place until the draws. The room itself stays in
    // simulated, where the scene can still reach it.
    inputs.response = std::move(simulated->response);
    report.simulated = simulated->report;
  }
  // ---- end of the simulated response ----
  std::optional<scene_conversion> scene;
  if (needs_scene(request.recipe)) {
    scene.emplace(request, rate);
    // The scene receives the addresses of the room and the generator. Both are declared before it,
    // so they outlive it, and any draw it takes follows the room's.
    if (simulated) scene->hear_points_in(&*simulated, &draws, request.settings.threads);
    // Needs the speech's length at the conversion's rate, so it comes after the resampling and
    // before the speech is moved into reverberate.
    if (auto failed = scene->prepare(inputs.speech.frames(), report.warnings)) {
      report.failures.push_back(std::move(*failed));
      return report;
    }
    extras.stage = scene->stage();
  }
  extras.early = files.early != nullptr;
  extras.rate = rate;
  std::variant<reverberation, failure> result =
      reverberate(std::move(inputs.speech), inputs.response, request.settings, plans, extras);
  if (auto* failed = std::get_if<failure>(&result)) {
    // reverberate is handed no paths, so they are filled in here: an input too long is put down to
    // the response, and a failure with the noise's role to the noise file.
    if (failed->kind == failure_kind::input_too_long) failed->path = request.response;
    if (failed->role == file_role::noise) failed->path = request.recipe.noise;
    report.failures.push_back(std::move(*failed));
    return report;
  }
  reverberation& r = std::get<reverberation>(result);
  report.gain_lowered_db = r.gain_lowered_db;
  report.early_lowered_db = r.early_lowered_db;
  report.scale = r.scale;
  report.noise_gain = r.noise_gain;
  report.direct_path = r.direct_path;
  report.error_units = r.error_units;
  if (scene) report.noise_rows = scene->report_rows();
  // A scene that writes its own files takes care of both the output and the early target;
  // otherwise write_output and write_early do. Either way the early target is tried only once the
  // output has been written.
  if (scene && scene->writes_its_files()) {
    if (auto written = scene->write(files.output, file_role::output, rate, r.channels, r.frames))
      report.failures.push_back(std::move(*written));
    else if (files.early != nullptr)
      if (auto early = scene->write(files.early, file_role::early, rate, r.channels, r.frames))
        report.failures.push_back(std::move(*early));
  } else if (auto written =
                 write_output(files.output, request.output_kind, request.output, rate, r)) {
    report.failures.push_back(std::move(*written));
  } else if (files.early != nullptr) {
    if (auto early = write_early(request, files.early, rate, r))
      report.failures.push_back(std::move(*early));
  }
  // The parts come last, and only where the output and the early target raised no failure.
  if (report.ok() && scene && (files.reverberant != nullptr || files.noise_out != nullptr))
    if (auto parts =
            scene->write_parts(files.reverberant, files.noise_out, rate, r.channels, r.frames))
      report.failures.push_back(std::move(*parts));
  return report;
}

file_report convert_opened_or_throw(const file_request& request, opened_files& files,
                                    plan_cache* plans) {
  file_report report;
  std::variant<sound, failure> speech = read_input(request, file_role::speech, files.speech,
                                                   max_convolution_samples, report.warnings);
  if (auto* f = std::get_if<failure>(&speech)) {
    report.failures.push_back(std::move(*f));
    return report;
  }
  const std::size_t speech_frames = std::get<sound>(speech).frames();
  // N frames through a response of M frames give N + M - 1, so the response may have the limit + 1
  // - N. Were the limit 1000, 400 frames of speech would leave 601, and 400 + 601 - 1 = 1000. The
  // min keeps the unsigned subtraction from wrapping and leaves at least 1.
  const std::size_t response_limit =
      max_convolution_samples + 1 - std::min(speech_frames, max_convolution_samples);
  // A simulated response is made once the draws before it are known (convert_read); until then
  // it stands at the speech's rate.
  std::variant<sound, failure> response =
      is_simulated_response(request.response)
          ? std::variant<sound, failure>(sound{
                1, std::get<sound>(speech).rate != 0 ? std::get<sound>(speech).rate : request.rate,
                std::vector<std::int16_t>{}})
          : read_input(request, file_role::response, files.response, response_limit,
                       report.warnings);
  if (auto* f = std::get_if<failure>(&response)) {
    report.failures.push_back(std::move(*f));
    return report;
  }
  read_inputs inputs{std::move(std::get<sound>(speech)), std::move(std::get<sound>(response)), {}};
  if (!request.recipe.noise.empty()) {
    std::variant<sound, failure> noise = read_input(request, file_role::noise, files.noise,
                                                    max_convolution_samples, report.warnings);
    if (auto* f = std::get_if<failure>(&noise)) {
      report.failures.push_back(std::move(*f));
      return report;
    }
    inputs.noise = std::move(std::get<sound>(noise));
  }
  // The samples are in memory by now, so the inputs are let go before the conversion and before
  // any output is written.
  files.speech = {};
  files.response = {};
  files.noise = {};
  return convert_read(request, std::move(inputs), files, std::move(report), plans);
}

}  // namespace

file_report convert_opened(const file_request& request, opened_files& files, plan_cache* plans) {
  try {
    return convert_opened_or_throw(request, files, plans);
  } catch (const std::bad_alloc&) {
    // The report being filled was lost with the exception, so a new one carries this failure
    // alone, without a path or the earlier warnings.
    file_report report;
    report.failures.push_back({failure_kind::out_of_memory, file_role::output, {}, 0, {}});
    return report;
  }
}

file_report convert_opened(const file_request& request, input_source& speech,
                           input_source& response, std::FILE* output, plan_cache* plans) {
  opened_files files;
  files.speech = std::move(speech);
  files.response = std::move(response);
  // Only a pointer is passed on, so closing the output stays with the caller.
  files.output = output;
  // This form is handed no noise or early file, so a copy of the request drops both names. With a
  // noise still named, convert_opened_or_throw would try to read a source that was not opened.
  file_request plain = request;
  plain.recipe.noise.clear();
  plain.recipe.early.clear();
  return convert_opened(plain, files, plans);
}

}  // namespace tivorna
