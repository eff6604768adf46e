// platform/windows/: the platform room on Windows, through the calls Windows programs make.

#include "platform/regular_file.h"

#include <cerrno>

#include "platform/text.h"
#include "platform/windows/windows_support.h"

// Windows opens a named pipe or a device such as CON without waiting for it
// only as the kind of file it is; the kind is asked of the open file, and
// anything but a file on disk is refused, as on POSIX.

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
