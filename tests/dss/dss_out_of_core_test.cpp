// Out-of-core variable mode: the factors go to files only when the engine's
// in-core estimate reaches the core limit plus the swap limit; the files carry
// the configured prefix, the solution stays right, delete removes them unless
// keep-file is 0. The test system needs about 20 MB in core and 7 MB out of
// core.
#include <gtest/gtest.h>

#include <dirent.h>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "dss/dss.h"
#include "dss/ooc_files.h"
#include "solver_harness.h"
#include "test_systems.h"

namespace {

class OutOfCoreTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"SPM_OOC_PATH", "SPM_OOC_MAX_CORE_SIZE", "SPM_OOC_MAX_SWAP_SIZE",
                          "SPM_OOC_KEEP_FILE", "SPM_OOC_CFG_PATH", "SPM_OOC_CFG_FILE_NAME"})
      unsetenv(v);
    char name[] = "/tmp/dss_ooc_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    system_ = convection_diffusion_3d(20);
    b_ = test_rhs(system_.n);
    x_.assign(b_.size(), 0.0);
    perm_.assign(system_.n, 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::system(("rm -rf " + dir_).c_str());
  }

  // Names in the test folder starting with `prefix`.
  std::vector<std::string> files(const std::string& prefix) const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
    closedir(d);
    return names;
  }

  std::int32_t define_and_reorder(std::int32_t create_options = dss_option::ooc_variable) {
    const std::int32_t create = create_options | kQuietLevels, n = system_.n, nnz = system_.nnz();
    if (std::int32_t s = dss_create(h_, create)) return s;
    if (std::int32_t s = dss_define_structure(h_, dss_option::non_symmetric_real,
                                              system_.row_starts.data(), n, n,
                                              system_.columns.data(), nnz))
      return s;
    return dss_reorder(h_, dss_option::return_order, perm_.data());
  }
  std::int32_t factor() { return dss_factor_real(h_, zero_, system_.values.data()); }
  std::int32_t solve() { return dss_solve_real(h_, zero_, b_.data(), one_, x_.data()); }
  std::int32_t release() { return dss_delete(h_, zero_); }

  std::string dir_;
  char old_cwd_[4096];
  CsrSystem system_;
  std::vector<double> b_, x_;
  std::vector<std::int32_t> perm_;
  DssHandle h_ = nullptr;
  const std::int32_t zero_ = 0, one_ = 1;
};

TEST_F(OutOfCoreTest, SmallCoreLimitSendsFactorsToFilesThatDeleteRemoves) {
  setenv("SPM_OOC_PATH", (dir_ + "/facs").c_str(), 1);
  setenv("SPM_OOC_MAX_CORE_SIZE", "12", 1);
  ASSERT_EQ(define_and_reorder(), 0);
  EXPECT_TRUE(files("facs").empty());
  ASSERT_EQ(factor(), 0);
  EXPECT_FALSE(files("facs").empty());
  ASSERT_EQ(solve(), 0);
  EXPECT_LE(backward_error(system_, x_.data(), b_.data()), 1e-15);
  ASSERT_EQ(release(), 0);
  EXPECT_TRUE(files("facs").empty());
}

TEST_F(OutOfCoreTest, KeepFileZeroLeavesTheFilesAfterDelete) {
  setenv("SPM_OOC_PATH", (dir_ + "/kept").c_str(), 1);
  setenv("SPM_OOC_MAX_CORE_SIZE", "12", 1);
  setenv("SPM_OOC_KEEP_FILE", "0", 1);
  ASSERT_EQ(define_and_reorder(), 0);
  ASSERT_EQ(factor(), 0);
  ASSERT_EQ(solve(), 0);
  const std::vector<std::string> written = files("kept");
  ASSERT_FALSE(written.empty());
  ASSERT_EQ(release(), 0);
  EXPECT_EQ(files("kept"), written);
}

