#include "utils/strformat.h"

#include <cstdio>

std::string vstrformat(const char* format, va_list args) {
  char small[256];
  va_list again;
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
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      shown += "\\x";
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
