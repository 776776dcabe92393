// The tool end to end, through the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

// The tests compare run.out with these strings whole, so each one holds the line ends as well as
// the words; a change in the tool's wording has to be made here too.
const std::string usage_line = "usage: tivorna.exe clean_speech.raw h.raw out.raw\n";
const std::string raw_message = "\n error on open this RAW file!\n";
const std::string h_message = "\n error on open this h file!\n";

using namespace tivorna;  // the exit statuses

// Adds nothing of its own: it gives the suite the name Tool, while members such as dir_ come from
// the base fixture.
class Tool : public test_support::tool_fixture {};

TEST_F(Tool, ConvolvesScalesAndCutsTheTail) {
  // The full convolution is 0, 0, 3000, -6000, 0, 0, 15, and only as many values as the speech has
  // are kept. The peak 6000 maps to 32767, so 3000 becomes 16383.5, cut toward zero to 16383.
  EXPECT_EQ(convert({1000, -2000, 0, 0, 5}, {0, 0, 3}), (samples{0, 0, 16383, -32767, 0}));
  // The one nonzero value of the convolution, at index 2, lies past the single sample kept.
  EXPECT_EQ(convert({1}, {0, 0, 1}), (samples{0}));
  // The peak magnitude is 32768, which 16 bits hold only as a negative. It scales to -32767, and
  // 16384 * 32767 / 32768 = 16383.5 gives 16383.
  EXPECT_EQ(convert({-32768, 16384}, {1}), (samples{-32767, 16383}));
}

TEST_F(Tool, SamplesAreLittleEndianAndAnOddByteIsIgnored) {
  // 0x0201 = 513 and 0x0403 = 1027; the seventh byte is left unread
  const std::string speech = std::string("\x01\x02\x03\x04\x00\x00\x7f", 7);
  // An h of {1} leaves the samples as they are, so only byte order and scaling show. Read high
  // byte first, the samples would be 258 and 772, and the first output would be 10950.
  const auto run = run_tool({put_bytes("speech.raw", speech), put("h.raw", {1}), path("out.raw")});
  EXPECT_EQ(run.status, exit_ok);
  const std::string out = read_file(path("out.raw"));
  EXPECT_EQ(out.size(), 6u);
  EXPECT_EQ(samples_of(out), (samples{16367, 32767, 0}));  // 513 * 32767 / 1027 = 16367.6
}

