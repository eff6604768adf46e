/*
 * Opens a path for reading and hands it on only when its descriptor proves to be a regular file.
 * open_regular_stream builds on open_regular_file and wraps the descriptor in a C stream. A caller
 * gets either something to read or the reason as text.
 */
#include "utils/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

} // namespace

int open_regular_file(const char* path, std::string& problem) {
  problem.clear();
  int fd;
  do {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once; O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    problem = strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // The text is taken before close, which may change errno.
    problem = strerror(errno);
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    problem = std::string("not a regular file but ") + kind_of(st.st_mode);
    close(fd);
    errno = EINVAL;
    return -1;
  }
  // Reads of a regular file do not wait anyway; the flag goes so that
  // nothing downstream sees EAGAIN.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

FILE* open_regular_stream(const char* path, std::string& problem) {
  int fd = open_regular_file(path, problem);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "r");
  if (!stream) {
    problem = strerror(errno);
    // Only a successful fdopen takes over the descriptor, so here it must still be closed.
    close(fd);
  }
  return stream;
}
