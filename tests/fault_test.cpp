// Faults through the built binary beyond those of the tool tests: each run ends with the
// documented status and message, and no input is changed by it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli/exit_status.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::sample_bytes;
using test_support::samples_of;
using test_support::write_file;
using samples = std::vector<std::int16_t>;

using namespace tivorna;  // the exit statuses

class Fault : public test_support::tool_fixture {};

bool running_as_root() { return geteuid() == 0; }

TEST_F(Fault, AFolderAsAnInputIsAReadError) {
  const std::string speech_bytes = sample_bytes({1, 2, 3});
  const std::string speech = put_bytes("speech.raw", speech_bytes);
  const std::string h = put_bytes("h.raw", sample_bytes({1}));
  std::filesystem::create_directory(path("folder"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{path("folder"), h},
                                               std::vector<std::string>{speech, path("folder")}}) {
    const auto run = run_tool({args[0], args[1], path("out.raw")});
    EXPECT_EQ(run.status, exit_input_failed);
    EXPECT_NE(run.err.find(path("folder")), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(path("out.raw")), "");
  }
  EXPECT_EQ(read_file(speech), speech_bytes);
}

TEST_F(Fault, OneFileAsBothInputsIsConvolvedWithItself) {
  const std::string bytes = sample_bytes({1, 2});
  const std::string both = put_bytes("both.raw", bytes);
  const auto run = run_tool({both, both, path("out.raw")});
  EXPECT_EQ(run.status, exit_ok) << run.err;
  // {1, 2} * {1, 2} = {1, 4, 4}, whose peak 4 counts though the last value is cut off
  EXPECT_EQ(samples_of(read_file(path("out.raw"))), (samples{8191, 32767}));
  EXPECT_EQ(read_file(both), bytes);
}

TEST_F(Fault, EveryPathMayBeAPipe) {
  const std::string speech = put_bytes("speech.raw", sample_bytes({1000, -2000, 0, 0, 5}));
  const std::string h = put_bytes("h.raw", sample_bytes({0, 0, 3}));
  const std::string expected = sample_bytes({0, 0, 16383, -32767, 0});

  const auto piped_speech = run_tool({"/dev/stdin", h, path("out.raw")}, {read_file(speech)});
  EXPECT_EQ(piped_speech.status, exit_ok) << piped_speech.err;
  EXPECT_EQ(read_file(path("out.raw")), expected);

  const auto piped_h = run_tool({speech, "/dev/stdin", path("out.raw")}, {read_file(h)});
  EXPECT_EQ(piped_h.status, exit_ok) << piped_h.err;
  EXPECT_EQ(read_file(path("out.raw")), expected);

  const auto piped_out = run_tool({speech, h, "/dev/stdout"});
  EXPECT_EQ(piped_out.status, exit_ok) << piped_out.err;
  EXPECT_EQ(piped_out.out, expected);
}

TEST_F(Fault, TinyAndOddSizes) {
  // Prefixes of one speech sample 0x2010 and one response sample -1, with a stray third byte.
  const std::string speech_bytes("\x10\x20\x30", 3);
  const std::string h_bytes("\xff\xff\x7f", 3);
  const struct {
    std::size_t speech, h;
    samples out;
  } cases[] = {{1, 1, {}},       {1, 2, {}},  {1, 3, {}},       {2, 1, {0}},     {2, 2, {-32767}},
               {2, 3, {-32767}}, {3, 1, {0}}, {3, 2, {-32767}}, {3, 3, {-32767}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speech << " speech bytes, " << c.h << " response bytes");
    const std::string speech = put_bytes("speech.raw", speech_bytes.substr(0, c.speech));
    const std::string h = put_bytes("h.raw", h_bytes.substr(0, c.h));
    const auto run = run_tool({speech, h, path("out.raw")});
    EXPECT_EQ(run.status, exit_ok) << run.err;
    EXPECT_EQ(run.out + run.err, "");
    const std::string out = read_file(path("out.raw"));
    EXPECT_EQ(out.size(), c.speech / 2 * 2);
    EXPECT_EQ(samples_of(out), c.out);
    EXPECT_EQ(read_file(speech), speech_bytes.substr(0, c.speech));
  }
}

TEST_F(Fault, LengthsAroundATransformSize) {
  // Full lengths of 4 and 5 samples: a transform of exactly 4 points, and the first of 8.
  const struct {
    samples speech, h, out;
  } cases[] = {{{1, 1, 1}, {1, 1}, {16383, 32767, 32767}},
               {{1, 1, 1}, {1, 1, 1}, {10922, 21844, 32767}}};
  for (const auto& c : cases) {
    const auto run = run_tool({put_bytes("speech.raw", sample_bytes(c.speech)),
                               put_bytes("h.raw", sample_bytes(c.h)), path("o.raw")});
    EXPECT_EQ(run.status, exit_ok) << run.err;
    EXPECT_EQ(samples_of(read_file(path("o.raw"))), c.out);
  }
}

TEST_F(Fault, AFullDiskIsReportedWhateverTheOutputsLength) {
  // One sample stays in the stream's buffer until the close, which must be checked; 32768
  // samples fill whole writes; no sample at all writes nothing and so cannot fail.
  const struct {
    std::size_t samples;
    int status;
  } cases[] = {{1, exit_output_failed}, {32768, exit_output_failed}, {0, exit_ok}};
  const std::string h = put_bytes("h.raw", sample_bytes({1}));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples");
    const auto run =
        run_tool({put_bytes("speech.raw", sample_bytes(samples(c.samples, 9))), h, "/dev/full"});
    EXPECT_EQ(run.status, c.status);
    if (c.status == exit_output_failed)
      EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
    else
      EXPECT_EQ(run.err, "");
  }
}

TEST_F(Fault, PermissionsAreHonoured) {
  // Root is allowed past every permission: under root the tool runs as nobody (through setpriv,
  // as the batch's permission test does), who must be able to work in the test's folder.
  test_support::run_options unprivileged;
  if (running_as_root()) {
    std::filesystem::permissions(path(""), std::filesystem::perms::all);
    unprivileged.run_through = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const std::string speech_bytes = sample_bytes({1, 2, 3});
  const std::string speech = put_bytes("speech.raw", speech_bytes);
  const std::string h = put_bytes("h.raw", sample_bytes({1}));

  const std::string locked = put_bytes("locked.raw", sample_bytes({5}));
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const auto unreadable = run_tool({locked, h, path("out.raw")}, unprivileged);
  EXPECT_EQ(unreadable.status, exit_input_failed);
  EXPECT_EQ(unreadable.out, "\n error on open this RAW file!\n");
  EXPECT_EQ(read_file(path("out.raw")), "");

  std::filesystem::create_directory(path("read-only"));
  std::filesystem::permissions(
      path("read-only"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string out = path("read-only/out.raw");
  const auto unwritable = run_tool({speech, h, out}, unprivileged);
  EXPECT_EQ(unwritable.status, exit_output_failed);
  EXPECT_NE(unwritable.err.find(out), std::string::npos) << unwritable.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(read_file(speech), speech_bytes);
}

}  // namespace
