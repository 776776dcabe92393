/*
 * Formats a batch's report as tab-separated text, and writes a report through a temporary file
 * made beside its destination. The text is written and synced before commit is called; if either
 * step fails, the temporary file is discarded instead.
 */
#include "batch/report_file.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "batch/temporary_files.h"

namespace tivorna {

namespace {

std::string number(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string number(std::size_t value) { return std::to_string(value); }

// The order must match the header row in report_text. Without an SNR the field is empty but its
// tab stays, so later columns keep their places.
std::string fields(const report_line& line) {
  return line.output + '\t' + number(line.scale) + '\t' + number(line.noise_gain) + '\t' +
         (line.snr_db ? number(*line.snr_db) : "") + '\t' + number(line.noise_offset) + '\t' +
         number(line.level_lowered_db) + '\t' + number(line.direct_path) + '\t' + line.speech +
         '\t' + line.response + '\t' + line.noise + '\t' + line.early + '\n';
}

int write_all(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts at byte
    // 4096 with 5904 left.
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace

std::string report_text(const std::vector<report_line>& lines) {
  std::string text =
      "output\tscale\tnoise_gain\tsnr_db\tnoise_offset\tlevel_lowered_db\tdirect_path\tspeech\t"
      "response\tnoise\tearly\n";
  for (const report_line& line : lines) text += fields(line);
  return text;
}

bool reportable_path(const std::string& path) {
  return path.find_first_of("\t\n\r") == std::string::npos;
}

int write_report(const std::string& path, const std::string& text, unsigned mode) {
  temporary_files temporaries;
  temporary_file file = temporaries.create_beside(path);
  if (file.path.empty()) return file.error;
  int error = write_all(file.descriptor, text);
  if (error == 0 && ::fsync(file.descriptor) != 0) error = errno;
  if (error != 0) {
    temporaries.discard(file);
    return error;
  }
  return temporaries.commit(file, path, static_cast<mode_t>(mode));
}

}  // namespace tivorna
