#include "dss/ooc_files.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The engine may make files from its input/output thread as well.
std::mutex recording_lock;
bool recording = false;
std::vector<OocFile> recorded;

constexpr int kSecondNameTries = 16;

}  // namespace

// Takes the calls of the engine library: the engine is linked from its
// archive after this definition, so its calls bind here rather than to the
// C library. Same contract as the C library's mkstemp().
extern "C" int mkstemp(char* name_template) {
  const int fd = mkostemp(name_template, 0);
  if (fd < 0) return fd;
  const int saved_errno = errno;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    std::lock_guard<std::mutex> hold(recording_lock);
    if (recording) recorded.push_back({name_template, st.st_dev, st.st_ino});
  }
  errno = saved_errno;
  return fd;
}

void start_recording_ooc_files() {
  std::lock_guard<std::mutex> hold(recording_lock);
  recorded.clear();
  recording = true;
}

std::vector<OocFile> stop_recording_ooc_files() {
  std::lock_guard<std::mutex> hold(recording_lock);
  recording = false;
  std::vector<OocFile> made;
  made.swap(recorded);
  return made;
}

std::vector<HeldOocFile> hold_ooc_files(const std::vector<OocFile>& files) {
  std::vector<HeldOocFile> held;
  for (const OocFile& file : files) {
    // A name whose file the engine removed (an earlier factorisation's) is
    // no longer this run's: it may even be another run's by now.
    struct stat st;
    if (::lstat(file.name.c_str(), &st) != 0 || st.st_dev != file.device || st.st_ino != file.inode) continue;
    // The engine's name is unique in the folder, so its second name is too,
    // unless a run that ended before restoring left one behind: try another.
    for (int attempt = 0; attempt < kSecondNameTries; ++attempt) {
      std::string second = file.name + ".keep";
      if (attempt > 0) second += std::to_string(attempt);
      if (::link(file.name.c_str(), second.c_str()) == 0) {
        held.push_back({file.name, second});
        break;
      }
      if (errno != EEXIST) break;
    }
  }
  return held;
}

void restore_ooc_files(const std::vector<HeldOocFile>& held) {
  // A link, not a rename: a file that stands under the name now is never
  // replaced. When that is the same file (the end left it), the second name
  // just goes.
  for (const HeldOocFile& file : held) {
    if (::link(file.second_name.c_str(), file.name.c_str()) == 0 || errno == EEXIST) {
      struct stat first, second;
      if (::lstat(file.name.c_str(), &first) == 0 && ::lstat(file.second_name.c_str(), &second) == 0 &&
          first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        ::unlink(file.second_name.c_str());
    }
  }
}

void drop_held_ooc_files(const std::vector<HeldOocFile>& held) {
  for (const HeldOocFile& file : held) ::unlink(file.second_name.c_str());
}
