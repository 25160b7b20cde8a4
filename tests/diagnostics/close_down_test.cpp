// The close-down: runs once per process and passes over a channel in use.
// Each case runs in a child process of its own, since the close-down flag is
// process-wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/file_channel.h"

namespace {

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

class CloseDown : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child runs the test again from the start, in the same folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dir_ = std::string("close_down_") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir_.c_str(), 0777);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(CloseDown, ClosesTheOpenChannelOnce) {
  std::string first = dir_ + "/first.dat";
  std::string second = dir_ + "/second.dat";
  EXPECT_EXIT(
      {
        open_channel_file(file_channel(), first.c_str());
        int fd = file_channel().handle;
        close_all_files();
        if (is_open(fd) || file_channel().handle != -1) std::_Exit(1);
        open_channel_file(file_channel(), second.c_str());
        fd = file_channel().handle;
        close_all_files();  // already done: the new file stays open
        std::_Exit(is_open(fd) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CloseDown, PassesOverABusyChannel) {
  std::string name = dir_ + "/busy.dat";
  EXPECT_EXIT(
      {
        open_channel_file(file_channel(), name.c_str());
        int fd = file_channel().handle;
        ChannelTransfer in_use(file_channel());
        close_all_files();
        std::_Exit(is_open(fd) && file_channel().handle == fd ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(CloseDown, NothingOpenNothingWritten) {
  EXPECT_EXIT(
      {
        close_all_files();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
