// platform/windows/: the platform room on Windows, through the calls Windows programs make.

#include "platform/protocol_stream.h"

#include <fcntl.h>
#include <io.h>

#include "platform/windows/windows_support.h"

namespace {

HANDLE handle_of(intptr_t fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(fd))); }

HANDLE event_of(intptr_t event) { return reinterpret_cast<HANDLE>(event); }

// How long a read of a pipe waits between looks for bytes or a wake-up: a
// pipe's handle cannot be waited on together with an event.
constexpr DWORD PIPE_LOOK_MS = 2;

} // namespace

protocol_stream_t::protocol_stream_t(intptr_t in, intptr_t out) : input(in), output(out) {
  wake_event = reinterpret_cast<intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

protocol_stream_t::~protocol_stream_t() {
  if (wake_event != 0) CloseHandle(event_of(wake_event));
}

bool protocol_stream_t::take_standard_streams(intptr_t& in, intptr_t& out) {
  int protocol = _dup(1);
  if (protocol < 0) return false;
  if (_dup2(2, 1) != 0) {
    _close(protocol);
    return false;
  }
  _setmode(0, _O_BINARY);
  _setmode(protocol, _O_BINARY);
  SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
  in = 0;
  out = protocol;
  return true;
}

void protocol_stream_t::give_back_standard_output(intptr_t out) {
  _dup2(static_cast<int>(out), 1);
  SetStdHandle(STD_OUTPUT_HANDLE, handle_of(1));
  _close(static_cast<int>(out));
}

int64_t protocol_stream_t::read_some(void* into, size_t size) {
  HANDLE in = handle_of(input);
  if (in == INVALID_HANDLE_VALUE) return -1;
  const DWORD wanted = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
  if (GetFileType(in) == FILE_TYPE_PIPE) {
    for (;;) {
      if (wake_event != 0 && WaitForSingleObject(event_of(wake_event), 0) == WAIT_OBJECT_0) return -2;
      DWORD available = 0;
      // A pipe that cannot be looked into (its writing end closed, with or
      // without bytes left) is read as it is: ReadFile gives the bytes left,
      // then the end.
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr) || available > 0) break;
      if (wake_event != 0 && WaitForSingleObject(event_of(wake_event), PIPE_LOOK_MS) == WAIT_OBJECT_0) return -2;
    }
  } else if (wake_event != 0 && WaitForSingleObject(event_of(wake_event), 0) == WAIT_OBJECT_0) {
    return -2;
  }
  DWORD got = 0;
  if (!ReadFile(in, into, wanted, &got, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return got;
}

void protocol_stream_t::wake() {
  if (wake_event != 0) SetEvent(event_of(wake_event));
}

bool protocol_stream_t::write_all(const void* data, size_t size) {
  HANDLE out = handle_of(output);
  if (out == INVALID_HANDLE_VALUE) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD piece = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
    DWORD written = 0;
    if (!WriteFile(out, p, piece, &written, nullptr) || written == 0) return false;
    p += written;
    size -= written;
  }
  return true;
}
