#include "platform/file_open.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

int open_retrying(const char* name, int flags) {
  int fd;
  do {
    fd = ::open(name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The open of a FIFO: for reading or for writing alone, as a FIFO's open
// does, waiting for the other end. (An open for reading and writing would
// connect both ends for a moment and wake a waiting peer.) With read-only
// access, a FIFO to be written is opened for reading without waiting: it is
// refused as read-only before any write. False when the name no longer leads
// to the FIFO `named` describes.
bool open_fifo(const char* name, const struct stat& named, OpenAccess access, Transfer transfer,
               OpenResult& result) {
  int flags = O_RDONLY;
  if (transfer == Transfer::write) flags = access == OpenAccess::read_write ? O_WRONLY : O_RDONLY | O_NONBLOCK;
  const int fd = open_retrying(name, flags | O_CLOEXEC);
  if (fd < 0) {
    result = {-1, errno};
    return errno != ENOENT;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_dev == named.st_dev && st.st_ino == named.st_ino) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result = {fd, 0};
    return true;
  }
  ::close(fd);
  return false;
}

}  // namespace

OpenResult open_file(const char* name, OpenAccess access, Transfer transfer) {
  const int flags = (access == OpenAccess::read_write ? O_RDWR : O_RDONLY) | O_CREAT | O_CLOEXEC;
  // Each turn ends in a result, unless the name changes between the look
  // and the open.
  for (;;) {
    struct stat named;
    if (::stat(name, &named) == 0 && S_ISFIFO(named.st_mode)) {
      OpenResult result;
      if (open_fifo(name, named, access, transfer, result)) return result;
      continue;
    }

    // Without waiting, should the name be something that waits in its open.
    int fd = open_retrying(name, flags | O_NONBLOCK);
    if (fd < 0) return {-1, errno};
    struct stat st;
    int refused = 0;
    if (::fstat(fd, &st) != 0) {
      refused = errno;
    } else if (S_ISDIR(st.st_mode)) {
      refused = EISDIR;
    } else if (access == OpenAccess::read_write && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
      refused = EACCES;
    }
    if (refused != 0) {
      ::close(fd);
      return {-1, refused};
    }
    if (S_ISFIFO(st.st_mode)) {
      // It became a FIFO after the look: open it as one.
      ::close(fd);
      continue;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {fd, 0};
  }
}

OpenRefusal classify_open_error(int error) {
  switch (error) {
    case 0: return OpenRefusal::none;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return OpenRefusal::access_denied;
    case ETXTBSY: return OpenRefusal::in_use;
    case ENOENT:
    case ENOTDIR: return OpenRefusal::not_found;
    case EMFILE:
    case ENFILE: return OpenRefusal::too_many_files;
    case ENXIO:
    case ENODEV: return OpenRefusal::no_device;
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return OpenRefusal::bad_name;
    default: return OpenRefusal::other;
  }
}

bool absolute_name(const char* name, char* out, std::size_t size) {
  std::size_t name_len = std::strlen(name);
  if (name[0] == '/') {
    if (name_len + 1 > size) return false;
    std::memcpy(out, name, name_len + 1);
    return true;
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
  std::size_t dir_len = std::strlen(cwd);
  // The root directory already ends in the separator.
  if (dir_len > 0 && cwd[dir_len - 1] == '/') --dir_len;
  if (dir_len + 1 + name_len + 1 > size) return false;
  std::memcpy(out, cwd, dir_len);
  out[dir_len] = '/';
  std::memcpy(out + dir_len + 1, name, name_len + 1);
  return true;
}

}  // namespace platform
