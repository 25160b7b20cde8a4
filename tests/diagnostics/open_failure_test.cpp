// Refused opens: the system's error codes sorted into messages, and the
// opening rules of the platform layer (read-only files, folders, names).
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "driver/diagnostics/diagnostics.h"
#include "driver/diagnostics/open_failure.h"
#include "platform/file_open.h"

namespace {

// open_failure_for picks a message for each system error code. The access, missing-path,
// descriptor-limit, device and naming codes get a message of their own with save_error false. The
// rest tried here fall to open_failure with save_error true.
TEST(OpenFailure, ErrorCodeSelectsMessageAndSystemErrorLine) {
  struct Case {
    int error;
    std::uint32_t message;
    bool save_error;
  };
  const Case cases[] = {
      {EACCES, msg::permission_denied, false}, {EPERM, msg::permission_denied, false},
      {EROFS, msg::permission_denied, false},  {EISDIR, msg::permission_denied, false},
      {ENOENT, msg::file_not_found, false},    {ENOTDIR, msg::file_not_found, false},
      {EMFILE, msg::open_failure, false},      {ENFILE, msg::open_failure, false},
      {ENXIO, msg::no_such_device, false},     {ENODEV, msg::no_such_device, false},
      {ENAMETOOLONG, msg::file_name_error, false}, {ELOOP, msg::file_name_error, false},
      {EINVAL, msg::file_name_error, false},   {EIO, msg::open_failure, true},
      {ENOSPC, msg::open_failure, true},       {EDQUOT, msg::open_failure, true},
      {ETXTBSY, msg::open_failure, true},      {ENOMEM, msg::open_failure, true},
  };
  for (const Case& c : cases) {
    OpenFailure got = open_failure_for(c.error);
    EXPECT_EQ(got.message, c.message) << "errno " << c.error;
    EXPECT_EQ(got.save_error, c.save_error) << "errno " << c.error;
  }
}

// classify_open_error puts the same four codes that mean permission_denied above into
// access_denied, and puts ETXTBSY alone into in_use.
TEST(OpenFailure, RetriedReasons) {
  using platform::OpenRefusal;
  EXPECT_EQ(platform::classify_open_error(EACCES), OpenRefusal::access_denied);
  EXPECT_EQ(platform::classify_open_error(EPERM), OpenRefusal::access_denied);
  EXPECT_EQ(platform::classify_open_error(EROFS), OpenRefusal::access_denied);
  EXPECT_EQ(platform::classify_open_error(EISDIR), OpenRefusal::access_denied);
  EXPECT_EQ(platform::classify_open_error(ETXTBSY), OpenRefusal::in_use);
}

class OpenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX of pattern in place, so pattern then holds the new folder's
    // name. The ASSERT ends the test before dir_ would be left empty.
    char pattern[] = "/tmp/open_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The whole folder goes with everything made in it, including a FIFO or a subfolder that a case
  // leaves behind.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string dir_;
};

// Reading "abc" back right after the second open shows that read_write neither empties an existing
// file nor starts at its end. The last check wants close-on-exec set on the handle.
TEST_F(OpenFile, CreatesMissingFileWithoutEmptyingExistingOne) {
  std::string name = path("new.dat");
  platform::OpenResult r = platform::open_file(name.c_str(), platform::OpenAccess::read_write);
  ASSERT_GE(r.handle, 0);
  ASSERT_EQ(write(r.handle, "abc", 3), 3);
  close(r.handle);
  r = platform::open_file(name.c_str(), platform::OpenAccess::read_write);
  ASSERT_GE(r.handle, 0);
  char got[4] = {};
  EXPECT_EQ(read(r.handle, got, 3), 3);  // positioned at byte 0
  EXPECT_STREQ(got, "abc");
  EXPECT_NE(fcntl(r.handle, F_GETFD) & FD_CLOEXEC, 0);
  close(r.handle);
}

// Mode 0444 must be refused for read_write with EACCES whoever runs the test, while read_only
// still opens.
TEST_F(OpenFile, FileWithoutWriteBitsIsReadOnlyEvenForTheSuperuser) {
  std::string name = path("ro.dat");
  int fd = open(name.c_str(), O_CREAT | O_WRONLY, 0444);
  ASSERT_GE(fd, 0);
  close(fd);
  platform::OpenResult r = platform::open_file(name.c_str(), platform::OpenAccess::read_write);
  EXPECT_EQ(r.handle, -1);
  EXPECT_EQ(r.error, EACCES);
  r = platform::open_file(name.c_str(), platform::OpenAccess::read_only);
  EXPECT_GE(r.handle, 0);
  close(r.handle);
  // One write bit is enough to try writing.
  chmod(name.c_str(), 0400 | 0020);
  r = platform::open_file(name.c_str(), platform::OpenAccess::read_write);
  // The mode is now owner read and group write. Only the superuser is checked here, because for
  // anyone else the system itself refuses an owner who has no write bit.
  if (geteuid() == 0) {
    EXPECT_GE(r.handle, 0);
  }
  if (r.handle >= 0) close(r.handle);
}

