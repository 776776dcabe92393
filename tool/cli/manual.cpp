#include "cli/manual.h"

#include <cctype>

namespace tivorna {

namespace {

// roff reads a bare "-" as a hyphen; an option's dashes are minus signs.
std::string roff(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '-') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// ".BI \-\-rate " HZ"" for a value the user chooses (in capitals), ".BR \-\-level " peak"" for
// one written as it stands, ".B \-\-align" for none.
std::string tag_of(const option_row& row) {
  if (!row.short_name.empty()) return ".BR " + roff(row.short_name) + " \", \" " + roff(row.name);
  if (!row.takes_value()) return ".B " + roff(row.name);
  const std::string_view value = row.shown.substr(row.shown.find(' ') + 1);
  const bool placeholder = std::isupper(static_cast<unsigned char>(value.front())) != 0;
  return (placeholder ? ".BI " : ".BR ") + roff(row.name) + " \" " + std::string(value) + "\"";
}

void replace_line(std::string& text, std::string_view marker, const std::string& by) {
  const std::string line = std::string(marker) + "\n";
  if (const std::size_t at = text.find(line); at != std::string::npos)
    text.replace(at, line.size(), by);
}

void replace_all(std::string& text, std::string_view marker, std::string_view by) {
  for (std::size_t at = 0; (at = text.find(marker, at)) != std::string::npos; at += by.size())
    text.replace(at, marker.size(), by);
}

}  // namespace

std::string manual_entries(option_group group) {
  std::string text;
  const option_row* entry = nullptr;  // the row whose entry is open
  std::string tag;
  const auto close = [&] {
    if (entry != nullptr) text += ".TP\n" + tag + "\n" + std::string(entry->manual);
  };
  for (const option_row& row : option_table) {
    if (row.group != group) continue;
    if (row.manual.empty() && entry != nullptr) {
      // Flags that share an entry: ".BR \-\-progress ", " \-\-no\-progress".
      tag = ".BR " + roff(entry->name) + " \", \" " + roff(row.name);
      continue;
    }
    close();
    entry = &row;
    tag = tag_of(row);
  }
  close();
  return text;
}

std::string manual_page(std::string_view page_template, std::string_view version,
                        std::string_view date) {
  std::string page(page_template);
  replace_line(page, "@OPTIONS@", manual_entries(option_group::conversion));
  replace_line(page, "@BATCH_OPTIONS@", manual_entries(option_group::batch));
  replace_all(page, "@VERSION@", version);
  replace_all(page, "@DATE@", date);
  return page;
}

}  // namespace tivorna
