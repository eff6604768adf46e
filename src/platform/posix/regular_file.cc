// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

bool open_regular_file(const std::string& path, file_t& file, std::string& problem) {
  problem.clear();
  file.close();
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    problem = error_text(errno);
    return false;
  }
  file = file_t::adopt(fd);
  file_status_t st;
  if (!file.status(st)) {
    problem = error_text(errno);
    file.close();
    return false;
  }
  if (st.kind != file_kind_t::regular) {
    problem = std::string("not a regular file but ") + file_kind_name(st.kind);
    file.close();
    errno = EINVAL;
    return false;
  }
  // Reads of a regular file do not wait anyway; the flag goes so that
  // nothing downstream sees EAGAIN.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

FILE* open_regular_stream(const std::string& path, std::string& problem) {
  file_t file;
  if (!open_regular_file(path, file, problem)) return nullptr;
  // The stream gets a descriptor of its own; `file` closes the first one.
  int fd = fcntl(static_cast<int>(file.native()), F_DUPFD_CLOEXEC, 0);
  FILE* stream = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!stream) {
    problem = error_text(errno);
    if (fd >= 0) close(fd);
  }
  return stream;
}