// In both access modes a folder gives no handle, and its error code sorts into access_denied.
TEST_F(OpenFile, FolderIsRefusedForBothAccesses) {
  std::string name = path("folder.dat");
  ASSERT_EQ(mkdir(name.c_str(), 0777), 0);
  for (auto access : {platform::OpenAccess::read_write, platform::OpenAccess::read_only}) {
    platform::OpenResult r = platform::open_file(name.c_str(), access);
    EXPECT_EQ(r.handle, -1);
    EXPECT_EQ(platform::classify_open_error(r.error), platform::OpenRefusal::access_denied);
  }
}

// A FIFO is opened for the one direction of the transfer, so the program
// never holds the other end itself: its reader sees the end of the data when
// the writer closes, and its writer's data reach the reader.
TEST_F(OpenFile, FifoIsOpenedForOneDirection) {
  std::string name = path("fifo.dat");
  ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);

  std::thread writer([&] {
    const int fd = open(name.c_str(), O_WRONLY);  // waits for the reader
    EXPECT_EQ(write(fd, "ab", 2), 2);
    close(fd);
  });
  // The writer thread's open waits until this open arrives, so the join must come after it or the
  // test would hang.
  platform::OpenResult r = platform::open_file(name.c_str(), platform::OpenAccess::read_write);
  ASSERT_GE(r.handle, 0);
  writer.join();
  // O_NONBLOCK is kept in the mask, so a non-blocking descriptor fails the comparison too, not
  // only a wrong direction.
  const int read_mode = fcntl(r.handle, F_GETFL) & (O_ACCMODE | O_NONBLOCK);
  EXPECT_EQ(read_mode, O_RDONLY);
  if (read_mode == O_RDONLY) {  // else the read would wait for ever
    char got[4] = {};
    EXPECT_EQ(read(r.handle, got, sizeof got), 2);
    EXPECT_EQ(read(r.handle, got, sizeof got), 0);  // the writer closed: end of the data
  }
  close(r.handle);

  std::string received;
  std::thread reader([&] {
    const int fd = open(name.c_str(), O_RDONLY);  // waits for the writer
    char buffer[8];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    close(fd);
  });
  // Transfer::write asks for the writing direction of the FIFO, and the reader thread's open waits
  // for this one.
  r = platform::open_file(name.c_str(), platform::OpenAccess::read_write, platform::Transfer::write);
  // The mode is read before writing. It is -1 when the open failed, so fcntl is never called on a
  // bad handle and the check at the end fails instead.
  const int write_mode = r.handle >= 0 ? fcntl(r.handle, F_GETFL) & (O_ACCMODE | O_NONBLOCK) : -1;
  EXPECT_EQ(write(r.handle, "cd", 2), 2);
  close(r.handle);
  reader.join();
  EXPECT_EQ(write_mode, O_WRONLY);
  EXPECT_EQ(received, "cd");
}

TEST_F(OpenFile, AbsoluteNameJoinsWorkingDirectoryWhenItFits) {
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  char out[257];
  // out holds 256 characters and the terminator, so the joined folder and name must come to at
  // most 256 characters.
  EXPECT_TRUE(platform::absolute_name("columns.dat", out, sizeof out));
  EXPECT_EQ(std::string(out), dir_ + "/columns.dat");
  // Exactly 256 characters fit; 257 do not.
  std::string fits(256 - dir_.size() - 1, 'f');
  // fits is 256 minus the folder's length minus 1 for the slash, so with both added the name is
  // exactly 256 characters.
  EXPECT_TRUE(platform::absolute_name(fits.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out).size(), 256u);
  std::string too_long = fits + "g";
  std::strcpy(out, "untouched");
  // At 257 characters the call returns false and leaves out untouched, as the earlier strcpy
  // shows.
  EXPECT_FALSE(platform::absolute_name(too_long.c_str(), out, sizeof out));
  EXPECT_STREQ(out, "untouched");
  ASSERT_EQ(chdir("/"), 0);
  // From the root folder the result has a single slash, not two.
  EXPECT_TRUE(platform::absolute_name("columns.dat", out, sizeof out));
  EXPECT_STREQ(out, "/columns.dat");
  // Restores the saved working folder, since chdir changes it for the whole process.
  ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
