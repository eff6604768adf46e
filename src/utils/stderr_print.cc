/*
 * Writes a formatted message to standard error once pending stdout text is out.
 */
#include "utils/stderr_print.h"

#include <cstdarg>
#include <cstdio>

void stderr_printf(const char* format, ...) {
  fflush(stdout);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
}
