#include "utils/json_text.h"

#include "utils/strformat.h"

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (const char byte : s) {
    // Where char is signed, bytes from 0x80 up would otherwise compare as below 0x20.
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += strformat("\\u%04x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
