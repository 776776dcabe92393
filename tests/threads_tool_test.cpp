#include <gtest/gtest.h>
#include <sndfile.h>

#include <random>
#include <string>
#include <vector>

#include "audio_support.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::tool_fixture;

std::vector<std::int16_t> noise(std::size_t count, unsigned seed) {
  std::mt19937 engine(seed);
  std::uniform_int_distribution<int> any(-20000, 20000);
  std::vector<std::int16_t> samples(count);
  for (auto& s : samples) s = static_cast<std::int16_t>(any(engine));
  return samples;
}

class ThreadsOption : public tool_fixture {
 protected:
  // The output's bytes at each thread count, expecting them all to be those of one thread.
  void expect_same_bytes_at_every_count(const std::string& speech, const std::string& response,
                                        const std::string& out_name) {
    std::string one;
    for (const char* threads : {"1", "2", "3", "8"}) {
      SCOPED_TRACE(threads);
      const auto run =
          run_tool({"--no-plan-cache", "--threads", threads, speech, response, path(out_name)});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string bytes = read_file(path(out_name));
      if (one.empty()) one = bytes;
      EXPECT_TRUE(bytes == one);
    }
  }
};

TEST_F(ThreadsOption, OneTransformGivesTheSameBytesAtEveryThreadCount) {
  expect_same_bytes_at_every_count(put("speech.raw", noise(300000, 1)),
                                   put("h.raw", noise(16000, 2)), "out.raw");
}

TEST_F(ThreadsOption, BlockPathGivesTheSameBytesAtEveryThreadCount) {
  // one partition, mono
  expect_same_bytes_at_every_count(put("speech.raw", noise(1500000, 3)),
                                   put("h.raw", noise(20000, 4)), "out.raw");
  // several partitions, a stereo speech through a mono response
  const std::string speech = path("speech.wav");
  test_support::write_audio(speech, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2,
                            noise(2 * 900000, 5));
  const std::string response = path("h.wav");
  test_support::write_audio(response, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, noise(200000, 6));
  expect_same_bytes_at_every_count(speech, response, "out.wav");
}

TEST_F(ThreadsOption, BadCountsAreRefused) {
  for (const char* bad : {"0", "-1", "1025", "x", ""}) {
    const auto run = run_tool({"--threads", bad, path("a"), path("b"), path("c")});
    EXPECT_EQ(run.status, 2) << bad;
  }
}

}  // namespace
