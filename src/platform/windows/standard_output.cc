// The platform room: every call to the operating system, behind interfaces of what the program needs.
#include "platform/standard_output.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "platform/windows/windows_support.h"

namespace {

std::atomic<bool> reader_gone{false};

// True when standard output is a pipe whose reading end is closed: a write
// of nothing fails then.
bool pipe_reader_closed() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  if (h == INVALID_HANDLE_VALUE || h == nullptr || GetFileType(h) != FILE_TYPE_PIPE) return false;
  DWORD wrote = 0;
  if (WriteFile(h, "", 0, &wrote, nullptr)) return false;
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

} // namespace

// The standard streams are made binary, as the program's output is the same
// bytes on every system: the C library of Windows would otherwise write every
// "\n" as "\r\n". Standard output stays the C library's own stream; once a
// write to it failed, the stream's error flag is set, and the pipe is asked
// whether its reader is gone.
void watch_standard_output() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Standard error is written at once, as on POSIX, so that messages and
  // output sent to one file keep their order.
  setvbuf(stderr, nullptr, _IONBF, 0);
}

bool standard_output_closed() {
  if (reader_gone.load()) return true;
  if (!ferror(stdout) || !pipe_reader_closed()) return false;
  reader_gone.store(true);
  return true;
}
