/*
 * Runs the built tool as a child process over three pipes and gives back its output and how it
 * ended, with helpers that turn files and samples into byte strings and back. The child ties its
 * pipe ends to its standard streams, applies the memory limit and environment, and becomes the
 * tool. The parent closes the child's ends, moves the data until both outputs end, and only then
 * collects the exit status.
 */
#include "run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifndef TIVORNA_BINARY
#error "TIVORNA_BINARY must name the built tool"
#endif

namespace test_support {

namespace {

// Sends the signal the options ask for once its file is there; true once it is sent.
bool signal_when_due(pid_t pid, const run_options& options) {
  // Only existence is tested: the file may still be empty or half written when the signal goes
  // out.
  if (access(options.signal_when_exists.c_str(), F_OK) != 0) return false;
  kill(pid, options.signal);
  return true;
}

// Reads both outputs in one loop, so that a tool filling one pipe is not left stuck while the
// other is awaited. A descriptor set to -1 is closed and leaves the polling; the loop ends when
// both outputs are.
void pump(int in_fd, const std::string& input, int out_fd, int err_fd, tool_run& run, pid_t pid,
          const run_options& options) {
  bool signal_due = options.signal != 0;
  std::size_t sent = 0;
  // With nothing to feed, closing at once gives the tool end of file on its standard input.
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  std::array<char, 65536> buffer{};
  while (out_fd >= 0 || err_fd >= 0) {
    std::vector<pollfd> fds;
    if (in_fd >= 0) fds.push_back({in_fd, POLLOUT, 0});
    if (out_fd >= 0) fds.push_back({out_fd, POLLIN, 0});
    if (err_fd >= 0) fds.push_back({err_fd, POLLIN, 0});
    if (signal_due && signal_when_due(pid, options)) signal_due = false;
    // While a signal is pending, poll wakes every millisecond to look for the file again;
    // otherwise it waits for a pipe.
    if (poll(fds.data(), fds.size(), signal_due ? 1 : -1) < 0)
      throw std::runtime_error("poll failed");
    for (const pollfd& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_fd) {
        const ssize_t n = write(in_fd, input.data() + sent, input.size() - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        if (n < 0 || sent == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      const ssize_t n = read(p.fd, buffer.data(), buffer.size());
      std::string& sink = p.fd == out_fd ? run.out : run.err;
      if (n > 0) {
        sink.append(buffer.data(), static_cast<std::size_t>(n));
      } else {
        close(p.fd);
        (p.fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
}

}  // namespace

tool_run run_tool(const std::vector<std::string>& args, const run_options& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> argv_strings = options.run_through;
  argv_strings.emplace_back(TIVORNA_BINARY);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not change from here to execvp.
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // A copy of in_pipe[1] left open here would keep the tool's own standard input from ever
    // ending.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (options.memory_limit != 0) {
      const rlimit limit{options.memory_limit, options.memory_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    for (const std::string& setting : options.environment) {
      // The first '=' splits: "A=b=c" sets A to "b=c", and "A=" sets it to nothing.
      const std::size_t equals = setting.find('=');
      if (equals == std::string::npos)
        unsetenv(setting.c_str());
      else
        setenv(setting.substr(0, equals).c_str(), setting.c_str() + equals + 1, 1);
    }
    execvp(argv[0], argv.data());
    // Reached only if execvp fails; _exit skips the exit handlers and buffered output copied from
    // the parent.
    _exit(127);
  }
  // If the parent kept the write ends, its reads would never see end of file and pump would not
  // return.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  tool_run run;
  pump(in_pipe[1], options.input, out_pipe[0], err_pipe[0], run, pid, options);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Exit code 3 gives status 3 and signal 0; death by signal 9 gives -1 and 9.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return run;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first on any host: -2 is 0xfffe and becomes fe ff.
std::string sample_bytes(const std::vector<std::int16_t>& samples) {
  std::string bytes;
  for (std::int16_t s : samples) {
    const auto bits = static_cast<std::uint16_t>(s);
    bytes.push_back(static_cast<char>(bits & 0xff));
    bytes.push_back(static_cast<char>(bits >> 8));
  }
  return bytes;
}

// Undoes sample_bytes; an odd last byte is dropped. Without the unsigned casts, a low byte such as
// fe could extend its sign over the high byte.
std::vector<std::int16_t> samples_of(const std::string& bytes) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8))));
  return samples;
}

}  // namespace test_support
