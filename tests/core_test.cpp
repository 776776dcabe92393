// The conversion core in process: its failures as values, the channel pairing and the plans.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "bits.h"
#include "convert/convert_files.h"
#include "core/plan_cache.h"
#include "core/reverberate.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using tivorna::failure_kind;
using tivorna::file_role;
using samples = std::vector<std::int16_t>;

// Covers the conversion both through files and in memory. The fixture's cases write raw samples to
// disk, run convert_files and read the failures from the returned report, while the others call
// paired_channels, reverberate or a plan cache directly. reverberate returns a variant, so a case
// asks it for a failure or for a reverberation. The plan cases rest on one fact: 3000 samples by
// 500 give 3499, which the convolution carries out at 4096 points.
class Core : public test_support::tool_fixture {
 protected:
  // Raw inputs carry no rate, and leaving rate at 0 supplies none, which is what makes the o4.wav
  // case end in rate_needed.
  tivorna::file_report convert(const std::string& speech, const std::string& response,
                               const std::string& output, int rate = 0) {
    return tivorna::convert_files(tivorna::request_for(speech, response, output, {}, rate));
  }
};

TEST_F(Core, FailuresComeBackInTheOrderTheyHappened) {
  const std::string speech = put("speech.raw", {1, 2, 3});
  const std::string h = put("h.raw", {1});
  std::filesystem::create_directory(path("folder"));
  const std::string missing = path("missing.raw");
  const struct {
    std::string speech, response, output;
    // Compared position by position, so a case with two failures also fixes which one is reported
    // first.
    std::vector<failure_kind> kinds;
    // Whether the path exists after the call, not whether the call made it: the speech file and
    // /dev/full are there beforehand.
    bool output_created;
  } cases[] = {
      {speech, h, speech, {failure_kind::output_is_input}, true},
      {missing,
       missing,
       path("o1.raw"),
       {failure_kind::input_unopened, failure_kind::input_unopened},
       true},
      {missing,
       h,
       path("no/such/o2.raw"),
       {failure_kind::input_unopened, failure_kind::output_uncreated},
       false},
      {path("folder"), h, path("o3.raw"), {failure_kind::input_unreadable}, true},
      {speech, h, path("o4.wav"), {failure_kind::rate_needed}, false},
      {speech, h, path("o5.ogg"), {failure_kind::output_unsupported}, false},
      {speech, h, "/dev/full", {failure_kind::output_unwritten}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const tivorna::file_report report = convert(c.speech, c.response, c.output);
    // The sizes must agree before the loop below, which indexes the report's failures by the
    // expected count.
    ASSERT_EQ(report.failures.size(), c.kinds.size());
    for (std::size_t i = 0; i < c.kinds.size(); ++i)
      EXPECT_EQ(report.failures[i].kind, c.kinds[i]) << i;
    EXPECT_EQ(std::filesystem::exists(c.output), c.output_created);
  }
  // Each failure names its file and its role, and the system's reason where there is one.
  const tivorna::file_report both = convert(missing, path("gone.raw"), path("o6.raw"));
  ASSERT_EQ(both.failures.size(), 2u);
  EXPECT_EQ(both.failures[0].role, file_role::speech);
  EXPECT_EQ(both.failures[0].path, missing);
  EXPECT_EQ(both.failures[0].error, ENOENT);
  EXPECT_EQ(both.failures[1].role, file_role::response);
  // The output is opened even when neither input could be, and it stays empty.
  EXPECT_EQ(read_file(path("o6.raw")), "");
  // The first case named the speech as its own output; the refusal must come before anything
  // truncates or overwrites it.
  EXPECT_EQ(read_file(speech), test_support::sample_bytes({1, 2, 3}));
}

TEST_F(Core, AResponseIsLimitedByTheSpeechsLength) {
  // speech + response - 1 may not pass 2^31 - 1: a sparse response of 2^31 - 1 samples is refused
  // unread beside any speech but one of a single sample.
  const std::string h = put("h.raw", {1});
  // 2^32 - 2 bytes are 2^31 - 1 samples of two bytes. Beside two speech samples the result would
  // need 2 + (2^31 - 1) - 1 = 2^31 samples, one past the limit. The shift is done in uintmax_t
  // because it would overflow an int.
  std::filesystem::resize_file(h, (std::uintmax_t{1} << 32) - 2);
  const tivorna::file_report report = convert(put("speech.raw", {1, 2}), h, path("o.raw"));
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].kind, failure_kind::input_too_long);
  // The response is the file blamed, not the two-sample speech.
  EXPECT_EQ(report.failures[0].path, h);
}

