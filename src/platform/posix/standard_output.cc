// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/standard_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#ifndef PAKSMITH_HAVE_FOPENCOOKIE
#include <poll.h>
#endif

namespace {

std::atomic<bool> reader_gone{false};

#ifdef PAKSMITH_HAVE_FOPENCOOKIE
ssize_t write_to_descriptor(void*, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(STDOUT_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno == EPIPE) reader_gone.store(true);
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}
#else
// True when standard output is a pipe whose reading end is closed: the
// system reports an error condition on the writing end then.
bool pipe_reader_closed() {
  pollfd watched{STDOUT_FILENO, POLLOUT, 0};
  return poll(&watched, 1, 0) == 1 && (watched.revents & (POLLERR | POLLHUP)) != 0;
}
#endif

} // namespace

#ifdef PAKSMITH_HAVE_FOPENCOOKIE
void watch_standard_output() {
  cookie_io_functions_t functions{};
  functions.write = write_to_descriptor;
  FILE* stream = fopencookie(nullptr, "w", functions);
  // Without memory for the stream the output is still written, only a closed
  // reader is then reported as any other failed write.
  if (!stream) return;
  setvbuf(stream, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  fflush(stdout);
  stdout = stream;
}

bool standard_output_closed() { return reader_gone.load(); }
#else
// Standard output stays the C library's own stream. Once a write to it
// failed, the stream's error flag is set, and the pipe is asked whether its
// reader is gone; until then nothing is asked, so a long run pays nothing.
void watch_standard_output() {}

bool standard_output_closed() {
  if (reader_gone.load()) return true;
  if (!ferror(stdout) || !pipe_reader_closed()) return false;
  reader_gone.store(true);
  return true;
}
#endif

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }
