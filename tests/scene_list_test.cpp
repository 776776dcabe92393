// The noise list's lines and refusals, and the scene's draws recomputed from the seed and path.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "core/noise.h"
#include "scenes/noise_list.h"
#include "scenes/noise_report.h"
#include "scenes/scene_draws.h"

namespace {

using tivorna::noise_kind;

// The text packs the awkward forms into seven lines: a byte order mark before the comment, a line
// of blanks, a carriage return before a newline, an empty line, and a last line without a newline.
// Only four of the seven name a noise.
TEST(NoiseList, TakesItsLinesAsABatchListDoes) {
  const std::string text =
      "\xEF\xBB\xBF# a comment\n"
      "hum\tnoises/hum.wav\tbackground\n"
      "   \t \n"
      "door\tdoor.flac\tforeground\t2.5\r\n"
      "\n"
      "fan\t/abs/fan.raw\tpoint-background\t1e-3\n"
      "bell\tbell.wav\tpoint-foreground";
  const auto parsed = tivorna::parse_noise_list(text, "noises.tsv");
  ASSERT_TRUE(std::holds_alternative<tivorna::noise_list>(parsed));
  const auto& noises = std::get<tivorna::noise_list>(parsed).noises;
  // The size is asserted, not just expected, because the checks below index up to noises[3].
  ASSERT_EQ(noises.size(), 4u);
  EXPECT_EQ(noises[0].name, "hum");
  EXPECT_EQ(noises[0].path, "noises/hum.wav");
  EXPECT_EQ(noises[0].kind, noise_kind::background);
  // The hum line stops after its third field, so this is the weight a noise gets when none is
  // written.
  EXPECT_EQ(noises[0].weight, 1.0);
  EXPECT_EQ(noises[0].line, 2);
  EXPECT_EQ(noises[1].kind, noise_kind::foreground);
  // The door line ends in a carriage return and a newline. The return must be gone before the
  // weight is read, since trailing characters make a weight bad, as 1x shows in the refusals.
  EXPECT_EQ(noises[1].weight, 2.5);
  EXPECT_EQ(noises[1].path, "door.flac");
  EXPECT_EQ(noises[1].line, 4);
  EXPECT_EQ(noises[2].kind, noise_kind::point_background);
  EXPECT_EQ(noises[2].weight, 1e-3);
  EXPECT_EQ(noises[3].kind, noise_kind::point_foreground);
  EXPECT_EQ(noises[3].line, 7);
}

TEST(NoiseList, RefusesABadLineByFileAndLine) {
  struct refused {
    std::string text;
    // The file and line at fault, or the file alone when the fault belongs to no single line, as
    // with a list that holds no noise.
    std::string where;
    // A piece of the reason, enough to tell which rule refused the text.
    std::string words;
  };
  const refused table[] = {
      {"a\tb\n", "n.tsv:1", "3 or 4"},
      {"# c\na\tb\tbackground\t1\textra\n", "n.tsv:2", "not 5"},
      {"\ta.wav\tbackground\n", "n.tsv:1", "name is empty"},
      {"a\t\tbackground\n", "n.tsv:1", "path is empty"},
      {"a\ta.wav\tloud\n", "n.tsv:1", "'loud'"},
      {"a\ta.wav\tBackground\n", "n.tsv:1", "'Background'"},
      {"a\ta.wav\tbackground\t0\n", "n.tsv:1", "'0'"},
      {"a\ta.wav\tbackground\t-1\n", "n.tsv:1", "'-1'"},
      {"a\ta.wav\tbackground\tinf\n", "n.tsv:1", "'inf'"},
      {"a\ta.wav\tbackground\tnan\n", "n.tsv:1", "'nan'"},
      {"a\ta.wav\tbackground\t1x\n", "n.tsv:1", "'1x'"},
      {"a\ta.wav\tbackground\t\n", "n.tsv:1", "''"},
      {"a\ta.wav\tbackground\na\tb.wav\tforeground\n", "n.tsv:2", "line 1"},
      {"a\ta.wav\tbackground\t1e308\nb\tb.wav\tbackground\t1e308\n", "n.tsv:2", "sum"},
      {"# nothing\n\n", "n.tsv", "no noise"},
      {"", "n.tsv", "no noise"},
  };
  for (const refused& r : table) {
    const auto parsed = tivorna::parse_noise_list(r.text, "n.tsv");
    ASSERT_TRUE(std::holds_alternative<tivorna::noise_list_refusal>(parsed)) << r.text;
    const auto& refusal = std::get<tivorna::noise_list_refusal>(parsed);
    EXPECT_EQ(refusal.where, r.where) << r.text;
    EXPECT_NE(refusal.reason.find(r.words), std::string::npos) << refusal.reason;
  }
}

// Both ends are whole numbers from 0 to 64 with the low one not above the high one. So 5:2 fails
// on order, 65 and 1:65 on the limit, 1: and :2 on a missing end, and a leading blank is not
// skipped.
TEST(NoiseCount, TakesOneCountOrARangeUpToTheMost) {
  EXPECT_EQ(tivorna::noise_count_of("3")->low, 3);
  EXPECT_EQ(tivorna::noise_count_of("0:64")->high, 64);
  EXPECT_EQ(tivorna::noise_count_of("2:5")->low, 2);
  for (const char* bad : {"", "65", "-1", "5:2", "1:65", "1.5", "a", "1:", ":2", " 1"})
    EXPECT_FALSE(tivorna::noise_count_of(bad)) << bad;
}

TEST(ForegroundMax, IsAFiniteNumberOfSecondsAboveZero) {
  EXPECT_EQ(tivorna::foreground_max_of("2"), 2.0);
  EXPECT_EQ(tivorna::foreground_max_of("0.05"), 0.05);
  // The words inf and nan are refused even though common number parsers read them, and so are a
  // unit after the number and a blank before it.
  for (const char* bad : {"", "0", "-1", "inf", "nan", "2s", " 2"})
    EXPECT_FALSE(tivorna::foreground_max_of(bad)) << bad;
}

TEST(ForegroundPiece, IsTheShorterOfTheNoiseAndTheRoundedLongest) {
  // Two seconds at 16000 is 32000 frames, which cuts the first noise; the second has only 1000
  // frames and is taken whole.
  EXPECT_EQ(tivorna::foreground_piece(100000, 2.0, 16000), 32000u);
  EXPECT_EQ(tivorna::foreground_piece(1000, 2.0, 16000), 1000u);
  // The longest comes to 2.5 frames and gives 3, so a half rounds up and not to the even 2.
  EXPECT_EQ(tivorna::foreground_piece(1000, 2.5 / 16000, 16000), 3u);
  // A longest of 0.4 frames rounds to 0, so a piece can be empty even though the seconds are above
  // zero.
  EXPECT_EQ(tivorna::foreground_piece(1000, 0.4 / 16000, 16000), 0u);
}

TEST(WeightedIndex, FollowsTheWeightsShares) {
  // 30000 draws: each share within 4 standard deviations of its weight's.
  const std::vector<double> weights{1, 2, 0.5, 6.5};
  std::vector<int> counts(weights.size());
  // The seed and the string are fixed, so the counts are the same at every run and the bound below
  // can't fail by chance now and then.
  tivorna::seeded_draws draws(42, "share");
  const int total = 30000;
  for (int i = 0; i < total; ++i) ++counts[tivorna::weighted_index(draws, weights)];
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const double p = weights[i] / 10.0;
    // The weights sum to 10, so the first has p = 0.1: 3000 draws expected, give or take 4 *
    // sqrt(2700), about 208.
    EXPECT_NEAR(counts[i], total * p, 4 * std::sqrt(total * p * (1 - p))) << i;
  }
}

