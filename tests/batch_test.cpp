// The batch through the built binary: each line gives the single run's bytes, a bad list is
// refused whole, failures are reported by line, and a stopped batch leaves only whole outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "audio_support.h"
#include "batch/memory_gate.h"
#include "random_samples.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::sample_bytes;
using samples = std::vector<std::int16_t>;
using test_support::noise_samples;
namespace fs = std::filesystem;

// The tool's exit statuses as these tests expect them: 2 when the list is refused before any
// conversion, 5 when the batch began and at least one line failed, a full disk included.
enum : int { ok = 0, usage = 2, lines_failed = 5 };

// Fields stand in the order the list has them, so an initialiser reads like a list line. In the
// first test output holds a bare name until a folder is put before it.
struct line {
  std::string speech, response, output;
};

// Looks at the folder itself, not into subfolders. A set makes the comparison independent of the
// order in which the directory gives its entries, which is unspecified.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The mark is looked for anywhere in the name, so a leftover is found whatever stands before or
// after it.
bool has_temporary(const std::set<std::string>& names) {
  for (const std::string& name : names)
    if (name.find(".tivorna-") != std::string::npos) return true;
  return false;
}

class Batch : public test_support::tool_fixture {
 protected:
  // Lines are written exactly as given, so a test can include comments, blanks and malformed
  // lines. Line i of the vector is line i + 1 of the file, the number the tool's messages use.
  std::string write_list(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return put_bytes(name, text);
  }
  // No newline at the end: write_list adds it, and the test that feeds the list through standard
  // input adds its own.
  static std::string tabbed(const line& l) {
    return l.speech + "\t" + l.response + "\t" + l.output;
  }
  std::string list_of(const std::string& name, const std::vector<line>& lines) {
    std::vector<std::string> text;
    for (const line& l : lines) text.push_back(tabbed(l));
    return write_list(name, text);
  }
  std::string folder(const std::string& name) {
    fs::create_directories(path(name));
    return path(name);
  }
};

