#include "batch/line_conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/convert_files.h"
#include "core/failure_words.h"

namespace tivorna {

namespace {

// Where the output goes: the file a symbolic link names, else the path as written.
std::string destination_of(const std::string& output) {
  struct stat st {};
  if (lstat(output.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return output;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::weakly_canonical(output, error);
  return error ? output : target.string();
}

bool is_full_disk(const failure& f) {
  if (f.kind != failure_kind::output_uncreated && f.kind != failure_kind::output_unwritten)
    return false;
  if (f.error == ENOSPC || f.error == EDQUOT) return true;
  // libsndfile reports a failed write in its own words, which hold the system's.
  return f.detail.find(std::strerror(ENOSPC)) != std::string::npos ||
         f.detail.find(std::strerror(EDQUOT)) != std::string::npos;
}

void say(const line_context& context, const conversion_line& line, const std::string& text) {
  context.out.say(context.list_name + ":" + std::to_string(line.number) + ": " + text);
}

line_result reported(const line_context& context, const conversion_line& line,
                     const file_report& report) {
  for (const notice& n : report.warnings) say(context, line, describe(n));
  if (report.gain_lowered_db > 0) say(context, line, describe_lowered_gain(report.gain_lowered_db));
  line_result result;
  result.converted = report.ok();
  for (const failure& f : report.failures) {
    say(context, line, describe(f));
    result.disk_full = result.disk_full || is_full_disk(f);
  }
  return result;
}

file_request request_of(const conversion_line& line, const line_context& context) {
  return request_for(line.speech, line.response, line.output, context.options.settings,
                     context.options.rate);
}

// The temporary file as a stream of its own, so that closing the stream leaves the file's
// descriptor to the temporary files, which rename it.
file_ptr stream_of(const temporary_file& file) {
  const int descriptor = dup(file.descriptor);
  if (descriptor < 0) return nullptr;
  file_ptr stream(fdopen(descriptor, "wb"));
  if (stream == nullptr) close(descriptor);
  return stream;
}

}  // namespace

line_result convert_line(const conversion_line& line, const line_context& context) {
  const std::string destination = destination_of(line.output);
  struct stat existing {};
  const bool exists = stat(destination.c_str(), &existing) == 0;
  file_report report;
  if (exists && S_ISDIR(existing.st_mode)) {
    report.failures.push_back(
        {failure_kind::output_uncreated, file_role::output, line.output, EISDIR, {}});
    return reported(context, line, report);
  }
  if (exists && !S_ISREG(existing.st_mode))
    return reported(context, line, convert_files(request_of(line, context), &context.plans));

  temporary_file file = context.temporaries.create_beside(destination);
  if (file.error != 0) {
    if (file.error == ECANCELED) return {};
    report.failures.push_back(
        {failure_kind::output_uncreated, file_role::output, line.output, file.error, {}});
    return reported(context, line, report);
  }
  try {
    file_ptr stream = stream_of(file);
    if (stream == nullptr)
      report.failures.push_back(
          {failure_kind::output_uncreated, file_role::output, line.output, errno, {}});
    else
      report = convert_files_into(request_of(line, context), std::move(stream), &context.plans);
  } catch (...) {
    context.temporaries.discard(file);
    throw;
  }
  if (!report.ok()) {
    context.temporaries.discard(file);
    return reported(context, line, report);
  }
  const mode_t mode = exists ? existing.st_mode & 07777 : context.new_file_mode;
  const int error = context.temporaries.commit(file, destination, mode);
  if (error == ECANCELED) {
    context.temporaries.discard(file);
    return {};
  }
  if (error != 0)
    report.failures.push_back(
        {failure_kind::output_uncreated, file_role::output, line.output, error, {}});
  return reported(context, line, report);
}

}  // namespace tivorna
