#include "platform/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void reserve_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself: the lower ones are taken.
    int stand_in = open("/dev/null", O_RDONLY);
    if (stand_in == -1) stand_in = open("/", O_RDONLY | O_DIRECTORY);
    if (stand_in != -1 && stand_in != fd) close(stand_in);
  }
}

}  // namespace platform
