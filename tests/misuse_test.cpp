// The tool used as a hostile user would: closed standard descriptors, pipes, odd files and
// lists, non-finite samples. Each run ends with the documented status and message, and nothing
// is silently wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exit_status.h"
#include "run_tool.h"
#include "tool_fixture.h"

namespace {

using test_support::read_file;
using test_support::run_options;
using test_support::run_tool;
using test_support::sample_bytes;
using test_support::samples_of;
namespace fs = std::filesystem;

using namespace tivorna;  // the exit statuses

class Misuse : public test_support::tool_fixture {
 protected:
  std::string list(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return put_bytes(name, text);
  }
};

// The tool run by a shell with a redirection before it, e.g. "<&-".
run_options through_shell(const std::string& redirection) {
  run_options options;
  options.run_through = {"sh", "-c", "exec \"$0\" \"$@\" " + redirection};
  return options;
}

TEST_F(Misuse, AClosedStandardDescriptorIsTakenByNoFile) {
  // With standard input closed, the first line's temporary output took descriptor 0, and the
  // second line's /dev/stdin read another line's output.
  const std::string h = put("h.raw", {1});
  const std::string batch_list =
      list("list.tsv", {put("s.raw", {1, 2}) + "\t" + h + "\t" + path("a.raw"),
                        "/dev/stdin\t" + h + "\t" + path("b.raw")});
  const auto run = run_tool({"--batch", batch_list, "--jobs", "1"}, through_shell("<&-"));
  EXPECT_EQ(run.status, exit_ok) << run.err;
  EXPECT_EQ(read_file(path("b.raw")), "");
}

}  // namespace
