// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/memory_stream.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include "platform/windows/windows_support.h"

namespace {

// A stream onto a temporary file of the user's temporary folder that the
// system deletes when it is closed, however the run ends; nullptr when none
// can be made.
FILE* temporary_stream() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH || !GetTempFileNameW(folder, L"pks", 0, name)) return nullptr;
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, "w+b");
  if (!stream) _close(fd);
  return stream;
}

} // namespace

// Windows has no streams in memory: the bytes go through a temporary file.
memory_stream_t::memory_stream_t() { file = temporary_stream(); }

memory_stream_t::~memory_stream_t() { close(); }

void memory_stream_t::close() {
  if (!file) return;
  fflush(file);
  rewind(file);
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) kept.append(chunk, n);
  fclose(file);
  file = nullptr;
}

FILE* open_reading_stream(std::string& text) {
  // A text of nothing reads as one line end, as on POSIX.
  if (text.empty()) text = "\n";
  FILE* stream = temporary_stream();
  if (!stream) return nullptr;
  if (fwrite(text.data(), 1, text.size(), stream) != text.size() || fflush(stream) != 0) {
    fclose(stream);
    return nullptr;
  }
  rewind(stream);
  return stream;
}
