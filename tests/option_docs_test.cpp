// The option table against what the user reads: the manual page as the build makes it from its
// template, the README's options table and batch synopsis, and the parser that must take every
// option it lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/manual.h"
#include "cli/option_table.h"
#include "convert/snr_text.h"

namespace {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(TIVORNA_SOURCE_DIR) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> shown_options(tivorna::option_group group) {
  std::set<std::string> shown;
  for (const auto& row : tivorna::option_table)
    if (row.group == group) shown.emplace(row.shown);
  return shown;
}

std::set<std::string> all_shown_options() {
  std::set<std::string> shown = shown_options(tivorna::option_group::conversion);
  shown.merge(shown_options(tivorna::option_group::batch));
  return shown;
}

std::string without_all(std::string text, const std::string& part) {
  for (std::size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

// "--level   peak " gives "--level peak".
std::string words_joined(const std::string& text) {
  std::stringstream words(text);
  std::string joined;
  for (std::string word; words >> word;) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// ".BR \-\-progress ", " \-\-no\-progress" gives "--progress" and "--no-progress".
std::vector<std::string> entries_of_tagged_line(const std::string& line) {
  std::string text = line.substr(std::min(line.find(' '), line.size()));
  text = without_all(without_all(text, "\\"), "\"");
  std::vector<std::string> entries;
  std::stringstream parts(text);
  for (std::string part; std::getline(parts, part, ',');)
    if (std::string entry = words_joined(part); !entry.empty()) entries.push_back(entry);
  return entries;
}

std::string built_manual() {
  return tivorna::manual_page(source_file("man/tivorna.1.in"), "9.8.7", "2030-01-31");
}

// The manual's text from the section heading given to the next one.
std::string manual_section(const std::string& manual, const std::string& heading) {
  const std::size_t start = manual.find(".SH " + heading + "\n");
  if (start == std::string::npos) return {};
  return manual.substr(start, manual.find("\n.SH ", start + 1) + 1 - start);
}

// The options the manual page lists: each entry is the line after a .TP that starts with --.
std::set<std::string> manual_options(const std::string& text = built_manual()) {
  std::stringstream manual(text);
  std::set<std::string> options;
  bool tagged = false;
  for (std::string line; std::getline(manual, line);) {
    if (tagged)
      for (const std::string& entry : entries_of_tagged_line(line))
        if (entry.rfind("--", 0) == 0) options.insert(entry);
    tagged = line == ".TP";
  }
  return options;
}

// The first column of the README's options table: "| `--rate HZ` | ...", "| `--help`, `--version`
// |".
std::set<std::string> readme_table_options() {
  std::stringstream readme(source_file("docs/usage.md"));
  std::set<std::string> options;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("| `--", 0) != 0) continue;
    const std::string cell = line.substr(2, line.find(" |", 2) - 2);
    std::stringstream quoted(cell);
    std::string piece;
    for (bool inside = false; std::getline(quoted, piece, '`'); inside = !inside)
      if (inside) options.insert(piece);
  }
  return options;
}

TEST(OptionDocs, ManualPageListsExactlyTheTablesOptions) {
  EXPECT_EQ(manual_options(), all_shown_options());
}

// Each option's entry stands in its section, with the table's words under the tag that names it,
// and the build's version and date in the title; no marker is left.
TEST(OptionDocs, ManualPageHoldsEachOptionsWordsInItsSection) {
  const std::string manual = built_manual();
  EXPECT_NE(manual.find(".TH TIVORNA 1 2030-01-31 \"tivorna 9.8.7\""), std::string::npos);
  EXPECT_EQ(manual.find('@'), std::string::npos);
  const std::string options = manual_section(manual, "OPTIONS");
  const std::string batch = manual_section(manual, "BATCH");
  EXPECT_EQ(manual_options(options), shown_options(tivorna::option_group::conversion));
  EXPECT_EQ(manual_options(batch), shown_options(tivorna::option_group::batch));
  for (const auto& row : tivorna::option_table) {
    if (row.manual.empty()) continue;
    const std::string& section = row.group == tivorna::option_group::batch ? batch : options;
    const std::size_t words = section.find(std::string(row.manual));
    ASSERT_NE(words, std::string::npos) << row.shown;
    // The tag line just above the words names the option, with its dashes as roff's minus signs.
    const std::size_t tag = section.rfind(".TP\n", words);
    ASSERT_NE(tag, std::string::npos) << row.shown;
    const std::string tag_line = section.substr(tag + 4, words - tag - 4);
    std::string escaped;
    for (const char c : row.name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(tag_line.find(escaped), std::string::npos) << tag_line;
  }
  EXPECT_NE(manual.find(".BR \\-\\-level \" speech\"\n"), std::string::npos);
  EXPECT_NE(manual.find(".BI \\-\\-rate \" HZ\"\n"), std::string::npos);
  EXPECT_NE(manual.find(".BR \\-\\-progress \", \" \\-\\-no\\-progress\n"), std::string::npos);
  EXPECT_NE(manual.find(".BR \\-h \", \" \\-\\-help\n"), std::string::npos);
}

TEST(OptionDocs, BatchOnlySentenceNamesEachBatchEntryOnce) {
  EXPECT_EQ(tivorna::batch_only_options(),
            "--jobs, --skip-existing, --shard, --progress and --memory");
}

TEST(OptionDocs, ReadmeTableListsExactlyTheConversionOptions) {
  EXPECT_EQ(readme_table_options(), shown_options(tivorna::option_group::conversion));
}

TEST(OptionDocs, ReadmeBatchSynopsisNamesEveryBatchOption) {
  const std::string readme = source_file("docs/batch.md");
  const std::size_t synopsis = readme.find("tivorna --batch LIST [");
  ASSERT_NE(synopsis, std::string::npos);
  const std::string block = readme.substr(synopsis, readme.find("```", synopsis) - synopsis);
  for (const std::string& shown : shown_options(tivorna::option_group::batch))
    if (shown != "--batch LIST") {
      EXPECT_NE(block.find(shown), std::string::npos) << shown;
    }
}

// The options of simulated rooms: they go with a response of sim: (or --simulate).
bool is_room_option(std::string_view name) {
  for (const std::string_view room :
       {"--room-x", "--room-y", "--room-z", "--rt60", "--absorption", "--reflection",
        "--sound-speed", "--source", "--mic", "--wall-distance", "--min-distance", "--array",
        "--sim-length", "--max-order", "--high-pass", "--simulate", "--out"})
    if (name == room) return true;
  return false;
}

// What an option needs beside it in a single run.
std::vector<std::string> companions_of(std::string_view name) {
  std::vector<std::string> room;
  for (const char* side : {"--room-x", "--room-y", "--room-z"})
    if (name != side) room.insert(room.end(), {side, "4"});
  if (name != "--rt60" && name != "--absorption" && name != "--reflection")
    room.insert(room.end(), {"--rt60", "0.3"});
  if (name == "--simulate") room.insert(room.end(), {"--out", "pool", "--rate", "8000"});
  if (name == "--out") room.insert(room.end(), {"--simulate", "2", "--rate", "8000"});
  if (is_room_option(name)) return room;
  if (name == "--noise") return {"--snr", "10"};
  if (name == "--snr") return {"--noise", "n.raw"};
  if (name == "--noise-offset") return {"--noise", "n.raw", "--snr", "10"};
  if (name == "--measures") return {"--report", "r.tsv"};
  if (name == "--room-filter") return {"--rooms", "rooms.tsv"};
  if (name == "--noises") return {"--snr", "10"};
  return {};
}

// Each option as the table shows it, with a value where it takes one, is taken by the parser.
TEST(OptionDocs, ParserTakesEveryOptionOfTheTable) {
  const std::map<std::string, std::string> example_values = {{"HZ", "16000"},
                                                             {"LIST", "list.tsv"},
                                                             {"N", "2"},
                                                             {"K/N", "1/2"},
                                                             {"SIZE", "1G"},
                                                             {"FILE", "x.raw"},
                                                             {"DB", "10"},
                                                             {"SEC", "0.5"},
                                                             {"DIR", "pool"},
                                                             {"M", "1"},
                                                             {"S", "0.3"},
                                                             {"A", "0.4"},
                                                             {"C", "340"},
                                                             {"POINT", "1,1,1"},
                                                             {"K", "2"},
                                                             {"SHAPE", "circular:4:0.05"},
                                                             {"BETAS", "0.9,0.9,0.9,0.9,0.9,0.5"}};
  for (const auto& row : tivorna::option_table) {
    std::vector<std::string> words;
    std::stringstream shown{std::string(row.shown)};
    for (std::string word; shown >> word;)
      words.push_back(example_values.count(word) != 0 ? example_values.at(word) : word);
    if (row.name == "--room-filter") words.back() = "t60_s=0:1";  // a value of its own form
    if (row.group == tivorna::option_group::batch && row.name != "--batch")
      words.insert(words.begin(), {"--batch", "list.tsv"});
    const std::vector<std::string> companions = companions_of(row.name);
    words.insert(words.begin(), companions.begin(), companions.end());
    std::vector<const char*> argv{"tivorna"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    const bool pool = row.name == "--simulate" || row.name == "--out";
    const char* response = is_room_option(row.name) ? "sim:" : "b.raw";
    for (const char* path : {"a.raw", response, "c.raw"})
      if (row.group == tivorna::option_group::conversion && !pool) argv.push_back(path);
    const tivorna::command c =
        tivorna::parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_NE(c.kind, tivorna::command_kind::refused) << row.shown << ": " << c.error;
  }
}

tivorna::command parsed(std::vector<std::string> words) {
  std::vector<const char*> argv{"tivorna"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return tivorna::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// "Any real number": a leading plus, and a value too small for a normal double (its subnormal,
// or zero), in the options and in a list's SNR field alike.
TEST(CommandLine, RealNumbersTakeALeadingPlusAndUnderflow) {
  const struct {
    std::string text;
    double low, high;
  } taken[] = {{"+5", 5, 5},
               {"1e-400", 0, 0},
               {"-1e-400", -0.0, -0.0},
               {"4.9e-324", 4.9e-324, 4.9e-324},
               {"+1e-310", 1e-310, 1e-310},
               {"+1:+2.5", 1, 2.5},
               {"-1e-400:1e-400", 0, 0}};
  for (const auto& t : taken) {
    SCOPED_TRACE(t.text);
    const tivorna::command c = parsed({"--noise", "n.raw", "--snr", t.text, "a", "b", "c"});
    ASSERT_EQ(c.kind, tivorna::command_kind::convert) << c.error;
    ASSERT_TRUE(c.request.recipe.snr);
    EXPECT_EQ(c.request.recipe.snr->low, t.low);
    EXPECT_EQ(c.request.recipe.snr->high, t.high);
    const auto field = tivorna::snr_of(t.text);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->low, t.low);
  }
  const tivorna::command offset =
      parsed({"--noise", "n.raw", "--snr", "1", "--noise-offset", "+0.5", "a", "b", "c"});
  EXPECT_EQ(offset.request.recipe.noise_offset.seconds, 0.5) << offset.error;
  for (const char* refused : {"++5", "+-5", "+", "1e400", "-1e400", "nan", "+inf", "5+", "2:1"}) {
    SCOPED_TRACE(refused);
    const tivorna::command c = parsed({"--noise", "n.raw", "--snr", refused, "a", "b", "c"});
    EXPECT_EQ(c.kind, tivorna::command_kind::refused);
    EXPECT_NE(c.error.find("bad value"), std::string::npos) << c.error;
  }
}

// Every value, 0 included, is refused without a noise, as a value that would change nothing.
TEST(CommandLine, NoiseOffsetWithoutNoiseIsRefusedAtEveryValue) {
  for (const char* value : {"0", "0.0", "-0", "random", "1.5"}) {
    SCOPED_TRACE(value);
    const tivorna::command c = parsed({"--noise-offset", value, "a", "b", "c"});
    EXPECT_EQ(c.kind, tivorna::command_kind::refused);
    EXPECT_EQ(c.error, "--noise-offset goes with --noise FILE");
  }
}

// The last of two values would win silently; a flag given twice is still the flag.
TEST(CommandLine, AnOptionWithAValueGivenTwiceIsRefusedNamingIt) {
  const struct {
    std::vector<std::string> words;
    std::string named;
  } cases[] = {{{"--noise", "a.raw", "--snr", "1", "--noise", "b.raw"}, "'--noise'"},
               {{"--level", "peak", "--level=speech"}, "'--level'"},
               {{"--rate=8000", "--rate", "8000"}, "'--rate'"},
               {{"--batch", "l", "--jobs", "2", "--jobs", "3"}, "'--jobs'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    std::vector<std::string> words = c.words;
    if (words[0] != "--batch") words.insert(words.end(), {"a", "b", "c"});
    const tivorna::command command = parsed(words);
    EXPECT_EQ(command.kind, tivorna::command_kind::refused);
    EXPECT_NE(command.error.find(c.named), std::string::npos) << command.error;
    EXPECT_NE(command.error.find("more than once"), std::string::npos) << command.error;
  }
  const tivorna::command flags = parsed({"--align", "--align", "--fast", "--fast", "a", "b", "c"});
  EXPECT_EQ(flags.kind, tivorna::command_kind::convert) << flags.error;
}

TEST(CommandLine, DashHIsHelp) {
  EXPECT_EQ(parsed({"-h"}).kind, tivorna::command_kind::help);
  EXPECT_EQ(parsed({"--align", "-h", "a", "b", "c"}).kind, tivorna::command_kind::help);
  // After "--" it is a path, as any word there.
  EXPECT_EQ(parsed({"--", "-h", "b", "c"}).kind, tivorna::command_kind::convert);
}

// Arguments after the third path are ignored, as they always were; those that look like options
// are named so that the user learns of it.
TEST(CommandLine, OptionsAfterThePathsAreIgnoredAndNamed) {
  const tivorna::command c = parsed({"a", "b", "c", "--align", "d", "-h", "--"});
  EXPECT_EQ(c.kind, tivorna::command_kind::convert);
  EXPECT_FALSE(c.request.settings.align);
  EXPECT_EQ(c.ignored, (std::vector<std::string>{"--align", "-h"}));
  EXPECT_TRUE(parsed({"a", "b", "c", "d"}).ignored.empty());
}

}  // namespace
