/*
 * Runs the tool with a cache home of its own and compares each output with the bytes of a run that
 * kept no plan, so the cache may change which files lie on disk but not one sample. The fixture
 * makes the inputs and that reference before each test, and converted() is the usual way to run
 * the tool with the cache on. The tests then look at the names, modes, times and bytes left in the
 * cache folder. The test of the size bound calls kept_plan directly instead, since it needs
 * budgets of a few MiB.
 */
#include "convert/plan_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "random_samples.h"
#include "spectral/spectral.h"
#include "tool_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::run_tool;
using test_support::tool_fixture;
using test_support::write_file;

// lstat reports a symbolic link itself and not its target, so a link can't pass for the file it
// leads to. The mask keeps the permission bits and drops the file type.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// A directory is listed in no fixed order, so callers compare the result with a list of one name
// or look only at its size.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Speech and response whose convolution takes a transform of 2^17 points, large enough for its
// plan to be kept.
class PlanFiles : public tool_fixture {
 protected:
  void SetUp() override {
    tool_fixture::SetUp();
    // 40000 + 30000 - 1 = 69999 output samples are more than 65536, so the next power of two,
    // 131072, is the transform's size and names the plan file below.
    speech_ = put("speech.raw", test_support::random_samples(40000, 1));
    response_ = put("h.raw", test_support::random_samples(30000, 2));
    cache_ = dir_ / "cache";
    folder_ = cache_ / "tivorna";
    plan_file_ = folder_ / spectral::plan_image_name(1 << 17, spectral::plan_form::compact);
    const auto plain =
        run_tool({"--no-plan-cache", "--threads", "1", speech_, response_, path("plain.raw")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    plain_ = read_file(path("plain.raw"));
  }

  // A run with the cache in cache_ (unless environment says otherwise): its output's bytes.
  std::string converted(std::vector<std::string> environment = {},
                        std::vector<std::string> options = {"--threads", "3"}) {
    // The defaults go in front, so that a caller's entry for the same variable comes later and
    // overrides them. An entry without '=' removes the variable.
    environment.insert(environment.begin(),
                       {"XDG_CACHE_HOME=" + cache_.string(), "TIVORNA_PLAN_CACHE"});
    options.insert(options.end(), {speech_, response_, path("out.raw")});
    test_support::run_options how;
    how.environment = environment;
    const auto run = run_tool(options, how);
    EXPECT_EQ(run.status, 0) << run.err;
    // Silence is checked on every run made here: a damaged plan or an unusable folder must be
    // passed over without a message.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    return read_file(path("out.raw"));
  }

  std::string speech_;
  std::string response_;
  fs::path cache_;
  fs::path folder_;
  fs::path plan_file_;
  std::string plain_;
};

TEST_F(PlanFiles, SecondRunMapsTheKeptPlanAndGivesTheSameBytes) {
  EXPECT_EQ(converted(), plain_);
  EXPECT_EQ(mode_of(folder_), 0700u);
  ASSERT_EQ(names_in(folder_), std::vector<std::string>{plan_file_.filename().string()});
  EXPECT_EQ(mode_of(plan_file_), 0600u);

  // A file in use is marked as used: its time goes forward.
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  // A year back is far beyond any file system's time resolution, so the later comparison can't
  // fail because two writes share a timestamp.
  fs::last_write_time(plan_file_, long_ago);
  const std::string image = read_file(plan_file_.string());
  EXPECT_EQ(converted({}, {"--threads", "1"}), plain_);
  EXPECT_GT(fs::last_write_time(plan_file_), long_ago);
  EXPECT_EQ(read_file(plan_file_.string()), image);
}

TEST_F(PlanFiles, BrokenFilesAreNeverUsedAndAreMadeAgain) {
  ASSERT_EQ(converted(), plain_);
  const std::string good = read_file(plan_file_.string());
  // Flipping one bit with exclusive or changes the byte whatever it held, and leaves the length as
  // it was.
  const auto with_byte_changed = [&](std::size_t at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    return bytes;
  };
  struct broken {
    const char* what;
    std::string bytes;
  };
  const broken cases[] = {
      {"a twiddle damaged", with_byte_changed(good.size() / 2 + 3)},
      {"cut short", good.substr(0, good.size() / 2)},
      {"a longer file", good + std::string(64, '\0')},
      {"the header of another size", with_byte_changed(12)},
      {"the checksum damaged", with_byte_changed(80)},
      {"not a plan at all", std::string(good.size(), 'x')},
  };
  for (const broken& b : cases) {
    SCOPED_TRACE(b.what);
    write_file(plan_file_.string(), b.bytes);
    // The mode is set back to 0600 so that the contents alone are the reason to refuse the file.
    fs::permissions(plan_file_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(converted(), plain_);
    EXPECT_EQ(read_file(plan_file_.string()), good);
  }
  // A good image others may write to, or reached through a link, is not trusted either.
  fs::permissions(plan_file_, fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_write | fs::perms::others_write);
  EXPECT_EQ(converted(), plain_);
  EXPECT_EQ(mode_of(plan_file_), 0600u);
  fs::rename(plan_file_, dir_ / "elsewhere");
  // The link leads to a good image, so only its being a link can make the tool replace it.
  fs::create_symlink(dir_ / "elsewhere", plan_file_);
  EXPECT_EQ(converted(), plain_);
  EXPECT_FALSE(fs::is_symlink(plan_file_));
  EXPECT_EQ(read_file(plan_file_.string()), good);
}

TEST_F(PlanFiles, ConcurrentFirstRunsLeaveOneWholeFile) {
  std::vector<std::thread> runs;
  std::vector<std::string> outputs(6);
  // The threads only start the processes and wait for them. Each writes its own element of
  // outputs, so no lock is needed, and i is captured by value because the loop goes on changing
  // it.
  for (std::size_t i = 0; i < outputs.size(); ++i)
    runs.emplace_back([&, i] {
      test_support::run_options how;
      how.environment = {"XDG_CACHE_HOME=" + cache_.string(), "TIVORNA_PLAN_CACHE"};
      const std::string out = path("out" + std::to_string(i) + ".raw");
      const auto run = run_tool({"--threads", "2", speech_, response_, out}, how);
      // A failed run leaves its error text here, which the comparison with plain_ then prints.
      outputs[i] = run.status == 0 ? read_file(out) : run.err;
    });
  for (auto& r : runs) r.join();
  for (const std::string& out : outputs) EXPECT_EQ(out, plain_);
  // A single name also shows that no run left a temporary file behind.
  ASSERT_EQ(names_in(folder_), std::vector<std::string>{plan_file_.filename().string()});
  const std::string image = read_file(plan_file_.string());
  EXPECT_EQ(converted(), plain_);
  EXPECT_EQ(read_file(plan_file_.string()), image);
}

TEST_F(PlanFiles, AFolderThatCannotBeUsedOnlyTurnsTheCacheOff) {
  // a file where the folder would be; a folder open to others; no home at all
  write_file(path("not-a-folder"), "x");
  EXPECT_EQ(converted({"XDG_CACHE_HOME=" + path("not-a-folder")}), plain_);
  fs::create_directories(folder_);
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                               fs::perms::group_exec | fs::perms::others_exec);
  EXPECT_EQ(converted(), plain_);
  EXPECT_TRUE(names_in(folder_).empty());
  EXPECT_EQ(converted({"XDG_CACHE_HOME", "HOME"}), plain_);
}

TEST_F(PlanFiles, TheCacheIsOffWhenAskedEitherWay) {
  EXPECT_EQ(converted({"TIVORNA_PLAN_CACHE=off"}), plain_);
  EXPECT_EQ(converted({}, {"--no-plan-cache"}), plain_);
  EXPECT_FALSE(fs::exists(folder_));
}

std::size_t folder_bytes(const fs::path& folder) {
  std::size_t total = 0;
  for (const auto& entry : fs::directory_iterator(folder)) total += entry.file_size();
  return total;
}

// The budget of 18 MiB holds the first two plans, 8 + 9.4 = 17.4. A third of 8 would make 25.4,
// and dropping the plan of 2^17 brings that down to 16.
TEST_F(PlanFiles, TheLeastRecentlyUsedGoFirstToKeepTheBound) {
  using spectral::plan_form;
  const tivorna::plan_folder folder{folder_.string(), std::size_t{18} << 20};
  spectral::thread_team team(2);
  // Returns the size of the plan handed back, which shows that a plan is usable even when its file
  // isn't kept.
  const auto keep = [&](const tivorna::plan_folder& where, int size, plan_form form) {
    return tivorna::kept_plan(where, size, form, team).plan().size();
  };
  const auto name = [](int size, plan_form form) { return spectral::plan_image_name(size, form); };
  // 8 MiB, then 9.4 MiB: both fit
  keep(folder, 1 << 16, plan_form::compact);
  keep(folder, 1 << 17, plan_form::compact);
  EXPECT_EQ(names_in(folder_).size(), 2u);
  // The pause separates the file times, by which the least recently used plan is found; the next
  // call then makes the plan of 2^16 the newer one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  keep(folder, 1 << 16, plan_form::compact);
  // 8 MiB more: the plan of 2^17, used least recently, goes
  keep(folder, 1 << 16, plan_form::in_sequence);
  EXPECT_LE(folder_bytes(folder_), folder.budget);
  EXPECT_TRUE(fs::exists(folder_ / name(1 << 16, plan_form::compact)));
  EXPECT_TRUE(fs::exists(folder_ / name(1 << 16, plan_form::in_sequence)));
  EXPECT_FALSE(fs::exists(folder_ / name(1 << 17, plan_form::compact)));
  // a plan larger than the whole budget is made and not kept
  const tivorna::plan_folder small{folder_.string(), std::size_t{1} << 20};
  EXPECT_EQ(keep(small, 1 << 17, plan_form::compact), 1 << 17);
  EXPECT_FALSE(fs::exists(folder_ / name(1 << 17, plan_form::compact)));
}

}  // namespace
