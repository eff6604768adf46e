/*
 * Flushes stdout, then writes the formatted message to stderr with its control characters escaped.
 */
#include "utils/stderr_print.h"

#include <cstdarg>
#include <cstdio>

#include "utils/strformat.h"

void stderr_printf(const char* format, ...) {
  fflush(stdout);
  va_list args;
  va_start(args, format);
  fputs(printable_vformat(format, args).c_str(), stderr);
  va_end(args);
}
