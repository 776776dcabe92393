// make_manual TEMPLATE OUTPUT VERSION DATE: writes the manual page, its options from the table.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "cli/manual.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    // The count is exact: the program's name and four arguments, else status 2 with nothing read
    // or written.
    std::fputs("usage: make_manual TEMPLATE OUTPUT VERSION DATE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string page_template{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  // The iterators read the buffer and leave the stream's state alone, so a file that would not
  // open shows here by the failure its constructor set; an empty file passes.
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << tivorna::manual_page(page_template, argv[3], argv[4]);
  // Closing flushes the last buffered bytes, so a full disk shows in the stream's state before the
  // status is chosen.
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_manual: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
