/*
 * Runs the built tool from its command line at several thread counts and expects output files that
 * match byte for byte. The shared helper takes the one-thread run as its baseline, and the tests
 * vary the input lengths, file format and channel count passed to it. A last test checks that
 * unusable counts end in exit status 2.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <random>
#include <string>
#include <vector>

#include "audio_support.h"
#include "random_samples.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_tool;
using test_support::tool_fixture;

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
      // A failed run has to stop the helper here: every count writes to the same name, so the file
      // left by the previous run would be read and would match.
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string bytes = read_file(path(out_name));
      if (one.empty()) one = bytes;
      // Comparing inside EXPECT_TRUE keeps whole audio files out of the failure message.
      EXPECT_TRUE(bytes == one);
    }
  }
};

TEST_F(ThreadsOption, OneTransformGivesTheSameBytesAtEveryThreadCount) {
  expect_same_bytes_at_every_count(put("speech.raw", test_support::random_samples(300000, 1)),
                                   put("h.raw", test_support::random_samples(16000, 2)), "out.raw");
}

TEST_F(ThreadsOption, BlockPathGivesTheSameBytesAtEveryThreadCount) {
  // one partition, mono
  expect_same_bytes_at_every_count(put("speech.raw", test_support::random_samples(1500000, 3)),
                                   put("h.raw", test_support::random_samples(20000, 4)), "out.raw");
  // several partitions, a stereo speech through a mono response
  const std::string speech = path("speech.wav");
  // Two channels share the 1800000 samples, which makes 900000 frames.
  test_support::write_audio(speech, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2,
                            test_support::random_samples(2 * 900000, 5));
  const std::string response = path("h.wav");
  test_support::write_audio(response, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1,
                            test_support::random_samples(200000, 6));
  expect_same_bytes_at_every_count(speech, response, "out.wav");
}

// Covers zero, negative, too large, non-numeric and empty counts. The three paths name files that
// are never created.
TEST_F(ThreadsOption, BadCountsAreRefused) {
  for (const char* bad : {"0", "-1", "1025", "x", ""}) {
    const auto run = run_tool({"--threads", bad, path("a"), path("b"), path("c")});
    EXPECT_EQ(run.status, 2) << bad;
  }
}

}  // namespace
