// The tool used as a hostile user would: closed standard descriptors, pipes, odd files and
// lists, non-finite samples. Each run ends with the documented status and message, and nothing
// is silently wrong.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "address_space.h"
#include "audio_support.h"
#include "cli/exit_status.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::address_space_limits_hold;
using test_support::read_file;
using test_support::run_options;
using test_support::run_tool;
using test_support::sample_bytes;
using test_support::samples_of;
namespace fs = std::filesystem;

using namespace tivorna;  // the exit statuses
using samples = std::vector<std::int16_t>;

class Misuse : public test_support::tool_fixture {
 protected:
  std::string list(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return put_bytes(name, text);
  }
};

// The tool run by a shell with a redirection before it, e.g. "<&-".
run_options through_shell(const std::string& redirection) {
  run_options options;
  options.run_through = {"sh", "-c", "exec \"$0\" \"$@\" " + redirection};
  return options;
}

TEST_F(Misuse, AClosedStandardDescriptorIsTakenByNoFile) {
  // With standard error closed, the second line's temporary output took descriptor 2, and the
  // progress line written while it waited for its pipe went into that output. A line of
  // progress is written ten seconds in, once a line is done: the pipe is fed a second later.
  const std::string h = put("h.raw", {1});
  const std::string speech = put("s.raw", {1, 2});
  const std::string fifo = path("pipe.raw");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string batch_list = list("list.tsv", {speech + "\t" + h + "\t" + path("a.raw"),
                                                   fifo + "\t" + h + "\t" + path("b.raw")});
  run_options closed;
  closed.run_through = {
      "timeout", "60", "sh", "-c",
      "(sleep 11; cat '" + speech + "' > '" + fifo + "') & exec \"$0\" \"$@\" 2>&-"};
  const auto run = run_tool({"--batch", batch_list, "--jobs", "1", "--progress"}, closed);
  EXPECT_EQ(run.status, exit_ok);
  EXPECT_EQ(samples_of(read_file(path("b.raw"))), (samples{16383, 32767}));
}

