// platform/windows/: the platform room on Windows, through the calls Windows programs make.

#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>

#include "platform/text.h"
#include "platform/windows/windows_support.h"

// Windows opens a named pipe or a device such as CON without waiting for it
// only as the kind of file it is; the kind is asked of the open file, and
// anything but a file on disk is refused, as on POSIX.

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

bool open_regular_file(const std::string& path, file_t& file, std::string& problem) {
  problem.clear();
  file.close();
  if (is_folder(path)) {
    problem = std::string("not a regular file but ") + file_kind_name(file_kind_t::folder);
    errno = EINVAL;
    return false;
  }
  if (!file.open_for_reading(path)) {
    problem = error_text(errno);
    return false;
  }
  file_status_t st;
  if (!file.status(st)) {
    problem = error_text(errno);
    file.close();
    return false;
  }
  if (st.kind != file_kind_t::regular) {
    problem = std::string("not a regular file but ") + file_kind_name(st.kind);
    file.close();
    errno = EINVAL;
    return false;
  }
  return true;
}

FILE* open_regular_stream(const std::string& path, std::string& problem) {
  file_t file;
  if (!open_regular_file(path, file, problem)) return nullptr;
  file.close();
  // Binary: the stream reads the file's own bytes, line ends and all.
  FILE* stream = _wfopen(wide_path(path).c_str(), L"rb");
  if (!stream) problem = error_text(errno);
  return stream;
}

bool read_regular_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes, std::string& problem) {
  file_t file;
  if (!open_regular_file(path, file, problem)) return false;
  file_status_t status;
  size_t expected = file.status(status) ? static_cast<size_t>(status.size) : 0;
  bytes.resize(std::min(expected, max_bytes));
  size_t done = 0;
  for (;;) {
    if (done >= max_bytes) break;
    if (done == bytes.size()) bytes.resize(std::min(max_bytes, done + (done < 65536 ? 65536 : done)));
    int64_t n = file.read_some(bytes.data() + done, bytes.size() - done);
    // A failed read keeps what came before.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return true;
}
