// Out-of-core and thread settings read from the environment and the settings
// file. Each test runs in a process of its own (gtest_discover_tests), so the
// environment it sets does not leak into other tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "dss/ooc_settings.h"
#include "dss/solver_threads.h"

namespace {

// SetUp unsets each of these, so a value left in the shell that runs the tests cannot move a case
// away from the defaults it expects.
constexpr const char* kOocVariables[] = {"SPM_OOC_PATH",          "SPM_OOC_MAX_CORE_SIZE",
                                         "SPM_OOC_MAX_SWAP_SIZE", "SPM_OOC_KEEP_FILE",
                                         "SPM_OOC_CFG_PATH",      "SPM_OOC_CFG_FILE_NAME"};
// The thread count test unsets these again before each of its cases, since one case's variables
// would otherwise still be set for the next.
constexpr const char* kThreadVariables[] = {"SPM_DOMAIN_NUM_THREADS", "SPM_NUM_THREADS",
                                            "OMP_NUM_THREADS", "SPM_DYNAMIC"};

// Runs in a fresh temporary working directory with the solver's variables unset.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kOocVariables) unsetenv(v);
    for (const char* v : kThreadVariables) unsetenv(v);
    // The settings file is looked for in the working directory, so each test moves into a fresh
    // folder made by mkdtemp, and a solver_ooc.cfg lying elsewhere is never read.
    char name[] = "/tmp/dss_settings_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // Going back before the rm -rf keeps the process from being left in a removed folder.
    ASSERT_EQ(chdir(old_cwd_), 0);
    std::system(("rm -rf " + dir_).c_str());
  }
  // O_TRUNC makes a second write of the same name replace the text; the assert needs the whole
  // text written by one call.
  void write_file(const std::string& name, const std::string& text) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  std::string dir_;
  char old_cwd_[4096];
};

using OocSettingsTest = SettingsTest;
using ThreadSettingsTest = SettingsTest;

// The out-of-core settings a case expects.
struct ExpectedOoc {
  const char* directory;
  const char* prefix;
  std::int64_t max_core_mb;
  std::int64_t max_swap_mb;
  std::int64_t keep_file;
};

// Each field is compared on its own, so a failure names the setting that differs.
void expect_ooc_settings(const ExpectedOoc& want) {
  const OocSettings s = read_ooc_settings();
  EXPECT_EQ(s.directory, want.directory);
  EXPECT_EQ(s.prefix, want.prefix);
  EXPECT_EQ(s.max_core_mb, want.max_core_mb);
  EXPECT_EQ(s.max_swap_mb, want.max_swap_mb);
  EXPECT_EQ(s.keep_file, want.keep_file);
}

TEST_F(OocSettingsTest, DefaultsWithoutFileOrEnvironment) {
  // With no file and no variable: folder ".", prefix "ooc_temp", core 2000 MB, swap 0, keep-file
  // 1.
  expect_ooc_settings({".", "ooc_temp", 2000, 0, 1});
}

TEST_F(OocSettingsTest, FileInWorkingDirectory) {
  write_file("solver_ooc.cfg",
             "# out-of-core settings\r\n"
             "spm_ooc_path = /data/tmp/run7\r\n"
             "SPM_OOC_MAX_CORE_SIZE=512\n"
             "  spm_ooc_keep_file =  0  \n"
             "spm_ooc_max_swap_size = 99\n");  // the swap limit comes from the environment only
  // Keys match in either case, spaces and a trailing carriage return are dropped, and "#" lines
  // are skipped; the path splits at its last slash, so "/data/tmp/run7" gives folder "/data/tmp"
  // and prefix "run7".
  expect_ooc_settings({"/data/tmp", "run7", 512, 0, 0});
}

TEST_F(OocSettingsTest, EnvironmentWinsOverFileAndBadValuesAreIgnored) {
  write_file("solver_ooc.cfg",
             "spm_ooc_path = filedir/fileprefix\n"
             "spm_ooc_max_core_size = 300\n"
             "spm_ooc_keep_file = 0\n");
  setenv("SPM_OOC_PATH", "envdir/", 1);                // folder, default prefix
  setenv("SPM_OOC_MAX_CORE_SIZE", "12x", 1);           // does not parse: the file's 300
  setenv("SPM_OOC_MAX_SWAP_SIZE", "64", 1);
  // keep_file is still the file's 0, because the environment gives no value for it.
  expect_ooc_settings({"envdir", "ooc_temp", 300, 64, 0});
}

TEST_F(OocSettingsTest, FileValuesThatDoNotParseKeepDefaults) {
  write_file("solver_ooc.cfg",
             "spm_ooc_max_core_size = lots\n"
             "spm_ooc_keep_file = yes\n"
             "spm_ooc_path =\n"
             "garbage line without equals\n");
  setenv("SPM_OOC_MAX_SWAP_SIZE", "-4", 1);
  // Every value here is rejected and leaves its default: "lots", "yes", an empty path, a line
  // without "=", and the negative swap "-4".
  expect_ooc_settings({".", "ooc_temp", 2000, 0, 1});
}

