// A fixture for runs of the built tool: a folder of its own for each test, removed afterwards.
#ifndef TIVORNA_TESTS_SUPPORT_TOOL_FIXTURE_H
#define TIVORNA_TESTS_SUPPORT_TOOL_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_tool.h"

namespace test_support {

class tool_fixture : public ::testing::Test {
 protected:
  using samples = std::vector<std::int16_t>;

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tivorna-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string put(const std::string& name, const samples& s) {
    return put_bytes(name, sample_bytes(s));
  }
  std::string put_bytes(const std::string& name, const std::string& bytes) {
    write_file(path(name), bytes);
    return path(name);
  }

  // Runs speech through response into out.raw and expects success.
  samples convert(const samples& speech, const samples& response) {
    const auto run = run_tool({put("speech.raw", speech), put("h.raw", response), path("out.raw")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    return samples_of(read_file(path("out.raw")));
  }

  std::filesystem::path dir_;
};

}  // namespace test_support

#endif
