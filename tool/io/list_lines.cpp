/*
 * Reads a list whole into one string, then cuts that string into numbered lines and tab-separated
 * fields. The two steps are separate because listed_lines copies no field: the string it views
 * must stay alive and unchanged as long as its lines are in use.
 */
#include "io/list_lines.h"

#include <cerrno>
#include <memory>

namespace tivorna {

namespace {

struct closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    // With no tab left, tab - start is still a huge count, which substr cuts at the line's end.
    // Empty fields are kept: two tabs in a row give an empty one between them.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

list_text read_list_text(std::FILE* stream) {
  list_text list;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) list.text.append(buffer, got);
  if (std::ferror(stream)) list.error = errno != 0 ? errno : EIO;
  return list;
}

list_text read_list_file(const std::string& path) {
  // Cleared so that a read failing without an errno of its own isn't reported with an older one.
  errno = 0;
  std::unique_ptr<std::FILE, closer> file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return {{}, errno};
  return read_list_text(file.get());
}

std::vector<listed_line> listed_lines(std::string_view text) {
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
    text.remove_prefix(byte_order_mark.size());
  std::vector<listed_line> lines;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // An empty line counts as blank, so front() is reached only when there is a character.
    if (is_blank(line) || line.front() == '#') continue;
    lines.push_back({number, tab_fields(line)});
  }
  return lines;
}

}  // namespace tivorna
