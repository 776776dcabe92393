// tivorna: convolves a clean speech recording with a room's impulse response.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include "exit_status.h"
#include "raw_samples.h"
#include "reverberate.h"

namespace tivorna {

namespace {

void report(const char* what, const char* path, int error) {
  std::fprintf(stderr, "tivorna: %s '%s': %s\n", what, path, std::strerror(error));
}

// True when both paths name one existing file, through links or not.
bool same_file(const char* a, const char* b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

struct open_files {
  std::FILE* output = nullptr;
  std::FILE* speech = nullptr;
  std::FILE* response = nullptr;
  ~open_files() {
    for (std::FILE* f : {speech, response})
      if (f != nullptr) std::fclose(f);
    if (output != nullptr) std::fclose(output);
  }
};

exit_status read_input(std::FILE* stream, const char* path, std::size_t limit,
                       std::vector<std::int16_t>& samples) {
  sample_read read = read_samples(stream, limit);
  if (read.too_long) {
    std::fprintf(stderr,
                 "tivorna: '%s' is too long: speech and response may make at most %zu samples "
                 "of convolution\n",
                 path, max_convolution_samples);
    return exit_too_large;
  }
  if (read.error != 0) {
    report("cannot read", path, read.error);
    return exit_input_failed;
  }
  samples = std::move(read.samples);
  return exit_ok;
}

struct run_paths {
  const char* speech;
  const char* response;
  const char* output;
};

// Opens both inputs, reporting each one that can't be opened, and creates the output (empty,
// before anything is read, as scripts expect). The inputs are opened first: an input path that
// names no file could otherwise reach the output just created.
exit_status open_all(const run_paths& paths, open_files& files) {
  // Checked before the output is created, which would empty it.
  if (same_file(paths.output, paths.speech) || same_file(paths.output, paths.response)) {
    std::fprintf(stderr, "tivorna: the output '%s' is one of the inputs; nothing was written\n",
                 paths.output);
    return exit_output_failed;
  }
  files.speech = std::fopen(paths.speech, "rb");
  if (files.speech == nullptr) std::printf("\n error on open this RAW file!\n");
  files.response = std::fopen(paths.response, "rb");
  if (files.response == nullptr) std::printf("\n error on open this h file!\n");
  files.output = std::fopen(paths.output, "wb");
  if (files.output == nullptr) {
    report("cannot create", paths.output, errno);
    return exit_output_failed;
  }
  if (files.speech == nullptr || files.response == nullptr) return exit_input_failed;
  return exit_ok;
}

exit_status read_inputs(const run_paths& paths, const open_files& files,
                        std::vector<std::int16_t>& speech, std::vector<std::int16_t>& response) {
  if (const exit_status s = read_input(files.speech, paths.speech, max_convolution_samples, speech);
      s != exit_ok)
    return s;
  const std::size_t response_limit =
      max_convolution_samples + 1 - std::min<std::size_t>(speech.size(), max_convolution_samples);
  return read_input(files.response, paths.response, response_limit, response);
}

// The output counts as written only once it is closed: a full disk shows at the last flush.
exit_status write_output(const char* path, open_files& files,
                         const std::vector<std::int16_t>& output) {
  const bool written = write_samples(files.output, output.data(), output.size());
  const int write_error = errno;
  const int closed = std::fclose(files.output);
  files.output = nullptr;
  if (!written || closed != 0) {
    report("cannot write", path, written ? errno : write_error);
    return exit_output_failed;
  }
  return exit_ok;
}

exit_status convert(const run_paths& paths) {
  open_files files;
  if (const exit_status s = open_all(paths, files); s != exit_ok) return s;
  std::vector<std::int16_t> speech;
  std::vector<std::int16_t> response;
  if (const exit_status s = read_inputs(paths, files, speech, response); s != exit_ok) return s;
  return write_output(paths.output, files, reverberate(std::move(speech), response));
}

}  // namespace

}  // namespace tivorna

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cout << "usage: tivorna.exe clean_speech.raw h.raw out.raw" << std::endl;
    return tivorna::exit_usage;
  }
  try {
    return tivorna::convert({argv[1], argv[2], argv[3]});
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tivorna: not enough memory for these inputs\n");
    return tivorna::exit_too_large;
  }
}
