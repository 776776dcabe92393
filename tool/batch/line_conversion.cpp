#include "batch/line_conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "convert/convert_files.h"
#include "convert/failure_words.h"
#include "core/accuracy_check.h"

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
  if (report.early_lowered_db > 0)
    say(context, line,
        describe_lowered_for_early(report.early_lowered_db, !line.recipe.early.empty()));
  if (accuracy_worth_saying(report.error_units))
    say(context, line, describe_accuracy_limit(report.error_units, "--fast"));
  line_result result;
  result.converted = report.ok();
  for (const failure& f : report.failures) {
    say(context, line, describe(f));
    result.disk_full = result.disk_full || is_full_disk(f);
  }
  return result;
}

file_request request_of(const conversion_line& line, const line_context& context) {
  file_request request =
      line_request(context.options.base, line.speech, line.response, line.output, line.recipe);
  request.response_field = line.response_field;
  return request;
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

// Where one file of the line goes: its destination, and what is there now.
struct destination {
  std::string written;  // the path renamed to
  struct stat existing {};
  bool exists = false;

  explicit destination(const std::string& path) : written(destination_of(path)) {
    exists = stat(written.c_str(), &existing) == 0;
  }
  bool is_directory() const { return exists && S_ISDIR(existing.st_mode); }
  bool is_regular_or_new() const { return !exists || S_ISREG(existing.st_mode); }
};

failure uncreated(const std::string& path, file_role role, int error) {
  return {failure_kind::output_uncreated, role, path, error, {}};
}

// A line refuses what its single run refuses: an existing output it may not write (the single
// run cannot open it), though the batch would only have replaced it.
bool may_write(const destination& place) {
  return !place.exists || faccessat(AT_FDCWD, place.written.c_str(), W_OK, AT_EACCESS) == 0;
}

// The replacement takes the old file's owner where this process may give it (root may); where
// it may not, the new file stays this process's, as any replacement by rename leaves it. True
// when the owner was kept.
bool keep_owner(const temporary_file& file, const struct stat& existing) {
  if (existing.st_uid == geteuid() && existing.st_gid == getegid()) return true;
  return fchown(file.descriptor, existing.st_uid, existing.st_gid) == 0;
}

// The line's files written, in order: the output, then the early target and the parts written
// apart (--reverberant, --noise-out), those it has.
struct written_name {
  const std::string* path;
  file_role role;
};

std::vector<written_name> written_names(const conversion_line& line) {
  std::vector<written_name> names{{&line.output, file_role::output}};
  if (!line.recipe.early.empty()) names.push_back({&line.recipe.early, file_role::early});
  for (const std::string* part : {&line.recipe.reverberant, &line.recipe.noise_out})
    if (!part->empty()) names.push_back({part, file_role::output});
  return names;
}

// The line's outputs under temporary names, as written_names orders them.
struct temporaries_of_line {
  const line_context& context;
  std::vector<temporary_file> files;

  ~temporaries_of_line() {
    for (temporary_file& file : files) context.temporaries.discard(file);
  }
};

// Renames each temporary file into its place, the output first. 0, or the first errno.
int commit_all(temporaries_of_line& made, const std::vector<destination>& places,
               const line_context& context) {
  for (std::size_t i = 0; i < made.files.size(); ++i) {
    const destination& place = places[i];
    if (place.exists) keep_owner(made.files[i], place.existing);
    // Only the permission bits: a set-user-ID or set-group-ID bit is never carried to a new file.
    const mode_t mode = place.exists ? place.existing.st_mode & 0777 : context.new_file_mode;
    if (const int error = context.temporaries.commit(made.files[i], place.written, mode))
      return error;
  }
  return 0;
}

line_result converted_into_temporaries(const conversion_line& line, const line_context& context,
                                       const file_request& request,
                                       const std::vector<destination>& places) {
  temporaries_of_line made{context, {}};
  file_report report;
  const std::vector<written_name> names = written_names(line);
  std::vector<file_ptr> streams;
  for (std::size_t i = 0; i < places.size(); ++i) {
    made.files.push_back(context.temporaries.create_beside(places[i].written));
    const temporary_file& file = made.files.back();
    if (file.error == ECANCELED) return {};
    if (file.error != 0)
      report.failures.push_back(uncreated(*names[i].path, names[i].role, file.error));
    if (file.error == 0) {
      streams.push_back(stream_of(file));
      if (streams.back() == nullptr)
        report.failures.push_back(uncreated(*names[i].path, names[i].role, errno));
    }
    if (!report.ok()) return reported(context, line, report);
  }
  // Each stream to the file it was made for; the output's is the first.
  file_ptr by_path[3];
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string* path = names[i].path;
    by_path[path == &line.recipe.early         ? 0
            : path == &line.recipe.reverberant ? 1
                                               : 2] = std::move(streams[i]);
  }
  report = convert_files_into(request, std::move(streams[0]), &context.plans, std::move(by_path[0]),
                              std::move(by_path[1]), std::move(by_path[2]));
  if (!report.ok()) return reported(context, line, report);
  std::unique_lock<std::mutex> rows;
  if (context.report != nullptr) rows = context.report->rows_held();
  const int error = commit_all(made, places, context);
  if (error == ECANCELED) return {};
  if (error != 0) report.failures.push_back(uncreated(line.output, file_role::output, error));
  if (report.ok() && context.report != nullptr)
    context.report->add(line.number, line_of(request, report));
  if (report.ok() && context.noise_report != nullptr)
    context.noise_report->add(line.number, report.noise_rows);
  if (rows.owns_lock()) rows.unlock();
  return reported(context, line, report);
}

}  // namespace

line_result convert_line(const conversion_line& line, const line_context& context) {
  const file_request request = request_of(line, context);
  const std::vector<written_name> names = written_names(line);
  std::vector<destination> places;
  for (const written_name& name : names) places.emplace_back(*name.path);
  file_report report;
  for (std::size_t i = 0; i < places.size(); ++i)
    if (places[i].is_directory())
      report.failures.push_back(uncreated(*names[i].path, names[i].role, EISDIR));
  if (!report.ok()) return reported(context, line, report);
  // A device or a pipe is written as it is, as a single run writes it.
  for (const destination& place : places)
    if (!place.is_regular_or_new()) {
      report = convert_files(request, &context.plans);
      if (report.ok() && context.report != nullptr)
        context.report->add_held(line.number, line_of(request, report));
      if (report.ok() && context.noise_report != nullptr)
        context.noise_report->add(line.number, report.noise_rows);
      return reported(context, line, report);
    }
  for (std::size_t i = 0; i < places.size(); ++i)
    if (!may_write(places[i]))
      report.failures.push_back(uncreated(*names[i].path, names[i].role, errno));
  if (!report.ok()) return reported(context, line, report);
  return converted_into_temporaries(line, context, request, places);
}

}  // namespace tivorna
