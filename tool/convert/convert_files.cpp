/*
 * Takes a conversion from file names to closed files. refused_by_names first turns down what the
 * paths, formats and given rate already rule out. convert_with then opens the inputs, has its
 * caller's function supply the outputs, and passes both to converted_and_closed, which runs
 * convert_opened and closes the outputs. convert_files and convert_files_into differ in that
 * function: one creates the outputs, the other hands over files already open. Failures gather in
 * one file_report, whose ok() decides whether the conversion goes ahead.
 */
#include "convert/convert_files.h"

#include <cerrno>
#include <utility>

#include "convert/output_rate.h"
#include "convert/simulated_response.h"
#include "io/same_file.h"

namespace tivorna {

namespace {

failure input_failure(failure_kind kind, file_role role, const std::string& path, int error,
                      std::string detail = {}) {
  return {kind, role, path, error, std::move(detail)};
}

// One audio input is enough for a rate to be known once the headers are read, as a raw input takes
// the other's.
bool some_input_has_a_rate(const file_request& request) {
  return request.rate != 0 || is_audio(request.speech_kind) || is_audio(request.response_kind);
}

// The early target's names: a format that is written, no input's file, not the output's.
std::optional<failure> refused_early(const file_request& request) {
  const std::string& early = request.recipe.early;
  if (!is_writable(kind_of(request, file_role::early)))
    return failure{failure_kind::output_unsupported, file_role::early, early, 0, {}};
  // Asked of a raw early target too, unlike a part written apart, which needs a rate only when its
  // own format is audio.
  if (!some_input_has_a_rate(request))
    return failure{failure_kind::rate_unknown, file_role::early, early, 0,
                   "the early target '" + early + "'"};
  // The rate given is the early target's wherever a raw input takes it, as for the output.
  const bool a_raw_input = !is_audio(request.speech_kind) || !is_audio(request.response_kind);
  // Two audio inputs bring their own rates, so the one given is not tested here; rate_unheld looks
  // at the conversion's rate once the headers are read.
  if (request.rate != 0 && a_raw_input &&
      !holds_rate(kind_of(request, file_role::early), request.rate))
    return failure{failure_kind::rate_unwritable, file_role::early, early, 0,
                   std::to_string(request.rate)};
  // Opening with "wb" empties a file, so an early target that names an input would destroy that
  // input's samples.
  if (same_file(early.c_str(), request.speech.c_str()) ||
      same_file(early.c_str(), request.response.c_str()) ||
      (!request.recipe.noise.empty() && same_file(early.c_str(), request.recipe.noise.c_str())))
    return failure{failure_kind::output_is_input, file_role::early, early, 0, {}};
  // Two streams writing one file would overwrite each other, so the early target and the output
  // must differ.
  if (names_same_file(early, request.output))
    return failure{failure_kind::outputs_same, file_role::early, early, 0, {}};
  return std::nullopt;
}

std::optional<failure> refused_noise(const file_request& request) {
  // refused_by_names has already compared the output with the speech and the response; this adds
  // the noise.
  if (same_file(request.output.c_str(), request.recipe.noise.c_str()))
    return failure{failure_kind::output_is_input, file_role::output, request.output, 0, {}};
  // A fixed start in seconds needs a rate to become frames: 0.5 s is 8000 frames at 16000 Hz. A
  // start of 0 is the first frame at any rate, and a random one is drawn in frames, so neither is
  // refused.
  if (!request.recipe.noise_offset.random && request.recipe.noise_offset.seconds != 0 &&
      !some_input_has_a_rate(request))
    return failure{failure_kind::rate_unknown, file_role::noise, request.recipe.noise, 0,
                   "a noise offset in seconds"};
  return std::nullopt;
}

// A simulated room needs ranges and the speech's rate (its own, or the one given for a raw one).
std::optional<failure> refused_simulation(const file_request& request) {
  if (!is_simulated_response(request.response)) return std::nullopt;
  if (!request.recipe.simulated_room)
    return failure{failure_kind::room_unsimulated, file_role::response, request.output, 0,
                   "no room's sides and walls were given"};
  // A sim: response has no header to lend its rate, so a raw speech is left with the rate given or
  // none.
  if (request.rate == 0 && !is_audio(request.speech_kind))
    return failure{failure_kind::rate_unknown, file_role::response, request.response, 0,
                   "a simulated room"};
  return std::nullopt;
}

// A part written apart (--reverberant, --noise-out): a format that is written, no input's file,
// none of the conversion's other outputs.
std::optional<failure> refused_part(const file_request& request, const std::string& part,
                                    const std::string& other_part) {
  if (!is_writable(container_of(part)))
    return failure{failure_kind::output_unsupported, file_role::output, part, 0, {}};
  // A raw part states no rate in its file, so it skips every rate check.
  if (is_audio(container_of(part))) {
    if (!some_input_has_a_rate(request))
      return failure{failure_kind::rate_unknown, file_role::output, part, 0,
                     "the file '" + part + "'"};
    const bool a_raw_input = !is_audio(request.speech_kind) || !is_audio(request.response_kind);
    if (request.rate != 0 && a_raw_input && !holds_rate(container_of(part), request.rate))
      return failure{failure_kind::rate_unwritable, file_role::output, part, 0,
                     std::to_string(request.rate)};
  }
  for (const std::string* input :
       {&request.speech, &request.response, &request.recipe.noise, &request.recipe.noises})
    if (!input->empty() && same_file(part.c_str(), input->c_str()))
      return failure{failure_kind::output_is_input, file_role::output, part, 0, {}};
  // refused_parts calls this for each part with the two swapped, so a file shared by both is
  // caught from either side. An empty other_part means there is only one.
  for (const std::string* output : {&request.output, &request.recipe.early, &other_part})
    if (!output->empty() && names_same_file(part, *output))
      return failure{failure_kind::outputs_same, file_role::output, part, 0, {}};
  return std::nullopt;
}

// What the names alone can tell, before any file is touched.
std::optional<failure> refused_by_names(const file_request& request) {
  // The first refusal ends the checks, so names yield one failure at most, whereas opening the
  // inputs can gather several.
  if (auto f = refused_output_name(request)) return f;
  if (auto f = refused_simulation(request)) return f;
  if (auto f = refused_output_rate(request)) return f;
  if (same_file(request.output.c_str(), request.speech.c_str()) ||
      same_file(request.output.c_str(), request.response.c_str()))
    return failure{failure_kind::output_is_input, file_role::output, request.output, 0, {}};
  if (!request.recipe.noise.empty())
    if (auto f = refused_noise(request)) return f;
  if (!request.recipe.early.empty())
    if (auto f = refused_early(request)) return f;
  return refused_parts(request);
}

std::optional<failure> open_input(const file_request& request, file_role role, container kind,
                                  input_source& source) {
  const std::string& path = path_of(request, role);
  source.kind = kind;
  if (!is_audio(kind)) {
    source.raw.reset(std::fopen(path.c_str(), "rb"));
    if (source.raw == nullptr)
      return input_failure(failure_kind::input_unopened, role, path, errno);
    return std::nullopt;
  }
  source.audio = open_audio(path);
  if (source.audio.handle == nullptr) {
    // Where the handle is null but no failure was recorded, a blank one is used, so that the input
    // is still reported as unreadable.
    const io_failure f = source.audio.failure.value_or(io_failure{});
    return input_failure(failure_kind::input_unreadable, role, path, f.error, f.detail);
  }
  return std::nullopt;
}

// The output counts as written only once it is closed: a full disk shows at the last flush.
std::optional<failure> close_output(const std::string& path, file_ptr output) {
  // Cleared first, so the errno reported is not one left over from an earlier call.
  errno = 0;
  // release() gives up ownership to fclose, so the file_ptr can't close the same file a second
  // time.
  if (std::fclose(output.release()) == 0) return std::nullopt;
  return failure{failure_kind::output_unwritten, file_role::output, path, errno, {}};
}

}  // namespace

std::optional<failure> refused_parts(const file_request& request) {
  const conversion_recipe& recipe = request.recipe;
  if (!recipe.reverberant.empty())
    if (auto f = refused_part(request, recipe.reverberant, recipe.noise_out)) return f;
  if (!recipe.noise_out.empty())
    if (auto f = refused_part(request, recipe.noise_out, recipe.reverberant)) return f;
  return std::nullopt;
}

std::optional<failure> refused_output_name(const file_request& request) {
  const container output = request.output_kind;
  if (!is_writable(output))
    return failure{failure_kind::output_unsupported, file_role::output, request.output, 0, {}};
  // Raw output carries no rate, so the checks below concern audio formats only.
  if (!is_audio(output)) return std::nullopt;
  const bool a_raw_input = !is_audio(request.speech_kind) || !is_audio(request.response_kind);
  // With two raw inputs and no rate given, nothing could fill in the rate an audio header states.
  if (request.rate == 0 && !is_audio(request.speech_kind) && !is_audio(request.response_kind))
    return failure{failure_kind::rate_needed, file_role::output, request.output, 0, {}};
  // The rate given is the output's wherever a raw input takes it.
  if (request.rate != 0 && a_raw_input && !holds_rate(output, request.rate))
    return failure{failure_kind::rate_unwritable, file_role::output, request.output, 0,
                   std::to_string(request.rate)};
  return std::nullopt;
}

namespace {

// Every input is tried, so that every failure is said.
void open_inputs(const file_request& request, opened_files& files, file_report& report) {
  if (auto f = open_input(request, file_role::speech, request.speech_kind, files.speech))
    report.failures.push_back(std::move(*f));
  // A sim: response names no file to open; convert_read makes its samples later.
  if (!is_simulated_response(request.response))
    if (auto f = open_input(request, file_role::response, request.response_kind, files.response))
      report.failures.push_back(std::move(*f));
  if (!request.recipe.noise.empty())
    if (auto f =
            open_input(request, file_role::noise, kind_of(request, file_role::noise), files.noise))
      report.failures.push_back(std::move(*f));
}

// The outputs of a conversion as opened: the output, and the early target and the parts where
// there are some.
struct opened_outputs {
  file_ptr output;
  file_ptr early;
  file_ptr reverberant;
  file_ptr noise_out;
};

file_report converted_and_closed(const file_request& request, opened_files& files,
                                 opened_outputs outputs, plan_cache* plans) {
  // files borrows the handles while outputs goes on owning them, so they stay open until
  // convert_opened is done.
  files.output = outputs.output.get();
  files.early = outputs.early.get();
  files.reverberant = outputs.reverberant.get();
  files.noise_out = outputs.noise_out.get();
  file_report converted = convert_opened(request, files, plans);
  // Each file is paired with its path, in closing order, so that a failed close is reported under
  // the right name.
  const std::pair<const std::string*, file_ptr*> closed[] = {
      {&request.output, &outputs.output},
      {&request.recipe.early, &outputs.early},
      {&request.recipe.reverberant, &outputs.reverberant},
      {&request.recipe.noise_out, &outputs.noise_out}};
  // After a failure, in the conversion or in a close, the remaining files are left to their
  // file_ptr and their last flush goes unreported.
  for (const auto& [path, file] : closed)
    if (converted.ok() && *file != nullptr)
      if (auto f = close_output(*path, std::move(*file))) converted.failures.push_back(*f);
  return converted;
}

// The name checks, the inputs opened, then the outputs (open_outputs adds a failure where it
// can't): the inputs come first, as an input path that names no file could otherwise reach an
// output just created.
template <class OpenOutputs>
file_report convert_with(const file_request& request, OpenOutputs open_outputs, plan_cache* plans) {
  file_report report;
  if (auto f = refused_by_names(request)) {
    report.failures.push_back(std::move(*f));
    return report;
  }
  opened_files files;
  open_inputs(request, files, report);
  // Called even after an input failed to open: convert_files still creates its output then, and
  // the test of report.ok() below stops the run.
  opened_outputs outputs = open_outputs(report);
  if (!report.ok()) return report;
  return converted_and_closed(request, files, std::move(outputs), plans);
}

file_ptr created(const std::string& path, file_role role, file_report& report) {
  file_ptr file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr)
    report.failures.push_back({failure_kind::output_uncreated, role, path, errno, {}});
  return file;
}

}  // namespace