// The rows of a scene, recomputed here draw by draw in the order the noise report promises.
TEST(SceneDraws, RowsFollowTheSeedAndThePath) {
  const std::string text =
      "hum\thum.wav\tbackground\t3\n"
      "door\tdoor.wav\tforeground\n"
      "fan\tfan.wav\tpoint-background\t0.5\n"
      "bell\tbell.wav\tpoint-foreground\t2\n";
  const auto list = std::get<tivorna::noise_list>(tivorna::parse_noise_list(text, "n"));
  // The lengths are chosen around the 4000-frame piece set below: door is longer than it and gets
  // cut, bell with 100 frames is shorter and stays whole.
  const std::vector<std::size_t> frames{50000, 7000, 40000, 100};
  std::vector<tivorna::sound> noises(4);
  // The sample values don't matter here, as the checks look only at lengths and addresses.
  for (std::size_t i = 0; i < 4; ++i) noises[i].samples = std::vector<std::int16_t>(frames[i], 1);
  std::vector<tivorna::sound> responses(2);
  std::vector<std::size_t> asked;
  tivorna::scene_sources sources{
      &list,
      [&](std::size_t listed) {
        asked.push_back(listed);
        return &noises[listed];
      },
      [&](tivorna::seeded_draws& d) {
        // The response comes from the scene's own draws, so this call takes its place in the
        // sequence that the recomputation must repeat.
        const std::size_t r = d.below(2);
        return tivorna::drawn_response{"room/r" + std::to_string(r), &responses[r]};
      }};
  tivorna::scene_recipe recipe;
  recipe.count = {2, 9};
  recipe.background_snr = {0, 20};
  recipe.foreground_snr = {-5, 5};
  // A quarter second at 16000 gives the 4000 frames used as the longest piece in the loop below.
  recipe.foreground_max_seconds = 0.25;
  const std::size_t output_frames = 30000;
  const int rate = 16000;

  for (const char* path : {"out/a.wav", "out/b.wav", "c.flac"}) {
    asked.clear();
    tivorna::seeded_draws draws(7, path);
    draws.next();  // a draw of the conversion's before the scene's
    const auto scene = tivorna::draw_scene(draws, recipe, sources, output_frames, rate);

    // A second generator with the same seed and path replays the sequence from its start, so it
    // must also step over the draw taken before the scene.
    tivorna::seeded_draws again(7, path);
    again.next();
    // The range 2 to 9 holds 8 counts, hence the low end plus a draw below 8.
    const int count = 2 + int(again.below(8));
    ASSERT_EQ(scene.size(), std::size_t(count)) << path;
    for (int i = 0; i < count; ++i) {
      const auto& row = scene[std::size_t(i)];
      const double x = again.uniform(0, 3 + 1 + 0.5 + 2);
      // The bounds are the running sums of the weights 3, 1, 0.5 and 2. A draw of 4.2 lies between
      // 4 and 4.5 and picks the third noise.
      const std::size_t which = x < 3 ? 0 : x < 4 ? 1 : x < 4.5 ? 2 : 3;
      EXPECT_EQ(row.index, i + 1);
      EXPECT_EQ(row.listed, which);
      EXPECT_EQ(row.noise, list.noises[which].name);
      EXPECT_EQ(row.path, list.noises[which].path);
      EXPECT_EQ(asked[std::size_t(i)], which);
      const bool foreground = which == 1 || which == 3;
      const bool point = which == 2 || which == 3;
      // The draws happen inside the expectations, so the order of these checks is itself what is
      // tested: ratio, offset, start, response. Moving one of them shifts each value after it.
      EXPECT_EQ(row.snr_db, foreground ? again.uniform(-5, 5) : again.uniform(0, 20));
      // For door this leaves 7000 - 4000 + 1 = 3001 offsets at which a full piece fits. For bell
      // the piece is all 100 frames and the only offset is 0.
      const std::size_t piece = std::min<std::size_t>(frames[which], 4000);
      EXPECT_EQ(row.offset,
                foreground ? again.below(frames[which] - piece + 1) : again.below(frames[which]));
      // A background noise starts at 0 and takes no draw for it. A foreground start may be any
      // output frame, so its piece can run past the end.
      EXPECT_EQ(row.start, foreground ? again.below(output_frames) : 0u);
      const std::size_t response = point ? again.below(2) : 0;
      EXPECT_EQ(row.response, point ? "room/r" + std::to_string(response) : "");
      EXPECT_EQ(row.response_samples, point ? &responses[response] : nullptr);
      // The row points at the very sound the source handed out, so that sound has to outlive the
      // scene.
      EXPECT_EQ(row.samples, &noises[which]);
    }
    // The scene's draws end where the recomputation's do.
    EXPECT_EQ(draws.next(), again.next()) << path;
  }
}

