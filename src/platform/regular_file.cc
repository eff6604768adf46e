// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// What every system's side shares: reading and writing a whole file through
// the interfaces each side gives, and the names of the kinds of file.

#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/files.h"

namespace {

// Reads the rest of `file` into `bytes`, expecting `expected` bytes but
// taking at most `max_bytes`: a file growing meanwhile is read no further,
// and a pipe or a device, which has no size, in steps. A failed read keeps
// what came before.
void read_rest(file_t& file, size_t expected, size_t max_bytes, std::vector<uint8_t>& bytes) {
  bytes.resize(std::min(expected, max_bytes));
  size_t done = 0;
  for (;;) {
    if (done >= max_bytes) break;
    int64_t n;
    if (done == bytes.size()) {
      // The end is looked for in a small buffer: growing `bytes` first would
      // clear and touch as much memory again as a whole file of the
      // expected size, for the read that finds nothing more.
      uint8_t more[4096];
      n = file.read_some(more, std::min(sizeof more, max_bytes - done));
      if (n <= 0) break;
      bytes.resize(std::min(max_bytes, done + std::max(static_cast<size_t>(n), done < 65536 ? 65536 : done)));
      std::copy(more, more + n, bytes.begin() + static_cast<std::ptrdiff_t>(done));
    } else {
      n = file.read_some(bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
    }
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
}

} // namespace

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes) {
  file_t file;
  if (!file.open_for_reading(path)) return false;
  file_status_t status;
  size_t expected = file.status(status) && status.kind == file_kind_t::regular ? static_cast<size_t>(status.size) : 0;
  read_rest(file, expected, max_bytes, bytes);
  return true;
}

bool read_regular_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes, std::string& problem,
                       file_status_t* opened) {
  file_t file;
  if (!open_regular_file(path, file, problem)) return false;
  file_status_t status;
  size_t expected = file.status(status) ? static_cast<size_t>(status.size) : 0;
  if (opened) *opened = status;
  read_rest(file, expected, max_bytes, bytes);
  return true;
}

const char* file_kind_name(file_kind_t kind) {
  switch (kind) {
    case file_kind_t::regular: return "a regular file";
    case file_kind_t::folder: return "a folder";
    case file_kind_t::link: return "a symbolic link";
    case file_kind_t::pipe: return "a FIFO";
    case file_kind_t::socket: return "a socket";
    case file_kind_t::character_device: return "a character device";
    case file_kind_t::block_device: return "a block device";
    default: return "a special file";
  }
}

bool file_t::write_all_and_close(const void* data, size_t size) {
  const bool written = write_all(data, size);
  const int saved = errno;
  const bool closed = close();
  if (!written) errno = saved;
  return written && closed;
}
