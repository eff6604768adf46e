/*
 * Collects pak output in a buffer that covers a window of the file and, for output to disk, moves
 * that window forward through a temporary file. A write that does not fit the current buffer is
 * split: bytes before the window go straight to the file, the rest grows the buffer. Once the
 * buffer passes its limit, its front part is handed on. For a file, open comes first and commit
 * last; a failed write or commit discards the temporary file and throws.
 */
#include "nodes/pak_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/run_end.h"
#include "utils/run_outcome.h"

void pak_output_t::write_outside_buffer(uint64_t offset, const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (offset < window_start) {
    // With the window starting at 1000, a write of 30 bytes at 990 sends 10 bytes to the file and
    // puts 20 at the front of the buffer.
    size_t before = static_cast<size_t>(std::min<uint64_t>(length, window_start - offset));
    write_before_buffer(offset, bytes, before);
    offset += before;
    bytes += before;
    length -= before;
    if (length == 0) return;
  }
  uint64_t end = offset - window_start + length;
  if (end > buffer.size()) {
    if (end > buffer.capacity()) {
      buffer.reserve(std::max<size_t>(static_cast<size_t>(end), buffer.capacity() * 2));
    }
    buffer.resize(static_cast<size_t>(end));
  }
  if (length) {
    memcpy(buffer.data() + (offset - window_start), bytes, length);
  }
  if (buffer.size() > buffer_limit) {
    buffer_full();
  }
}

void pak_output_t::write_before_buffer(uint64_t, const uint8_t*, size_t) {}

file_output_t::file_output_t(size_t buffer_bytes, size_t max_held)
    : piece_bytes(buffer_bytes), max_held_bytes(max_held) {
  buffer_limit = buffer_bytes;
}

file_output_t::~file_output_t() { discard(); }

bool file_output_t::open(const std::string& target) {
  discard();
  buffer.clear();
  window_start = 0;
  buffer_limit = piece_bytes;
  held_from = UINT64_MAX;
  target_path = target;
  std::string dir;
  std::string base = target;
  size_t slash = target.rfind('/');
  if (slash != std::string::npos) {
    dir = target.substr(0, slash + 1);
    base = target.substr(slash + 1);
  }
  // A hidden name that does not end in ".pak", so wildcards never pick it up.
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = mkstemp(name.data());
  if (fd < 0) {
    return false;
  }
  temp_path = name.data();
  register_temp_file(temp_path.c_str());
  // mkstemp makes the file private; give it the mode a plain create would.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return true;
}

void file_output_t::discard() {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
  if (!temp_path.empty()) {
    unlink(temp_path.c_str());
    unregister_temp_file(temp_path.c_str());
    temp_path.clear();
  }
}

bool file_output_t::write_fully(uint64_t offset, const uint8_t* data, size_t length) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  while (length > 0) {
    ssize_t n = pwrite(fd, data, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 need not set errno, but the callers pass errno on to fail.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<size_t>(n);
  }
  return true;
}

void file_output_t::fail(int error) {
  // The error was passed by value, so the close and unlink in discard cannot overwrite it.
  discard();
  throw output_failed_t{target_path, error};
}

void file_output_t::write_before_buffer(uint64_t offset, const uint8_t* data, size_t length) {
  if (!write_fully(offset, data, length)) fail(errno);
}

void file_output_t::hand_on(uint64_t offset) {
  size_t n = static_cast<size_t>(offset - window_start);
  if (!write_fully(window_start, buffer.data(), n)) fail(errno);
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  window_start = offset;
}

void file_output_t::buffer_full() {
  uint64_t end = size();
  // With the window at 0, 300 KiB buffered and held_from at 200 KiB, 200 KiB are written and 100
  // KiB stay. When nothing is held, the clamp yields the end and the whole buffer goes.
  uint64_t offset = std::clamp(held_from, window_start, end);
  if (end - offset > max_held_bytes) offset = end;
  hand_on(offset);
  // The held bytes do not count: the next piece is handed on once as much
  // again has been written after them.
  buffer_limit = buffer.size() + piece_bytes;
}

void file_output_t::commit() {
  hand_on(size());
  int result = close(fd);
  // Cleared before the result is checked, so that discard, called by fail, does not close the
  // descriptor again. The close precedes the rename because it can still report a write error.
  fd = -1;
  if (result != 0) fail(errno);
  if (rename(temp_path.c_str(), target_path.c_str()) != 0) fail(errno);
  unregister_temp_file(temp_path.c_str());
  temp_path.clear();
}
