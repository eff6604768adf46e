// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/text.h"

#include <cstring>
#include <mutex>
#include <strings.h>

int compare_ignoring_case(const char* a, const char* b) { return strcasecmp(a, b); }

int compare_ignoring_case(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }

std::string error_text(int code) {
#if defined(__GLIBC__) && defined(_GNU_SOURCE) && !defined(PAKSMITH_PORTABLE)
  // The GNU form, which gives its text back instead of filling the buffer.
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);
#else
  // strerror may share one buffer between threads; the copy is made under a lock.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  return strerror(code);
#endif
}
