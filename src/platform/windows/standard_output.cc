// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/standard_output.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "platform/windows/windows_support.h"

namespace {

std::atomic<bool> reader_gone{false};

// True when standard output is a pipe. A pipe takes any number of bytes
// while its reader is there (a write waits for room), so a write to it that
// failed means the reader has gone.
bool output_is_pipe() {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) == FILE_TYPE_PIPE;
}

} // namespace

// The standard streams are made binary, as the program's output is the same
// bytes on every system: the C library of Windows would otherwise write every
// "\n" as "\r\n". Standard output stays the C library's own stream; once a
// write to it failed, the stream's error flag is set, and a pipe's reader is
// then taken to be gone.
void watch_standard_output() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Standard error is written at once and standard output, unless it is the
  // console, in blocks of 8 KiB, as the C library of Linux does: messages and
  // output sent to one file keep their order, and a reader that leaves early
  // is met at the same points of a run.
  setvbuf(stderr, nullptr, _IONBF, 0);
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_CHAR) setvbuf(stdout, nullptr, _IOFBF, 8192);
}

bool standard_output_is_terminal() {
  // The NUL device is a character device too, but no console.
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

bool standard_output_closed() {
  if (reader_gone.load()) return true;
  if (!ferror(stdout) || !output_is_pipe()) return false;
  reader_gone.store(true);
  return true;
}