TEST(Reverberate, ChannelsPairWhenOneSideIsMonoOrBothAgree) {
  const struct {
    // A paired value of 0 means the two cannot be paired. Mono goes with any positive count, but 0
    // channels are refused even beside mono.
    int speech, response, paired;
  } cases[] = {{1, 1, 1}, {1, 2, 2}, {2, 1, 2}, {4, 4, 4}, {2, 3, 0}, {3, 2, 0}, {0, 1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(tivorna::paired_channels(c.speech, c.response), c.paired)
        << c.speech << " by " << c.response;

  tivorna::sound speech;
  speech.channels = 2;
  // Channels lie one after another, so this is two frames: 1, 2 for the first channel and 3, 4 for
  // the second. The response below has one frame in each of its three channels, which leaves the
  // channel counts as the only thing wrong.
  speech.samples = samples{1, 2, 3, 4};
  tivorna::sound response;
  response.channels = 3;
  response.samples = samples{1, 1, 1};
  const auto result = tivorna::reverberate(speech, response);
  const auto* f = std::get_if<tivorna::failure>(&result);
  // get_if gives null when the result is a reverberation, so this must stop the test before f is
  // read.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, failure_kind::channel_mismatch);
  EXPECT_NE(f->detail.find("2 channels"), std::string::npos) << f->detail;
}

TEST(Reverberate, ASilentChannelStaysSilentBesideALoudOne) {
  tivorna::sound speech;
  speech.samples = samples{100, -50, 25};
  tivorna::sound response;
  response.channels = 2;
  response.samples = samples{0, 0, 7, -3};  // a silent channel, then a live one
  const auto result = tivorna::reverberate(speech, response);
  const auto& r = std::get<tivorna::reverberation>(result);
  EXPECT_EQ(r.channels, 2);
  // The live channel's whole convolution is 700, -650, 325, -75. Both channels share the peak of
  // 700, so the silent one never divides by a peak of its own. The first three values become
  // 32767, -650 / 700 * 32767 = -30426.5, cut to -30426, and 15213.25, cut to 15213.
  EXPECT_EQ(r.samples, (samples{0, 0, 0, 32767, -30426, 15213}));
}

TEST(PlanCache, PlansGiveTheSameBitsAndStayWithinTheirBudget) {
  std::vector<double> x(3000);
  std::vector<double> h(500);
  // Whole numbers from -1000 to 1000, and from -150 to 150 for h, the same on every run.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = double((i * 7919) % 2001) - 1000;
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = double((i * 104729) % 301) - 150;
  tivorna::sound speech;
  speech.samples = std::vector<double>(x);
  tivorna::sound response;
  response.samples = std::vector<double>(h);
  const auto fresh = std::get<tivorna::reverberation>(tivorna::reverberate(speech, response));

  // Room for one plan of 4096 points only: the second length evicts the first.
  tivorna::plan_cache plans(tivorna::plan_cache::plan_bytes(4096) + 1);
  const auto cached =
      std::get<tivorna::reverberation>(tivorna::reverberate(speech, response, {}, &plans));
  EXPECT_EQ(cached.samples, fresh.samples);
  // The conversion left its plan in the cache, and that plan is counted at exactly its stated
  // size.
  EXPECT_EQ(plans.bytes_held(), tivorna::plan_cache::plan_bytes(4096));
  // Equal pointers mean the held plan was handed out twice. Both results are alive during the
  // comparison, so two separate plans could not share an address.
  EXPECT_EQ(plans.plan_for(4096), plans.plan_for(4096));
  plans.plan_for(2048);
  // The budget has one byte to spare beside the 4096 plan, so the new plan fits only once the old
  // one is gone.
  EXPECT_EQ(plans.bytes_held(), tivorna::plan_cache::plan_bytes(2048));
  // The 4096 plan was evicted above and is built anew here. The temporary shared_ptr keeps it
  // alive until the convolution has returned.
  EXPECT_TRUE(test_support::same_bits(
      spectral::fft_convolve(*plans.plan_for(4096), x.data(), 3000, h.data(), 500),
      spectral::fft_convolve(x.data(), 3000, h.data(), 500)));
}

// A plan of another size than the convolution takes is refused, loudly, where it once gave an
// empty convolution that the conversion wrote out as silence with status 0; and the cache holds
// no plan under another size's name.
TEST(PlanCache, APlanOfAnotherSizeIsRefusedNotSilent) {
  tivorna::plan_cache plans;
  const std::vector<double> x(3000, 1.0);
  const std::vector<double> h(500, 1.0);
  EXPECT_THROW(spectral::fft_convolve(*plans.plan_for(2048), x.data(), 3000, h.data(), 500),
               std::invalid_argument);
  // 3499 is the length of the result, yet it is not a size a plan can have.
  EXPECT_THROW(plans.plan_for(3499), std::invalid_argument);
  EXPECT_THROW(plans.plan_for(0), std::invalid_argument);
  // With the right plan the whole transform length comes back, 4096 values and not just the 3499
  // of the convolution.
  EXPECT_EQ(spectral::fft_convolve(*plans.plan_for(4096), x.data(), 3000, h.data(), 500).size(),
            4096u);
}

TEST(PlanCache, ThreadsShareOnePlanPerLength) {
  tivorna::plan_cache plans;
  std::vector<std::shared_ptr<const spectral::fft_plan>> got(8);
  std::vector<std::thread> threads;
  // got has its full size before any thread starts, so each thread writes its own element without
  // a lock. t is captured by value because the loop goes on changing it.
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] { got[t] = plans.plan_for(1 << 14); });
  // The results may be read only after every thread has been joined.
  for (auto& t : threads) t.join();
  for (const auto& p : got) EXPECT_EQ(p, got[0]);
  EXPECT_EQ(got[0]->size(), 1 << 14);
}

}  // namespace
