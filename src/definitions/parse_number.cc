/*
 * Reads a signed number from the front of a text, skipping white space and stopping at the first
 * character that is no digit of the base. Results beyond 32 bits are clamped to the nearest limit.
 */
#include "definitions/parse_number.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than any base used here, so other characters, the terminating zero included, end the
  // digit loop.
  return 99;
}

int32_t read_number(const char* p, bool detect_base) {
  while (is_space(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
  }
  int base = 10;
  if (detect_base && p[0] == '0') {
    // Without a hexadecimal digit after it, "0x" is read as octal and gives 0.
    if ((p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
      base = 16;
      p += 2;
    } else {
      base = 8;
    }
  }
  // Saturate well above the 32-bit range so long digit strings cannot overflow.
  const int64_t cap = int64_t(1) << 40;
  int64_t value = 0;
  for (; digit_value(*p) < base; p++) {
    value = value * base + digit_value(*p);
    if (value > cap) value = cap;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

} // namespace

int32_t read_integer(const char* text) { return read_number(text, true); }

int32_t read_decimal(const char* text) { return read_number(text, false); }
