// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

int folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

} // namespace

// The C library of Windows folds by the current locale; the program's
// comparisons fold ASCII letters alone, as the C locale of POSIX does.
int compare_ignoring_case(const char* a, const char* b) { return compare_ignoring_case(a, b, SIZE_MAX); }

int compare_ignoring_case(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const int x = folded(static_cast<unsigned char>(a[i])), y = folded(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

std::string error_text(int code) {
  // The platform room reports a file that another program keeps open past
  // the waiting as EBUSY, whose wording by the C library says nothing of that.
  if (code == EBUSY) return "the file is open in another program";
  // strerror may share one buffer between threads; the copy is made under a lock.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  return strerror(code);
}
