/*
 * Formats into a stack buffer first, and a second time into the string only when the text is too
 * long.
 */
#include "utils/strformat.h"

#include <cstdio>

std::string vstrformat(const char* format, va_list args) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs this copy.
  va_copy(again, args);
  int len = vsnprintf(small, sizeof small, format, args);
  std::string result;
  if (len < 0) {
    va_end(again);
    return result;
  }
  // 255 characters still fit beside the terminator; 256 do not.
  if (static_cast<size_t>(len) < sizeof small) {
    result.assign(small, static_cast<size_t>(len));
  } else {
    result.resize(static_cast<size_t>(len) + 1);
    vsnprintf(result.data(), result.size(), format, again);
    result.resize(static_cast<size_t>(len));
  }
  va_end(again);
  return result;
}

std::string strformat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = vstrformat(format, args);
  va_end(args);
  return result;
}
