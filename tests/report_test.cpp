// The report's text and its writing in one piece.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/report_file.h"
#include "run_tool.h"

namespace {

// The whole text is compared at once, so a change in column order, in a separator or in the form
// of a number fails here.
TEST(Report, HasItsHeaderAndNumbersThatReadBack) {
  tivorna::report_line line;
  line.output = "out/a.wav";
  line.scale = 1.0 / 3.0;
  line.noise_gain = 0.123456789012345;
  line.snr_db = -2.5;
  line.noise_offset = 123456789;
  line.level_lowered_db = 0;
  line.direct_path = 42;
  line.speech = "s.wav";
  line.response = "h.wav";
  line.noise = "n.wav";
  // With just its output set, this line shows that an unset SNR prints as an empty column, while
  // the other unset numbers print as 0.
  tivorna::report_line quiet;
  quiet.output = "b.raw";
  const std::string text = tivorna::report_text({line, quiet});
  EXPECT_EQ(text,
            "output\tscale\tnoise_gain\tsnr_db\tnoise_offset\tlevel_lowered_db\tdirect_path\t"
            "speech\tresponse\tnoise\tearly\n"
            "out/a.wav\t0.3333333333333333\t0.123456789012345\t-2.5\t123456789\t0\t42\ts.wav\t"
            "h.wav\tn.wav\t\n"
            "b.raw\t0\t0\t\t0\t0\t0\t\t\t\t\n");
  // Sixteen digits are enough for 1/3: the text reads back as the identical double, hence the
  // exact comparison.
  EXPECT_EQ(std::strtod("0.3333333333333333", nullptr), 1.0 / 3.0);
  // A tab or a newline in a path would break the report's columns or lines; a space does not.
  EXPECT_TRUE(tivorna::reportable_path("a b/c.wav"));
  EXPECT_FALSE(tivorna::reportable_path("a\tb"));
  EXPECT_FALSE(tivorna::reportable_path("a\nb"));
}

TEST(Report, IsWrittenWholeUnderItsNameAndNothingElse) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tivorna-report-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  const std::string path = (dir / "report.tsv").string();
  // The old file makes the write replace existing content as well as set the mode.
  test_support::write_file(path, "old");
  ASSERT_EQ(tivorna::write_report(path, "new text\n", 0640), 0);
  EXPECT_EQ(test_support::read_file(path), "new text\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // A count of 1 shows that no temporary file stays beside the report.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
  // A missing folder is not created: the errno value comes back as the result, where 0 means
  // success.
  EXPECT_EQ(tivorna::write_report((dir / "none" / "r.tsv").string(), "x", 0644), ENOENT);
  std::filesystem::remove_all(dir);
}

}  // namespace
