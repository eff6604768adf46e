// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/memory_stream.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include "platform/windows/windows_support.h"

// The bytes go through a temporary file of the user's temporary folder that
// the system deletes when it is closed, however the run ends.
memory_stream_t::memory_stream_t() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH || !GetTempFileNameW(folder, L"pks", 0, name)) return;
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return;
  }
  file = _fdopen(fd, "w+b");
  if (!file) _close(fd);
}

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