TEST_F(OocSettingsTest, FileNamedByEnvironment) {
  ASSERT_EQ(mkdir("conf", 0755), 0);
  write_file("conf/my.cfg", "spm_ooc_max_core_size = 77\n");
  write_file("solver_ooc.cfg", "spm_ooc_max_core_size = 5\n");
  setenv("SPM_OOC_CFG_PATH", "conf", 1);
  setenv("SPM_OOC_CFG_FILE_NAME", "my.cfg", 1);
  // The two variables together name conf/my.cfg, which is read instead of the working directory's
  // file: 77, not 5.
  EXPECT_EQ(read_ooc_settings().max_core_mb, 77);
}

TEST(OocPath, SplitsFolderAndPrefix) {
  struct Case {
    const char* path;
    const char* directory;
    const char* prefix;
  };
  const Case cases[] = {
      {"pfx", ".", "pfx"},
      {"/tmp/pfx", "/tmp", "pfx"},
      {"/pfx", "/", "pfx"},
      {"a/b/", "a/b", "ooc_temp"},
  };
  for (const Case& c : cases) {
    // d and p start at the defaults; for "a/b/" the expected prefix is the value p already holds.
    std::string d = ".", p = "ooc_temp";
    EXPECT_TRUE(split_ooc_path(c.path, d, p));
    EXPECT_EQ(d, c.directory) << c.path;
    EXPECT_EQ(p, c.prefix) << c.path;
  }
  std::string d, p;
  // An empty path is refused; d and p are not checked after it.
  EXPECT_FALSE(split_ooc_path("", d, p));
}

// Counts the processors in this process's affinity mask, the count a case with expected 0 must
// get.
int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  return CPU_COUNT(&set);
}

TEST_F(ThreadSettingsTest, CountFromTheFirstVariableThatGivesOne) {
  struct Case {
    const char* domain;
    const char* spm;
    const char* omp;
    int expected;  // 0: the processor count
  };
  // Traces: "SPM_DOMAIN_ALL=2, SPM_DOMAIN_BLAS=3" gives 3; "SPM_DOMAIN_FFT=7" gives nothing and
  // SPM_NUM_THREADS' 5 is used; "6,2" gives its first number 6; "-3" is skipped for OMP's 2;
  // "junk", "zero" and "0" leave the processor count.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 0},
      {nullptr, nullptr, "6,2", 6},
      {nullptr, "5", "6", 5},
      {"SPM_DOMAIN_ALL=2, SPM_DOMAIN_BLAS=3", "5", "6", 3},
      {"spm_domain_all = 2", "5", nullptr, 2},
      {"4", "5", nullptr, 4},
      {"SPM_DOMAIN_FFT=7", "5", nullptr, 5},
      {"junk", "zero", "0", 0},
      {nullptr, "-3", "2", 2},
  };
  for (const Case& c : cases) {
    for (const char* v : kThreadVariables) unsetenv(v);
    if (c.domain) setenv("SPM_DOMAIN_NUM_THREADS", c.domain, 1);
    if (c.spm) setenv("SPM_NUM_THREADS", c.spm, 1);
    if (c.omp) setenv("OMP_NUM_THREADS", c.omp, 1);
    const ThreadSettings s = read_thread_settings();
    EXPECT_EQ(s.max_threads, c.expected ? c.expected : processors())
        << (c.domain ? c.domain : "-") << " / " << (c.spm ? c.spm : "-") << " / "
        << (c.omp ? c.omp : "-");
    // dynamic is on whenever SPM_DYNAMIC is unset.
    EXPECT_TRUE(s.dynamic);
  }
}

TEST_F(ThreadSettingsTest, DynamicChoiceUsesOneThreadForSmallWorkUnlessSwitchedOff) {
  setenv("SPM_NUM_THREADS", "8", 1);
  ThreadSettings s = read_thread_settings();
  // With dynamic on, work of 1e6 gets one thread and 1e13 all 8.
  EXPECT_EQ(threads_for_factorisation(s, 1e6), 1);
  EXPECT_EQ(threads_for_factorisation(s, 1e13), 8);
  // Each spelling switches dynamic off, and then small work also gets all 8 threads.
  for (const char* off : {"false", "FALSE", "no", "0"}) {
    setenv("SPM_DYNAMIC", off, 1);
    s = read_thread_settings();
    EXPECT_FALSE(s.dynamic) << off;
    EXPECT_EQ(threads_for_factorisation(s, 1e6), 8);
  }
  setenv("SPM_DYNAMIC", "true", 1);
  EXPECT_TRUE(read_thread_settings().dynamic);
}

}  // namespace
