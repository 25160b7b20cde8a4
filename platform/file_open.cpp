#include "platform/file_open.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

OpenResult open_file(const char* name, OpenAccess access) {
  int flags = (access == OpenAccess::read_write ? O_RDWR : O_RDONLY) | O_CREAT | O_CLOEXEC;
  int fd;
  do {
    fd = ::open(name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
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
  return {fd, 0};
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
