/*
 * Replaces stdout by a stream that writes through write_to_descriptor, so that a write failing
 * with EPIPE is remembered in reader_gone. The flag is never reset, and callers poll it to end the
 * run by exception. Since the stream buffers, a departed reader is noticed only when the buffer is
 * written out.
 */
#include "utils/standard_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "utils/run_outcome.h"

namespace {

std::atomic<bool> reader_gone{false};

ssize_t write_to_descriptor(void*, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(STDOUT_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EPIPE comes back as an error only while SIGPIPE is ignored, which
      // install_run_signal_handlers arranges.
      if (n < 0 && errno == EPIPE) reader_gone.store(true);
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

} // namespace

void watch_standard_output() {
  cookie_io_functions_t functions{};
  functions.write = write_to_descriptor;
  FILE* stream = fopencookie(nullptr, "w", functions);
  // Without memory for the stream the output is still written, only a closed
  // reader is then reported as any other failed write.
  if (!stream) return;
  setvbuf(stream, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  // Text still held by the old stream must go out before the switch, or it could appear after
  // later output.
  fflush(stdout);
  stdout = stream;
}

bool standard_output_closed() { return reader_gone.load(); }

void stop_if_standard_output_closed() {
  if (standard_output_closed()) throw standard_output_closed_t{};
}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }
