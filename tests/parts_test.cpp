// The parts written apart through the built tool (--reverberant, --noise-out, a batch line's
// seventh and eighth fields): they sum to the output within one unit, leave its bytes as they
// are, keep each noise's ratio, and are refused where they name another of the files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "random_samples.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::pseudo_random;
using test_support::read_file;
using test_support::run_tool;
using test_support::samples_of;

std::vector<float> floats_of(const std::string& bytes) {
  std::vector<float> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), 4 * values.size());
  return values;
}

double energy(const std::vector<float>& values) {
  double sum = 0;
  for (const float v : values) sum += double(v) * double(v);
  return sum;
}

class Parts : public test_support::tool_fixture {
 protected:
  void SetUp() override {
    tool_fixture::SetUp();
    put("s.raw", pseudo_random(4000, 1, 9000));
    std::vector<std::int16_t> h = pseudo_random(900, 2, 3000);
    h[0] = 30000;
    put("h.raw", h);
    put("n1.raw", pseudo_random(2500, 3, 8000));
    put("n2.raw", pseudo_random(7000, 4, 4000));
    put_bytes("mix.tsv",
              "bg\t" + path("n1.raw") + "\tbackground\nfg\t" + path("n2.raw") + "\tforeground\n");
    put_bytes("one.tsv", "bg\t" + path("n1.raw") + "\tbackground\n");
  }

  test_support::tool_run tool(std::vector<std::string> args) {
    args.insert(args.begin(), {"--rate", "16000"});
    return run_tool(args);
  }

  std::vector<std::string> parts() const {
    return {"--reverberant", path("r.raw"), "--noise-out", path("z.raw")};
  }
};

// output - reverberant - noise is -1, 0 or 1 at every sample, and the output keeps the bytes it
// has without the parts: several noises, today's --noise, and none (a silent noise part).
TEST_F(Parts, SumToTheOutputWithinOneAndLeaveItsBytes) {
  const std::vector<std::vector<std::string>> recipes = {
      {"--noises", path("mix.tsv"), "--noise-count", "3", "--snr", "-2:4", "--seed", "5"},
      {"--noise", path("n1.raw"), "--snr", "0:6", "--noise-offset", "random"},
      {},
  };
  for (const auto& recipe : recipes) {
    std::vector<std::string> args = recipe;
    args.insert(args.end(), {path("s.raw"), path("h.raw"), path("o.raw")});
    auto run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string plain = read_file(path("o.raw"));
    const std::vector<std::string> written = parts();
    args.insert(args.begin(), written.begin(), written.end());
    run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(path("o.raw")), plain) << (recipe.empty() ? "" : recipe[0]);
    const auto o = samples_of(plain);
    const auto r = samples_of(read_file(path("r.raw")));
    const auto z = samples_of(read_file(path("z.raw")));
    ASSERT_EQ(r.size(), o.size());
    ASSERT_EQ(z.size(), o.size());
    bool any_noise = false;
    for (std::size_t i = 0; i < o.size(); ++i) {
      const int d = o[i] - r[i] - z[i];
      ASSERT_TRUE(d >= -1 && d <= 1) << "sample " << i << ": " << d;
      any_noise = any_noise || z[i] != 0;
    }
    EXPECT_EQ(any_noise, !recipe.empty());
  }
}

// Float parts, nothing truncated: the noise's ratio to the reverberant speech is the one drawn.
TEST_F(Parts, FloatPartsKeepTheNoisesRatio) {
  for (const char* snr : {"7", "-3.25"}) {
    std::vector<std::string> args = parts();
    args.insert(args.end(), {"--sample-format", "f32", "--noises", path("one.tsv"), "--snr", snr,
                             path("s.raw"), path("h.raw"), path("o.raw")});
    const auto run = tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const double measured = 10 * std::log10(energy(floats_of(read_file(path("r.raw")))) /
                                            energy(floats_of(read_file(path("z.raw")))));
    EXPECT_NEAR(measured, std::stod(snr), 0.01);
  }
}

// A part that names an input or another of the files written is refused before anything is
// written, as the early target is; a format never written is a usage error.
TEST_F(Parts, NamingAnotherFileIsRefused) {
  const std::string s = path("s.raw"), h = path("h.raw"), o = path("o.raw");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* words;
  } cases[] = {
      {{"--reverberant", s, s, h, o}, 3, "is one of the inputs"},
      {{"--noise-out", h, s, h, o}, 3, "is one of the inputs"},
      {{"--noise", path("n1.raw"), "--snr", "3", "--noise-out", path("n1.raw"), s, h, o},
       3,
       "is one of the inputs"},
      {{"--reverberant", o, s, h, o}, 3, "another file the conversion writes"},
      {{"--reverberant", path("p.raw"), "--noise-out", path("p.raw"), s, h, o},
       3,
       "another file the conversion writes"},
      {{"--early", path("e.raw"), "--noise-out", path("e.raw"), s, h, o},
       3,
       "another file the conversion writes"},
      {{"--reverberant", path("r.mp3"), s, h, o}, 2, "cannot write"},
      {{"--report", path("p.tsv"), "--noise-out", path("p.tsv"), s, h, o}, 3, "p.tsv"},
      {{"--noise-report", path("p.tsv"), "--reverberant", path("p.tsv"), s, h, o},
       2,
       "is one of the conversion's files"},
  };
  for (const auto& c : cases) {
    const auto run = tool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path("o.raw")));
  }
}

// A batch line's seventh and eighth fields are its parts, written as a single run writes them;
// a line without them takes the command line's.
TEST_F(Parts, BatchFieldsSevenAndEightAreTheParts) {
  const std::string s = path("s.raw"), h = path("h.raw");
  put_bytes("list.tsv", s + "\t" + h + "\t" + path("a.raw") + "\t\t\t\t" + path("ra.raw") + "\t" +
                            path("za.raw") + "\n" + s + "\t" + h + "\t" + path("b.raw") + "\n");
  const auto run = tool({"--batch", path("list.tsv"), "--noises", path("mix.tsv"), "--snr", "2",
                         "--noise-count", "2", "--noise-out", path("zb.raw")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::exists(path("rb.raw")));
  const std::string batch[] = {read_file(path("a.raw")), read_file(path("ra.raw")),
                               read_file(path("za.raw")), read_file(path("b.raw")),
                               read_file(path("zb.raw"))};
  auto single =
      tool({"--noises", path("mix.tsv"), "--snr", "2", "--noise-count", "2", "--reverberant",
            path("ra.raw"), "--noise-out", path("za.raw"), s, h, path("a.raw")});
  ASSERT_EQ(single.status, 0) << single.err;
  single = tool({"--noises", path("mix.tsv"), "--snr", "2", "--noise-count", "2", "--noise-out",
                 path("zb.raw"), s, h, path("b.raw")});
  ASSERT_EQ(single.status, 0) << single.err;
  const char* names[] = {"a.raw", "ra.raw", "za.raw", "b.raw", "zb.raw"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read_file(path(names[i])), batch[i]) << names[i];

  // One part given to two lines, and a part that is another line's output: the list is refused.
  put_bytes("clash.tsv", s + "\t" + h + "\t" + path("a.raw") + "\t\t\t\t" + path("b.raw") + "\n" +
                             s + "\t" + h + "\t" + path("b.raw") + "\n");
  const auto refused = tool({"--batch", path("clash.tsv")});
  EXPECT_EQ(refused.status, 2) << refused.err;
  EXPECT_NE(refused.err.find("is also a part written by"), std::string::npos) << refused.err;
}

}  // namespace