TEST_F(Tool, FewerThanThreePathsGiveTheUsageLine) {
  // The first element names its type because the braced ones give the loop nothing to deduce an
  // element type from.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.raw"}, {path("s.raw"), path("h.raw")}}) {
    const auto run = run_tool(args);
    EXPECT_EQ(run.status, exit_usage);
    EXPECT_EQ(run.out, usage_line);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(Tool, ArgumentsAfterTheThirdAreIgnored) {
  const auto run = run_tool({put("speech.raw", {1000, -2000, 0, 0, 5}), put("h.raw", {0, 0, 3}),
                             path("out.raw"), "extra", path("more.raw")});
  EXPECT_EQ(run.status, exit_ok);
  EXPECT_EQ(samples_of(read_file(path("out.raw"))), (samples{0, 0, 16383, -32767, 0}));
  EXPECT_FALSE(std::filesystem::exists(path("more.raw")));
}

TEST_F(Tool, InputsThatCannotBeOpenedAreReportedAndLeaveAnEmptyOutput) {
  const std::string speech = put("speech.raw", {1, 2, 3});
  const std::string h = put("h.raw", {1});
  const std::string missing = path("missing.raw");
  // In the third case both inputs are tried although the first has failed, so both messages come
  // out, speech before h.
  const struct {
    std::string speech, h, out;
  } cases[] = {{missing, h, raw_message},
               {speech, missing, h_message},
               {missing, missing, raw_message + h_message}};
  for (const auto& c : cases) {
    // Written afresh for each case, so that an empty file afterwards shows that this very run
    // emptied it.
    put_bytes("out.raw", "old contents");
    const auto run = run_tool({c.speech, c.h, path("out.raw")});
    EXPECT_EQ(run.status, exit_input_failed);
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(std::filesystem::exists(path("out.raw")));
    EXPECT_EQ(read_file(path("out.raw")), "");
  }
}

TEST_F(Tool, AnOutputThatCannotBeCreatedIsReported) {
  const std::string speech = put("speech.raw", {1, 2, 3});
  const std::string h = put("h.raw", {1});
  std::filesystem::create_directory(path("folder"));
  // One path lacks its parent directories, the other names an existing directory; neither can be
  // opened as a file for writing.
  for (const std::string& out : {path("no/such/folder/out.raw"), path("folder")}) {
    const auto run = run_tool({speech, h, out});
    EXPECT_EQ(run.status, exit_output_failed);
    EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The peak is zero in each of these, so scaling by 32767 / peak would divide by zero. Silence
// comes from the speech in the first and last, from h in the second.
TEST_F(Tool, SilenceStaysSilent) {
  EXPECT_EQ(convert(samples(8, 0), {7, 3, -2}), samples(8, 0));
  EXPECT_EQ(convert({5, -5, 9}, {0, 0}), samples(3, 0));
  EXPECT_EQ(convert(samples(300, 0), {1}), samples(300, 0));
}

TEST_F(Tool, EmptyInputs) {
  // The output is as long as the speech: empty for empty speech, but three zeros when only h is
  // empty.
  EXPECT_EQ(convert({}, {1, 2}), samples{});
  EXPECT_EQ(convert({4, 5, 6}, {}), samples(3, 0));
  // One byte is half a sample, so both files count as empty although their size on disk is not
  // zero.
  const auto run =
      run_tool({put_bytes("speech.raw", "\x01"), put_bytes("h.raw", "\x01"), path("out.raw")});
  EXPECT_EQ(run.status, exit_ok);
  EXPECT_EQ(read_file(path("out.raw")), "");
  const auto odd_h =
      run_tool({put("speech.raw", {4, 5}), put_bytes("h.raw", "\x09"), path("out.raw")});
  EXPECT_EQ(odd_h.status, exit_ok);
  EXPECT_EQ(samples_of(read_file(path("out.raw"))), samples(2, 0));
}

TEST_F(Tool, NamingAnInputAsTheOutputIsRefusedAndTheInputKept) {
  const std::string speech_bytes = sample_bytes({1, 2, 3});
  const std::string speech = put_bytes("speech.raw", speech_bytes);
  const std::string h = put("h.raw", {1});
  // Comparing path text would miss these names, and resolving symbolic links would still miss the
  // hard links; only the identity of the file itself gives all of them away.
  ASSERT_EQ(symlink(speech.c_str(), path("link.raw").c_str()), 0);
  ASSERT_EQ(link(speech.c_str(), path("speech-link.raw").c_str()), 0);
  ASSERT_EQ(link(h.c_str(), path("h-link.raw").c_str()), 0);
  // The refusal has to come before the output is opened for writing, since truncating it would
  // destroy the input under its other name. The reads after the loop check that neither input
  // changed.
  for (const std::string& out : {speech, h, path("link.raw"), dir_.string() + "/./speech.raw",
                                 path("speech-link.raw"), path("h-link.raw")}) {
    const auto run = run_tool({speech, h, out});
    EXPECT_EQ(run.status, exit_output_failed);
    EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("input"), std::string::npos) << run.err;
  }
  EXPECT_EQ(read_file(speech), speech_bytes);
  EXPECT_EQ(samples_of(read_file(h)), samples{1});

  // An input that does not exist yet is reported as such, not read from the output created.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } missing[] = {{{path("new.raw"), h, path("new.raw")}, raw_message},
                 {{speech, path("new2.raw"), path("new2.raw")}, h_message}};
  for (const auto& c : missing) {
    const auto run = run_tool(c.args);
    EXPECT_EQ(run.status, exit_input_failed);
    EXPECT_EQ(run.out, c.message);
    EXPECT_EQ(read_file(c.args[2]), "");
  }
}

TEST_F(Tool, RunningOutOfMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  // __has_feature gets an #if of its own because a compiler that lacks it cannot parse the call,
  // even behind a defined() test on the same line.
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
#endif
  // The full convolution of two inputs of 2^19 samples has 2^20 - 1 values, and the limit of 40ull
  // << 20 bytes is 40 MiB.
  const auto run = run_tool(
      {put("speech.raw", samples(1 << 19, 3)), put("h.raw", samples(1 << 19, 2)), path("out.raw")},
      {"", 40ull << 20});
  EXPECT_EQ(run.status, exit_too_large);
  EXPECT_NE(run.err.find("memory"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(path("out.raw")), "");
}

TEST_F(Tool, AnInputBeyondThirtyTwoBitCountsIsRefusedUnread) {
  // a sparse file of 2^31 samples takes no room on disk; it must be refused, not read
  const std::string speech = put("speech.raw", {1});
  // 2^32 bytes are 2^31 samples, one more than the largest 32-bit signed count, 2147483647. The
  // shift is done in uintmax_t because it would overflow an int.
  std::filesystem::resize_file(speech, std::uintmax_t{1} << 32);
  const auto run = run_tool({speech, put("h.raw", {1}), path("out.raw")});
  EXPECT_EQ(run.status, exit_too_large);
  EXPECT_NE(run.err.find("too long"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(path("out.raw")), "");
}

}  // namespace
