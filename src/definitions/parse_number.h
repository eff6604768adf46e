#ifndef PAKSMITH_DEFINITIONS_PARSE_NUMBER_H
#define PAKSMITH_DEFINITIONS_PARSE_NUMBER_H

#include <cstdint>

// Integer syntax of definition values: white space, an optional sign, then
// hexadecimal after "0x" followed by a hex digit, octal after a leading zero,
// else decimal. Reading stops at the first byte that is not a digit; no digit
// gives 0; results are limited to the 32-bit signed range.
int32_t read_integer(const char* text);

// The same, but always decimal: "010" is 10 and "0x10" is 0.
int32_t read_decimal(const char* text);

// Past every leading byte with a code from 1 to 32 (blanks, tabs and other
// control characters), as the integer accessors skip them before a number.
inline const char* skip_control(const char* p) {
  while (*p >= 1 && *p <= 32) p++;
  return p;
}

#endif