// For each setting the single runs come first, as the reference. Then every schedule converts the
// same lines into a folder of its own, and the outputs are compared byte for byte: neither the
// number of jobs nor the memory budget may change a result.
TEST_F(Batch, EachLineGivesTheBytesOfItsSingleRun) {
  // Transforms of 2^1 to 2^16 points, raw and WAV inputs, a stereo response, raw, WAV and FLAC
  // outputs.
  const std::string s1 = put("s1.raw", {12345});
  const std::string s2 = put("s2.raw", noise_samples(200, 1));
  const std::string s3 = put("s3.raw", noise_samples(3000, 2));
  const std::string s4 = put("s4.raw", noise_samples(40000, 3));
  const std::string h1 = put("h1.raw", {-7});
  const std::string h2 = put("h2.raw", noise_samples(57, 4));
  const std::string h3 = put("h3.raw", noise_samples(1500, 5));
  test_support::write_audio(path("s.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1,
                            noise_samples(5000, 6));
  // The count is of values, not frames: 1400 values make 700 frames of two channels.
  test_support::write_audio(path("h2ch.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2,
                            noise_samples(2 * 700, 7));
  // Outputs are bare names so that the same lines can go into the single folder and into each
  // batch folder.
  const std::vector<line> lines = {
      {s1, h1, "a.raw"},
      {s2, h2, "b.raw"},
      {s3, h3, "c.raw"},
      {s4, h3, "d.raw"},
      {s4, h1, "e.wav"},
      {path("s.wav"), h3, "f.raw"},
      {path("s.wav"), path("h2ch.wav"), "g.flac"},
      {s3, path("h2ch.wav"), "h.wav"},
  };
  const std::vector<std::vector<std::string>> settings = {{}, {"--align", "--level", "speech"}};
  // The speech of 40000 samples is 80,000 bytes by itself, far above 1K, so the last schedule has
  // lines that need more than the whole budget. They must still be converted, not refused.
  const std::vector<std::vector<std::string>> schedules = {
      {"--jobs", "1"}, {"--jobs", "4"}, {"--jobs", "4", "--memory", "1K"}};
  for (std::size_t k = 0; k < settings.size(); ++k) {
    const std::string single = folder("single" + std::to_string(k));
    for (const line& l : lines) {
      std::vector<std::string> args = settings[k];
      // Raw inputs carry no rate, and e.wav is made from raw inputs alone, so it needs this one.
      // It equals the rate of the WAV inputs.
      args.insert(args.end(), {"--rate", "16000", l.speech, l.response, single + "/" + l.output});
      const auto run = run_tool(args);
      ASSERT_EQ(run.status, ok) << l.output << ": " << run.err;
    }
    for (std::size_t j = 0; j < schedules.size(); ++j) {
      SCOPED_TRACE(testing::Message() << "settings " << k << ", schedule " << j);
      // One folder for each pair, such as batch12 for settings 1 and schedule 2, so an output left
      // by an earlier run cannot pass for this one's.
      const std::string out = folder("batch" + std::to_string(k) + std::to_string(j));
      std::vector<line> into = lines;
      // Only the copy gets full paths; the comparison below still needs the bare names.
      for (line& l : into) l.output = out + "/" + l.output;
      std::vector<std::string> args = {"--batch", list_of("list", into), "--rate", "16000"};
      args.insert(args.end(), settings[k].begin(), settings[k].end());
      args.insert(args.end(), schedules[j].begin(), schedules[j].end());
      const auto run = run_tool(args);
      EXPECT_EQ(run.status, ok) << run.err;
      EXPECT_EQ(run.out, "");
      // The 8 is the number of entries in lines; change both together.
      EXPECT_NE(run.err.find("tivorna: 8 converted, 0 skipped, 0 failed\n"), std::string::npos)
          << run.err;
      // Compared inside EXPECT_TRUE so that a mismatch prints the output's name, not the binary
      // contents of both files.
      for (const line& l : lines)
        EXPECT_TRUE(read_file(out + "/" + l.output) == read_file(single + "/" + l.output))
            << l.output;
      EXPECT_FALSE(has_temporary(names_in(out)));
    }
  }
}

TEST_F(Batch, ABadListIsRefusedWholeWithEveryBadLineNamed) {
  const std::string s = put("s.raw", noise_samples(100, 1));
  const std::string h = put("h.raw", noise_samples(10, 2));
  fs::create_directory(path("sub"));
  fs::create_hard_link(s, path("s-link.raw"));
  const std::string kept = put_bytes("kept.raw", "kept");
  // Named before the list is written, because one of its lines gives the list itself as the
  // output.
  const std::string list_path = path("list");
  const std::vector<std::string> lines = {
      "# speech, response, output",
      s + "\t" + h + "\t" + path("good.raw"),           // 2
      s + "\t" + h,                                     // 3: two fields
      "",                                               // blank
      s + "\t" + h + "\t" + path("x.raw") + "\textra",  // 5: four fields
      s + "\t\t" + path("y.raw"),                       // 6: an empty field
      s + "\t" + h + "\t" + path("sub/../kept.raw"),    // 7: kept.raw, as line 8
      s + "\t" + h + "\t" + kept,                       // 8
      s + "\t" + h + "\t" + path("s-link.raw"),         // 9: s.raw by another name
      h + "\t" + h + "\t" + path("./h.raw"),            // 10: its own input
      s + "\t" + h + "\t" + path("z.ogg"),              // 11: not written
      s + "\t" + h + "\t" + path("z.wav"),              // 12: no rate
      s + "\t" + h + "\t" + list_path,                  // 13: the list itself
      "   \t ",                                         // blank
  };
  write_list("list", lines);
  const auto run = run_tool({"--batch", list_path});
  EXPECT_EQ(run.status, usage);
  // Both lines of the clash, 7 and 8, must be named, and all bad lines in one run, not just the
  // first.
  for (int bad : {3, 5, 6, 7, 8, 9, 10, 11, 12, 13})
    EXPECT_NE(run.err.find("tivorna: " + list_path + ":" + std::to_string(bad) + ": "),
              std::string::npos)
        << bad << "\n"
        << run.err;
  for (int good : {1, 2, 4, 14})
    EXPECT_EQ(run.err.find(list_path + ":" + std::to_string(good) + ":"), std::string::npos)
        << good << "\n"
        << run.err;
  for (const char* own_input : {":9: the output '", ":10: the output '"})
    EXPECT_NE(run.err.find(own_input), std::string::npos) << run.err;
  // The message gives the path as the list wrote it, not the name of the input it turned out to
  // be.
  EXPECT_NE(run.err.find(":9: the output '" + path("s-link.raw") + "' is one of its inputs"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(":8: the output '" + kept + "' is also the output of line 7"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(path("good.raw")));
  EXPECT_EQ(read_file(kept), "kept");
  EXPECT_FALSE(has_temporary(names_in(path(""))));
}

TEST_F(Batch, AFailingLineIsReportedAndTheOthersGoOn) {
  const std::string s = put("s.raw", noise_samples(300, 1));
  const std::string h = put("h.raw", noise_samples(30, 2));
  // The file exists and can be opened but holds no audio, so it fails at reading, while
  // missing.raw fails at opening. The two messages below differ accordingly.
  const std::string text_wav = put_bytes("text.wav", "not a sound file at all\n");
  const std::string replaced = put_bytes("old.raw", "old");
  const std::vector<line> lines = {{s, h, path("o1.raw")},
                                   {path("missing.raw"), h, path("o2.raw")},
                                   {s, text_wav, replaced},
                                   {s, h, path("o4.raw")}};
  std::string list;
  for (const line& l : lines) list += tabbed(l) + "\n";
  const auto run = run_tool({"--batch", "-"}, {list});
  EXPECT_EQ(run.status, lines_failed) << run.err;
  const auto at = [&](int n) { return "tivorna: -:" + std::to_string(n) + ": cannot "; };
  EXPECT_NE(run.err.find(at(2) + "open '" + path("missing.raw") + "'"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(at(3) + "read '" + text_wav + "'"), std::string::npos) << run.err;
  // Standard error is no terminal: no progress, only these lines and the summary.
  std::size_t lines_said = 0;
  // The comparison counts as 1 for each newline and 0 otherwise. Three are expected: two failures
  // and the summary.
  for (char c : run.err) lines_said += c == '\n';
  EXPECT_EQ(lines_said, 3u) << run.err;
  EXPECT_NE(run.err.find("tivorna: 2 converted, 0 skipped, 2 failed\n"), std::string::npos);
  EXPECT_EQ(read_file(path("o1.raw")), read_file(path("o4.raw")));
  // 300 samples of two bytes. The output is as long as the speech; the full convolution would have
  // 300 + 30 - 1 = 329 samples, or 658 bytes.
  EXPECT_EQ(read_file(path("o1.raw")).size(), 600u);
  EXPECT_FALSE(fs::exists(path("o2.raw")));
  // A failed line must leave an output that was already there untouched.
  EXPECT_EQ(read_file(replaced), "old");
  EXPECT_FALSE(has_temporary(names_in(path(""))));
}

TEST_F(Batch, SkipExistingResumesWhereABatchStopped) {
  const std::string s = put("s.raw", noise_samples(300, 1));
  const std::string h = put("h.raw", noise_samples(30, 2));
  const std::string list = list_of("list", {{s, h, path("o1.raw")},
                                            {s, h, path("o2.raw")},
                                            {s, h, path("o3.raw")},
                                            {s, h, path("o4.raw")}});
  // Text that no conversion here would give, so a skipped file can be told from one made anew.
  put_bytes("o1.raw", "done before");
  put_bytes("o3.raw", "done before");
  const auto resumed = run_tool({"--batch", list, "--skip-existing", "--progress"});
  EXPECT_EQ(resumed.status, ok) << resumed.err;
  // The total counts all four lines, the skipped ones included.
  EXPECT_NE(resumed.err.find("/4 lines"), std::string::npos) << resumed.err;
  EXPECT_NE(resumed.err.find("tivorna: 2 converted, 2 skipped, 0 failed\n"), std::string::npos)
      << resumed.err;
  EXPECT_EQ(read_file(path("o1.raw")), "done before");
  EXPECT_EQ(read_file(path("o3.raw")), "done before");
  EXPECT_EQ(read_file(path("o2.raw")).size(), 600u);

  // Without --skip-existing the outputs already there are replaced: o1.raw loses its text and
  // equals o2.raw, made from the same inputs.
  const auto again = run_tool({"--batch", list});
  EXPECT_EQ(again.status, ok) << again.err;
  EXPECT_EQ(read_file(path("o1.raw")), read_file(path("o2.raw")));
}

TEST_F(Batch, ShardsTogetherTakeEveryLineOnce) {
  const std::string s = put("s.raw", noise_samples(100, 1));
  const std::string h = put("h.raw", noise_samples(10, 2));
  const std::string out = folder("out");
  std::vector<std::string> lines = {"# seven conversions, comments and blank lines between"};
  for (int i = 0; i < 7; ++i) {
    lines.push_back(s + "\t" + h + "\t" + out + "/" + std::to_string(i));
    // Puts a blank line after conversion 1 and a comment after conversion 4, so positions among
    // the conversions and line numbers in the file drift apart.
    if (i % 3 == 1) lines.push_back(i == 1 ? "" : "# a comment");
  }
  const std::string list = write_list("list", lines);
  std::set<std::string> before;
  for (int k = 1; k <= 3; ++k) {
    const auto run = run_tool({"--batch", list, "--shard", std::to_string(k) + "/3"});
    EXPECT_EQ(run.status, ok) << run.err;
    std::set<std::string> taken;
    // Shard k takes every third conversion from k - 1 on: 0, 3, 6 for the first, 1, 4 for the
    // second, 2, 5 for the third. Comments and blanks are not counted.
    for (int i = k - 1; i < 7; i += 3) taken.insert(std::to_string(i));
    std::set<std::string> now = names_in(out);
    std::set<std::string> added;
    for (const std::string& name : now)
      if (before.count(name) == 0) added.insert(name);
    EXPECT_EQ(added, taken) << "shard " << k;
    before = now;
  }
  EXPECT_EQ(before.size(), 7u);
}

TEST_F(Batch, ASignalStopsTheBatchAndLeavesOnlyWholeOutputs) {
  // Lines of a transform of 2^18 points: tens of milliseconds each, hundreds of them.
  const std::string s = put("s.raw", noise_samples(200000, 1));
  const std::string h = put("h.raw", noise_samples(16000, 2));
  // The reference for every output below, since all lines have the same inputs. The result of
  // 200000 + 16000 - 1 = 215999 values is what calls for 2^18 points.
  const auto single = run_tool({s, h, path("single.raw")});
  ASSERT_EQ(single.status, ok) << single.err;
  const std::string whole = read_file(path("single.raw"));
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const std::string out = folder("out" + std::to_string(signal_number));
    std::vector<line> lines;
    for (int i = 0; i < 400; ++i) lines.push_back({s, h, out + "/" + std::to_string(i) + ".raw"});
    test_support::run_options options;
    options.signal = signal_number;
    // The signal waits for the first output, so it arrives when the batch is under way and at
    // least one whole file is there to check.
    options.signal_when_exists = out + "/0.raw";
    const auto run = run_tool({"--batch", list_of("list", lines), "--jobs", "3"}, options);
    // The process must end by the signal itself, not by an ordinary exit status, so that its
    // caller can tell it was interrupted.
    EXPECT_EQ(run.signal, signal_number) << run.status << run.err;
    EXPECT_NE(run.err.find("stopped by SIG"), std::string::npos) << run.err;
    const std::set<std::string> names = names_in(out);
    EXPECT_FALSE(has_temporary(names));
    // Fewer files than lines shows that the batch stopped early and did not merely finish before
    // the signal took effect.
    EXPECT_LT(names.size(), lines.size());
    for (const std::string& name : names)
      EXPECT_TRUE(read_file(out + "/" + name) == whole) << name << " is not whole";
  }
}

TEST_F(Batch, AFullDiskStopsTheBatch) {
  // A file system of 256 KiB of its own, mounted in a user namespace: a real ENOSPC, no root.
  test_support::run_options namespaced;
  // In the script $1 is the folder to mount on, and after the shift "$@" is the tool with its
  // arguments. The mount is seen only inside the namespace, so the folder must be listed there,
  // after the tool has run; s keeps the tool's status past ls. Status 99 means that the mount
  // failed.
  namespaced.run_through = {"unshare",
                            "--user",
                            "--map-root-user",
                            "--mount",
                            "sh",
                            "-c",
                            "d=$1; shift; mount -t tmpfs -o size=256k tmpfs \"$d\" || exit 99; "
                            "\"$@\"; s=$?; ls -A \"$d\"; exit $s",
                            "sh",
                            folder("small")};
  // A harmless run through the same wrapper tells whether the machine allows the mount at all;
  // without it a refusal would look like a failure of the batch.
  const auto probe = run_tool({"--version"}, namespaced);
  if (probe.status != ok) GTEST_SKIP() << "no user namespace with a tmpfs here: " << probe.err;

  const std::string s = put("s.raw", noise_samples(50000, 1));  // 100,000 bytes out a line
  const std::string h = put("h.raw", noise_samples(100, 2));
  std::vector<line> lines;
  for (int i = 1; i <= 10; ++i)
    lines.push_back({s, h, path("small/" + std::to_string(i) + ".raw")});
  const std::string list = list_of("list", lines);
  const auto run = run_tool({"--batch", list, "--jobs", "1"}, namespaced);
  EXPECT_EQ(run.status, lines_failed) << run.err;
  EXPECT_NE(
      run.err.find(list + ":3: cannot write '" + lines[2].output + "': " + std::strerror(ENOSPC)),
      std::string::npos)
      << run.err;
  // Unlike a bad input, a full disk ends the batch: 2 converted, 1 failed and 7 not begun make up
  // the 10 lines.
  EXPECT_NE(run.err.find("tivorna: 2 converted, 0 skipped, 1 failed, 7 not done\n"),
            std::string::npos)
      << run.err;
  // This is what ls printed. With -A it shows hidden names too, so neither a partial 3.raw nor a
  // temporary file was left.
  EXPECT_EQ(run.out, "1.raw\n2.raw\n");
}

// In one process: who the memory gate lets in, and when.
TEST(MemoryGate, LetsInInOrderWhatFitsAndALargeNeedAlone) {
  using namespace std::chrono_literals;
  tivorna::memory_gate gate(10);
  // The first argument is the ticket, the second the need: 6 of the 10 are now taken.
  ASSERT_TRUE(gate.enter(0, 6));
  // Asked from another thread because enter blocks: 6 + 6 = 12 is over the budget.
  auto large = std::async(std::launch::async, [&] { return gate.enter(1, 6); });
  EXPECT_EQ(large.wait_for(50ms), std::future_status::timeout);
  // It would fit beside the 6 running, but the one before it asked first.
  auto small = std::async(std::launch::async, [&] { return gate.enter(2, 1); });
  EXPECT_EQ(small.wait_for(50ms), std::future_status::timeout);
  // Each leave gives back what its enter took. Now both waiters fit, 6 + 1 = 7.
  gate.leave(6);
  EXPECT_TRUE(large.get());
  EXPECT_TRUE(small.get());
  gate.leave(6);
  gate.leave(1);

  ASSERT_TRUE(gate.enter(3, 30));  // larger than the budget: in, once nothing runs
  auto waiting = std::async(std::launch::async, [&] { return gate.enter(4, 1); });
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  // Closing wakes the waiter with false, though the 30 were never given back. Without it the get
  // below would block for good.
  gate.close();
  EXPECT_FALSE(waiting.get());
}

// The list's order, not the order the jobs come to ask in: a later line that would run alone
// (and then wait on a pipe) must not shut out the lines listed before it; a skipped line's turn
// goes by.
TEST(MemoryGate, TicketsGoInTheListsOrderAndSkippedOnesPass) {
  using namespace std::chrono_literals;
  tivorna::memory_gate gate(10);
  auto alone = std::async(std::launch::async, [&] { return gate.enter(3, 30); });
  // The gate is empty, yet ticket 3 waits, because tickets 0 to 2 have neither entered nor passed.
  EXPECT_EQ(alone.wait_for(50ms), std::future_status::timeout);
  ASSERT_TRUE(gate.enter(0, 4));
  // Ticket 2 may pass before ticket 1 has asked; its turn is then stepped over when it comes.
  gate.pass(2);
  ASSERT_TRUE(gate.enter(1, 4));  // beside line 0, before line 3 however early it asked
  // It is ticket 3's turn now, but 8 are still held, and a need above the budget enters only when
  // nothing runs.
  EXPECT_EQ(alone.wait_for(50ms), std::future_status::timeout);
  gate.leave(4);
  gate.leave(4);
  EXPECT_TRUE(alone.get());
  gate.leave(30);
}

}  // namespace