TEST(SceneDraws, AFixedRangeStillTakesItsDraw) {
  const auto list =
      std::get<tivorna::noise_list>(tivorna::parse_noise_list("hum\thum.wav\tbackground\n", "n"));
  tivorna::sound noise;
  noise.samples = std::vector<std::int16_t>(10, 1);
  // The response source stays empty because the one listed noise is not a point kind.
  tivorna::scene_sources sources{&list, [&](std::size_t) { return &noise; }, {}};
  tivorna::scene_recipe recipe;
  recipe.count = {1, 1};
  recipe.background_snr = {7, 7};
  tivorna::seeded_draws draws(1, "x");
  const auto scene = tivorna::draw_scene(draws, recipe, sources, 100, 16000);
  ASSERT_EQ(scene.size(), 1u);
  EXPECT_EQ(scene[0].snr_db, 7.0);
  tivorna::seeded_draws again(1, "x");
  for (int i = 0; i < 3; ++i) again.next();  // count, which, ratio
  // The offset is the fourth draw. Were the draw skipped for a ratio of 7 to 7, the offset would
  // come from the third, and narrowing a range would change the rest of the scene.
  EXPECT_EQ(scene[0].offset, again.below(10));
}

TEST(NoiseReport, ALinePerNoiseInTheHeadersColumns) {
  std::vector<tivorna::drawn_noise> scene(2);
  scene[0].index = 1;
  scene[0].noise = "hum";
  scene[0].offset = 123;
  scene[0].snr_db = 7.5;
  scene[0].gain = 0.1;
  scene[1].index = 2;
  scene[1].noise = "bell";
  scene[1].kind = noise_kind::point_foreground;
  scene[1].response = "rooms/a.wav";
  scene[1].start = 16000;
  scene[1].snr_db = -3;
  scene[1].gain = 2.0 / 3.0;
  // The first row leaves its kind and response untouched, which print as background and an empty
  // column. Numbers print with just the digits needed to read back the same double, so 0.1 stays
  // short while two thirds takes sixteen digits.
  EXPECT_EQ(tivorna::noise_report_header(),
            "output\tindex\tnoise\tkind\tresponse\tstart\toffset\tsnr_db\tgain\n");
  EXPECT_EQ(tivorna::noise_report_lines("o.wav", scene),
            "o.wav\t1\thum\tbackground\t\t0\t123\t7.5\t0.1\n"
            "o.wav\t2\tbell\tpoint-foreground\trooms/a.wav\t16000\t0\t-3\t0.6666666666666666\n");
}

// The documentation's example list is one the parser takes.
TEST(NoiseList, TheDocumentationsExampleParses) {
  std::ifstream doc(TIVORNA_SOURCE_DIR "/docs/recipe.md");
  ASSERT_TRUE(doc) << "the recipe's documentation";
  std::stringstream text;
  text << doc.rdbuf();
  const std::string all = text.str();
  // The fence followed by this heading singles out the noise list among the page's code blocks.
  const std::size_t open = all.find("```\n# NAME\t");
  ASSERT_NE(open, std::string::npos);
  // Adding 4 steps over the three backticks and the newline, so the text handed to the parser
  // starts at the heading line and ends just before the closing fence.
  const std::size_t close = all.find("```", open + 4);
  const auto parsed =
      tivorna::parse_noise_list(all.substr(open + 4, close - open - 4), "recipe.md");
  ASSERT_TRUE(std::holds_alternative<tivorna::noise_list>(parsed));
  // The count is tied to the page, so adding or removing an example noise there means changing it
  // here.
  EXPECT_EQ(std::get<tivorna::noise_list>(parsed).noises.size(), 3u);
}

}  // namespace