TEST_F(OutOfCoreTest, SettingsFileInWorkingDirectory) {
  const std::string text = "spm_ooc_path = cfgfiles\nspm_ooc_max_core_size = 12\n";
  const int fd = open("solver_ooc.cfg", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  ASSERT_EQ(define_and_reorder(), 0);
  ASSERT_EQ(factor(), 0);
  EXPECT_FALSE(files("cfgfiles").empty());
  ASSERT_EQ(solve(), 0);
  EXPECT_LE(backward_error(system_, x_.data(), b_.data()), 1e-15);
  ASSERT_EQ(release(), 0);
  EXPECT_TRUE(files("cfgfiles").empty());
}

TEST_F(OutOfCoreTest, FactorsStayInMemoryBelowTheLimits) {
  struct Case {
    const char* name;
    const char* core;
    const char* swap;
    std::int32_t create_options;
  };
  const Case cases[] = {
      {"default limits", nullptr, nullptr, dss_option::ooc_variable},
      {"swap raises the limit", "12", "100", dss_option::ooc_variable},
      {"handle not in out-of-core mode", "0", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.core) setenv("SPM_OOC_MAX_CORE_SIZE", c.core, 1); else unsetenv("SPM_OOC_MAX_CORE_SIZE");
    if (c.swap) setenv("SPM_OOC_MAX_SWAP_SIZE", c.swap, 1); else unsetenv("SPM_OOC_MAX_SWAP_SIZE");
    ASSERT_EQ(define_and_reorder(c.create_options), 0);
    ASSERT_EQ(factor(), 0);
    EXPECT_TRUE(files("ooc_temp").empty());
    ASSERT_EQ(solve(), 0);
    EXPECT_LE(backward_error(system_, x_.data(), b_.data()), 1e-15);
    ASSERT_EQ(release(), 0);
  }
}

TEST_F(OutOfCoreTest, CoreLimitBelowTheOutOfCoreNeedFailsReorder) {
  setenv("SPM_OOC_MAX_CORE_SIZE", "1", 1);
  EXPECT_EQ(define_and_reorder(), dss_status::ooc_memory);
  EXPECT_EQ(release(), 0);
}

TEST_F(OutOfCoreTest, MissingFolderFailsFactorWithOpenProblem) {
  setenv("SPM_OOC_PATH", (dir_ + "/no/such/folder/pfx").c_str(), 1);
  setenv("SPM_OOC_MAX_CORE_SIZE", "12", 1);
  ASSERT_EQ(define_and_reorder(), 0);
  EXPECT_EQ(factor(), dss_status::ooc_open);
  EXPECT_EQ(release(), 0);
}

// Keeping the files at the engine's end with keep-file 0: only the files that
// still stand as the engine made them are held, each under a second name
// that takes no other file's place, and each takes its own name back.
TEST_F(OutOfCoreTest, HeldFilesAreOnlyTheEnginesOwn) {
  auto make = [](const std::string& name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0) << name;
    struct stat st;
    fstat(fd, &st);
    close(fd);
    return OocFile{name, st.st_dev, st.st_ino};
  };
  const OocFile own = make("own"), left = make("left"), replaced = make("replaced"), gone = make("gone");
  make("other");
  rename("other", "replaced");  // another run's file under a name this run used before
  unlink("gone");
  make("own.keep");  // a second name an earlier run left behind

  const std::vector<HeldOocFile> held = hold_ooc_files({own, left, replaced, gone});
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].second_name, "own.keep1");
  EXPECT_EQ(held[1].second_name, "left.keep");
  unlink("own");  // the engine's end removes its files; "left" it leaves
  restore_ooc_files(held);
  std::vector<std::string> names;
  for (const std::string& name : files(""))
    if (name != "." && name != "..") names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"left", "own", "own.keep", "replaced"}));
  struct stat st;
  ASSERT_EQ(stat("own", &st), 0);
  EXPECT_EQ(st.st_ino, own.inode);
}

}  // namespace
