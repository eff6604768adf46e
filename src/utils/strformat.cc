/*
 * Formats printf-style text into std::string and escapes control characters for display.
 * vstrformat is the core that strformat, markup and printable_vformat share: it tries format_plain
 * first and falls back to vsnprintf. printable_vformat passes the result on to printable_message,
 * which escapes it line by line through printable_text.
 */
#include "utils/strformat.h"

#include <charconv>
#include <cstdio>

namespace {

// Formats `format` when its only conversions are %s, %d, %i, %u, %c and %%,
// none with flags, width, precision or length, as the writers' key names
// are: the same text as vsnprintf's, in a fraction of its time. False for
// any other format, or a null %s (which the C library shows as "(null)").
bool format_plain(const char* format, va_list args, std::string& out) {
  out.clear();
  const char* p = format;
  for (;;) {
    const char* run = p;
    while (*p && *p != '%') p++;
    out.append(run, static_cast<size_t>(p - run));
    if (!*p) return true;
    // The longest int, -2147483648, takes 11 characters, so to_chars has room for every value.
    char digits[16];
    // A lone % at the end meets the terminating zero here and takes the default, so p never runs
    // past the text. %5d ends there too, at the 5.
    switch (*++p) {
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text) return false;
        out += text;
        break;
      }
      case 'd':
      case 'i': {
        auto end = std::to_chars(digits, digits + sizeof digits, va_arg(args, int)).ptr;
        out.append(digits, static_cast<size_t>(end - digits));
        break;
      }
      case 'u': {
        auto end = std::to_chars(digits, digits + sizeof digits, va_arg(args, unsigned)).ptr;
        out.append(digits, static_cast<size_t>(end - digits));
        break;
      }
      case 'c': out += static_cast<char>(va_arg(args, int)); break;
      case '%': out += '%'; break;
      default: return false;
    }
    p++;
  }
}

} // namespace

std::string vstrformat(const char* format, va_list args) {
  {
    std::string plain;
    va_list copy;
    // format_plain may consume some arguments before it gives up, so it gets a copy and args still
    // stands at the first one for vsnprintf.
    va_copy(copy, args);
    bool done = format_plain(format, copy, plain);
    va_end(copy);
    if (done) return plain;
  }
  char small[256];
  va_list again;
  // The first vsnprintf uses up args; the second pass for a long text needs its own copy.
  va_copy(again, args);
  int len = vsnprintf(small, sizeof small, format, args);
  std::string result;
  if (len < 0) {
    va_end(again);
    return result;
  }
  if (static_cast<size_t>(len) < sizeof small) {
    result.assign(small, static_cast<size_t>(len));
  } else {
    // vsnprintf also writes a terminating zero: a text of 300 characters needs 301 bytes and is
    // then cut back to 300.
    result.resize(static_cast<size_t>(len) + 1);
    vsnprintf(result.data(), result.size(), format, again);
    result.resize(static_cast<size_t>(len));
  }
  va_end(again);
  return result;
}

std::string printable_text(const char* text, size_t length) {
  std::string shown;
  shown.reserve(length);
  for (size_t i = 0; i < length; i++) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast, pass as below
    // 0x20 and be escaped, which would spoil UTF-8 names.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      shown += "\\x";
      // The high half of the byte comes first: 0x1B gives the digits 1 and B.
      shown += hex[c >> 4];
      shown += hex[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string strformat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = vstrformat(format, args);
  va_end(args);
  return result;
}

std::string printable_message(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  size_t from = 0;
  // The loop goes one step past the last character so that the text after the last line end, or a
  // text without any, is written too.
  for (size_t i = 0; i <= text.size(); i++) {
    if (i == text.size() || text[i] == '\n') {
      shown += printable_text(text.data() + from, i - from);
      if (i < text.size()) shown += '\n';
      from = i + 1;
    }
  }
  return shown;
}

std::string printable_vformat(const char* format, va_list args) { return printable_message(vstrformat(format, args)); }
bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only A to Z are folded, whatever the locale; other bytes must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string markup(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = vstrformat(format, args);
  va_end(args);
  return result;
}
