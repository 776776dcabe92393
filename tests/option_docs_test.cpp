// The option table against what the user reads: the manual page's option entries, the README's
// options table and batch synopsis, and the parser that must take every option it lists.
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
#include "cli/option_table.h"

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

// The options the manual page lists: each entry is the line after a .TP that starts with --.
std::set<std::string> manual_options() {
  std::stringstream manual(source_file("man/tivorna.1"));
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

// What an option needs beside it in a single run.
std::vector<std::string> companions_of(std::string_view name) {
  if (name == "--noise") return {"--snr", "10"};
  if (name == "--snr") return {"--noise", "n.raw"};
  if (name == "--noise-offset") return {"--noise", "n.raw", "--snr", "10"};
  return {};
}

// Each option as the table shows it, with a value where it takes one, is taken by the parser.
TEST(OptionDocs, ParserTakesEveryOptionOfTheTable) {
  const std::map<std::string, std::string> example_values = {
      {"HZ", "16000"}, {"LIST", "list.tsv"}, {"N", "2"},   {"K/N", "1/2"},
      {"SIZE", "1G"},  {"FILE", "x.raw"},    {"DB", "10"}, {"SEC", "0.5"}};
  for (const auto& row : tivorna::option_table) {
    std::vector<std::string> words;
    std::stringstream shown{std::string(row.shown)};
    for (std::string word; shown >> word;)
      words.push_back(example_values.count(word) != 0 ? example_values.at(word) : word);
    if (row.group == tivorna::option_group::batch && row.name != "--batch")
      words.insert(words.begin(), {"--batch", "list.tsv"});
    const std::vector<std::string> companions = companions_of(row.name);
    words.insert(words.begin(), companions.begin(), companions.end());
    std::vector<const char*> argv{"tivorna"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    for (const char* path : {"a.raw", "b.raw", "c.raw"})
      if (row.group == tivorna::option_group::conversion) argv.push_back(path);
    const tivorna::command c =
        tivorna::parse_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_NE(c.kind, tivorna::command_kind::refused) << row.shown << ": " << c.error;
  }
}

}  // namespace
