// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/protocol_stream.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

// Carries a protocol over two descriptors, with a pipe of its own through which wake ends a wait
// in read_some. Without that pipe, reading still works but wake does nothing.
protocol_stream_t::protocol_stream_t(intptr_t in, intptr_t out) : input(in), output(out) {
  if (pipe(wake_pipe) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

protocol_stream_t::~protocol_stream_t() {
  for (int fd : wake_pipe) {
    if (fd >= 0) ::close(fd);
  }
}

// Standard output is pointed at standard error once a copy of it is kept, so stray prints cannot
// mix with the protocol; give_back_standard_output undoes this.
bool protocol_stream_t::take_standard_streams(intptr_t& in, intptr_t& out) {
  int protocol = dup(STDOUT_FILENO);
  if (protocol < 0) return false;
  if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(protocol);
    return false;
  }
  in = STDIN_FILENO;
  out = protocol;
  return true;
}

void protocol_stream_t::give_back_standard_output(intptr_t out) {
  dup2(static_cast<int>(out), STDOUT_FILENO);
  ::close(static_cast<int>(out));
}

// Returns the bytes read, 0 at the end of input, -1 on an error and -2 once woken.
int64_t protocol_stream_t::read_some(void* into, size_t size) {
  for (;;) {
    pollfd fds[2] = {{static_cast<int>(input), POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int ready = poll(fds, wake_pipe[0] >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Checked before the input, so a wake wins over waiting data. The byte is not taken out, so
    // later calls return -2 as well.
    if (wake_pipe[0] >= 0 && fds[1].revents) return -2;
    ssize_t n = ::read(static_cast<int>(input), into, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void protocol_stream_t::wake() {
  if (wake_pipe[1] < 0) return;
  ssize_t n;
  do {
    n = ::write(wake_pipe[1], "x", 1);
  } while (n < 0 && errno == EINTR);
}

bool protocol_stream_t::write_all(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(output), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
