// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// What every system's side shares: reading a whole regular file through the
// interfaces each side gives.

#include "platform/regular_file.h"

#include <algorithm>

#include "platform/files.h"

bool read_regular_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes, std::string& problem,
                       file_status_t* opened) {
  file_t file;
  if (!open_regular_file(path, file, problem)) return false;
  file_status_t status;
  size_t expected = file.status(status) ? static_cast<size_t>(status.size) : 0;
  if (opened) *opened = status;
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