TEST_F(Misuse, NonFiniteOrHugeSamplesAreRefusedNamingTheFrame) {
  // Once NaN made the peak 0 (silence, status 0), or an int of NaN; 1e154 squared is infinite.
  struct bad_file {
    int subformat;
    double value;
    const char* shown;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const bad_file cases[] = {{SF_FORMAT_FLOAT, nan, "nan"},
                            {SF_FORMAT_FLOAT, -inf, "-inf"},
                            {SF_FORMAT_DOUBLE, 1e154, "1e+154"},
                            {SF_FORMAT_DOUBLE, 18446744073709551616.0, "1.84467e+19"}};
  const std::string h = put("h.raw", {1, 2});
  for (const bad_file& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<double> frames(2 * 40, 0.25);
    frames[2 * 33 + 1] = c.value;
    const std::string wav = path("bad.wav");
    test_support::write_audio_values(wav, SF_FORMAT_WAV | c.subformat, 16000, 2, frames);
    for (const bool as_speech : {true, false}) {
      const std::string out = path("out.wav");
      const auto run =
          as_speech ? run_tool({wav, h, out}) : run_tool({"--rate", "16000", h, wav, out});
      EXPECT_EQ(run.status, exit_input_failed);
      EXPECT_NE(run.err.find("'" + wav + "': frame 33 (channel 1) holds " + c.shown),
                std::string::npos)
          << run.err;
      EXPECT_EQ(read_file(out), "");
    }
    const auto batch =
        run_tool({"--batch", list("list.tsv", {wav + "\t" + h + "\t" + path("b.wav")})});
    EXPECT_EQ(batch.status, exit_lines_failed);
    EXPECT_NE(batch.err.find("frame 33"), std::string::npos) << batch.err;
    EXPECT_FALSE(fs::exists(path("b.wav")));
  }
}

bool running_as_root() { return geteuid() == 0; }

TEST_F(Misuse, ABatchReplacesAnOutputAsItsSingleRunWouldWriteIt) {
  if (!running_as_root()) GTEST_SKIP() << "only root can give a file to another user";
  const uid_t nobody = 65534;
  const std::string h = put("h.raw", {1});
  const std::string speech = put("s.raw", {1, 2});
  const std::string out = put("out.raw", {9});
  ASSERT_EQ(chown(out.c_str(), nobody, nobody), 0);
  ASSERT_EQ(chmod(out.c_str(), 06755), 0);
  const auto run = run_tool({"--batch", list("list.tsv", {speech + "\t" + h + "\t" + out})});
  EXPECT_EQ(run.status, exit_ok) << run.err;
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "no set-ID bit carried to the new file";
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_gid, nobody);
  EXPECT_EQ(samples_of(read_file(out)), (samples{16383, 32767}));

  // A read-only output, for a user other than root: the single run cannot open it, and the
  // batch refuses it in the same words instead of replacing it.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  ASSERT_EQ(chmod(out.c_str(), 0444), 0);
  ASSERT_EQ(chown(list("list2.tsv", {speech + "\t" + h + "\t" + out}).c_str(), nobody, nobody), 0);
  run_options as_nobody;
  as_nobody.run_through = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  const auto single = run_tool({speech, h, out}, as_nobody);
  EXPECT_EQ(single.status, exit_output_failed);
  const auto batch = run_tool({"--batch", path("list2.tsv")}, as_nobody);
  EXPECT_EQ(batch.status, exit_lines_failed);
  EXPECT_NE(batch.err.find(single.err.substr(std::string("tivorna: ").size())), std::string::npos)
      << batch.err << single.err;
  EXPECT_EQ(samples_of(read_file(out)), (samples{16383, 32767}));
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(Misuse, AnAudioPipeIsReadOnceWhateverItsFormat) {
  // A FLAC decoder lost sync on a pipe, an Ogg stream of unknown length was "too long", and the
  // batch's estimate read the pipe before the conversion opened it again (which then hung).
  const samples tone = {300, -200, 100, 4000, -3000, 20, 0, -5, 7, 1000, 2000, -1000};
  const std::string h = put("h.raw", {2, 1});
  struct piped_format {
    const char* name;
    int format;
  };
  for (const piped_format f : {piped_format{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                               piped_format{"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}}) {
    SCOPED_TRACE(f.name);
    const std::string file = path(std::string("tone.") + f.name);
    test_support::write_audio(file, f.format, 16000, 1, tone);
    const auto regular = run_tool({file, h, path("regular.raw")});
    ASSERT_EQ(regular.status, exit_ok) << regular.err;
    const std::string fifo = path(std::string("pipe.") + f.name);
    for (const bool batch : {false, true}) {
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      run_options feeding;
      feeding.run_through = {"timeout", "20", "sh", "-c",
                             "cat '" + file + "' > '" + fifo + "' & exec \"$0\" \"$@\""};
      const std::string out = path("piped.raw");
      const auto run =
          batch ? run_tool({"--batch", list("list.tsv", {fifo + "\t" + h + "\t" + out})}, feeding)
                : run_tool({fifo, h, out}, feeding);
      EXPECT_EQ(run.status, exit_ok) << run.err;
      EXPECT_EQ(read_file(out), read_file(path("regular.raw")));
      fs::remove(fifo);
      fs::remove(out);
    }
  }
}

TEST_F(Misuse, TheListCheckComparesWhatPathsReach) {
  const std::string h = put("h.raw", {1});
  const std::string speech = put("s.raw", {1, 2});
  fs::create_directories(path("real/sub"));
  fs::create_directory_symlink(path("real/sub"), path("linked"));
  fs::create_symlink(path("nowhere.raw"), path("dangling.raw"));
  struct shared_output {
    const char* what;
    std::string first, second;
  };
  const shared_output cases[] = {
      {"a dangling link and where it points", path("dangling.raw"), path("nowhere.raw")},
      {"'..' after a linked folder", path("linked/../x.raw"), path("real/x.raw")},
  };
  for (const shared_output& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = run_tool({"--batch", list("list.tsv", {speech + "\t" + h + "\t" + c.first,
                                                            speech + "\t" + h + "\t" + c.second})});
    EXPECT_EQ(run.status, exit_usage);
    EXPECT_NE(run.err.find("list.tsv:1: the output '" + c.first + "' is also the output of line 2"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(path("nowhere.raw")));
    EXPECT_FALSE(fs::exists(path("real/x.raw")));
  }

  // A list read from standard input, named as an output.
  for (const char* name : {"/dev/stdin", "/proc/self/fd/0"}) {
    run_options piped;
    piped.input = speech + "\t" + h + "\t" + name + "\n";
    const auto run = run_tool({"--batch", "-"}, piped);
    EXPECT_EQ(run.status, exit_usage);
    EXPECT_NE(run.err.find(std::string("-:1: the output '") + name + "' is the list itself"),
              std::string::npos)
        << run.err;
  }

  // A NUL byte would cut the path short; a byte-order mark is no part of the first path.
  const auto cut = run_tool({"--batch", put_bytes("nul.tsv", speech + std::string(1, '\0') + "x\t" +
                                                                 h + "\t" + path("n.raw"))});
  EXPECT_EQ(cut.status, exit_usage);
  EXPECT_NE(cut.err.find("nul.tsv:1: the speech path holds a NUL byte"), std::string::npos)
      << cut.err;
  EXPECT_FALSE(fs::exists(path("n.raw")));
  const auto marked = run_tool({"--batch", put_bytes("bom.tsv", "\xEF\xBB\xBF" + speech + "\t" + h +
                                                                    "\t" + path("m.raw") + "\n")});
  EXPECT_EQ(marked.status, exit_ok) << marked.err;
  EXPECT_EQ(samples_of(read_file(path("m.raw"))), (samples{16383, 32767}));
}

// A list of many lines, each naming files that are not there, refused at its last line.
std::string long_list(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::string n = std::to_string(1000000 + i);
    text += "clean/speaker" + n.substr(4) + "/utterance" + n + ".wav\trooms/room" + n.substr(5) +
            ".wav\treverberant/speaker" + n.substr(4) + "/utterance" + n + ".wav\n";
  }
  return text + "one field\n";
}

TEST_F(Misuse, ALackOfMemoryEndsWithStatusFourAndAListNeedsLittle) {
  if (!address_space_limits_hold) GTEST_SKIP() << "no address-space limit under the sanitizers";
  // A list whose text alone exceeds the memory allowed once aborted (std::bad_alloc).
  run_options tight;
  tight.memory_limit = 48ull << 20;
  const auto run = run_tool({"--batch", put_bytes("list.tsv", long_list(300000))}, tight);
  EXPECT_EQ(run.status, exit_too_large);
  EXPECT_NE(run.err.find("not enough memory to check the list"), std::string::npos) << run.err;

  // 100,000 lines (10 MB) are checked in 120 MB of address space, the program's own included
  // (they once took 180).
  run_options enough;
  enough.memory_limit = 120ull << 20;
  const auto checked = run_tool({"--batch", put_bytes("long.tsv", long_list(100000))}, enough);
  EXPECT_EQ(checked.status, exit_usage);
  EXPECT_NE(checked.err.find("long.tsv:100001: expected speech, response and output"),
            std::string::npos)
      << checked.err.substr(0, 400);
}

TEST_F(Misuse, AFlacRateItCannotHoldIsRefusedBeforeAnythingIsTouched) {
  const std::string h = put("h.raw", {1});
  const std::string flac = path("out.flac");
  const auto highest = run_tool({"--rate", "655350", h, h, flac});
  EXPECT_EQ(highest.status, exit_ok) << highest.err;
  fs::remove(flac);
  const auto beyond = run_tool({"--rate", "655351", h, h, flac});
  EXPECT_EQ(beyond.status, exit_usage);
  EXPECT_NE(beyond.err.find("cannot write '" + flac + "' at 655351 Hz"), std::string::npos)
      << beyond.err;
  EXPECT_FALSE(fs::exists(flac));
  const auto batch =
      run_tool({"--batch", list("list.tsv", {h + "\t" + h + "\t" + flac}), "--rate", "700000"});
  EXPECT_EQ(batch.status, exit_usage);
  EXPECT_NE(batch.err.find("list.tsv:1: cannot write '" + flac + "' at 700000 Hz"),
            std::string::npos)
      << batch.err;
  EXPECT_FALSE(fs::exists(flac));
}

TEST_F(Misuse, AFailedWriteToStandardOutputIsStatusThree) {
  // A closed pipe once ended the run by SIGPIPE, and --help into a full disk gave status 0.
  run_options into_closed_pipe;
  into_closed_pipe.run_through = {"bash", "-c",
                                  "\"$0\" \"$@\" | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}"};
  const auto piped =
      run_tool({put("long.raw", samples(1 << 20, 1000)), put("h.raw", {1}), "/dev/stdout"},
               into_closed_pipe);
  EXPECT_EQ(piped.signal, 0);
  EXPECT_EQ(piped.status, exit_output_failed);
  EXPECT_NE(piped.err.find("cannot write '/dev/stdout'"), std::string::npos) << piped.err;
  for (const char* flag : {"--help", "--version"}) {
    const auto full = run_tool({flag}, through_shell("> /dev/full"));
    EXPECT_EQ(full.status, exit_output_failed) << flag;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  }
}

}  // namespace