file_report convert_files(const file_request& request, plan_cache* plans) {
  return convert_with(
      request,
      [&request](file_report& report) {
        opened_outputs outputs;
        // Created whatever the report already holds. The early target waits only for the output,
        // whereas the parts need a report with no failure at all: if the speech could not be
        // opened, the output and early target appear but the parts do not.
        outputs.output = created(request.output, file_role::output, report);
        if (outputs.output != nullptr && !request.recipe.early.empty())
          outputs.early = created(request.recipe.early, file_role::early, report);
        if (report.ok() && !request.recipe.reverberant.empty())
          outputs.reverberant = created(request.recipe.reverberant, file_role::output, report);
        if (report.ok() && !request.recipe.noise_out.empty())
          outputs.noise_out = created(request.recipe.noise_out, file_role::output, report);
        return outputs;
      },
      plans);
}

file_report convert_files_into(const file_request& request, file_ptr output, plan_cache* plans,
                               file_ptr early, file_ptr reverberant, file_ptr noise_out) {
  return convert_with(
      request,
      [&](file_report&) {
        // Reached only past the name checks. After a refusal there, the files handed in are let go
        // with the parameters when the call ends.
        return opened_outputs{std::move(output), std::move(early), std::move(reverberant),
                              std::move(noise_out)};
      },
      plans);
}

}  // namespace tivorna
