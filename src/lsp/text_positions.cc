// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/text_positions.h"

#include <algorithm>

namespace {

// The length of the UTF-8 sequence starting at text[i] and the UTF-16 units it
// takes; a byte that starts no valid sequence is one byte of one unit.
void next_character(std::string_view text, size_t i, size_t& bytes, size_t& units) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  // The lead byte's high bits give the length: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. A
  // continuation byte such as 0xA9 gives 0 and is treated as invalid.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  // A sequence cut off by the end of the text counts as a single byte, so callers always advance
  // and never read past the end.
  if (n == 0 || i + n > text.size()) {
    bytes = 1;
    units = 1;
    return;
  }
  for (size_t k = 1; k < n; k++) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
      bytes = 1;
      units = 1;
      return;
    }
  }
  bytes = n;
  // Four-byte sequences lie beyond U+FFFF and take a surrogate pair in UTF-16.
  units = n == 4 ? 2 : 1;
}

} // namespace

// In "aéb", 2 characters give offset 3: "a" takes one byte and "é" two.
size_t offset_of_characters(std::string_view text, size_t characters) {
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); i++) {
    // Continuation bytes belong to the character before them.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == characters) break;
  }
  return i;
}

size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    size_t b = 0, u = 0;
    next_character(text, i, b, u);
    i += b;
    units += u;
  }
  return units;
}

size_t utf8_offset(std::string_view text, size_t units) {
  size_t i = 0, seen = 0;
  while (i < text.size()) {
    size_t b = 0, u = 0;
    next_character(text, i, b, u);
    // A character that would pass `units` is not entered, so a position between the two halves of
    // a surrogate pair gives the character's start.
    if (seen + u > units) break;
    seen += u;
    i += b;
  }
  return i;
}

// There is a first line even in an empty text, and a final "\n" opens an empty last line: "a\nb\n"
// gives the starts 0, 2 and 4.
line_index_t::line_index_t(std::string_view text) {
  starts.push_back(0);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
}

size_t line_index_t::line_start(size_t line) const {
  return line < starts.size() ? starts[line] : SIZE_MAX;
}

std::string_view line_index_t::line_text(std::string_view text, size_t line) const {
  if (line >= starts.size()) return std::string_view();
  size_t start = starts[line];
  size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
  if (end > start && text[end - 1] == '\r' && line + 1 < starts.size()) end--;
  return text.substr(start, end - start);
}

size_t line_index_t::offset_of(std::string_view text, text_position_t position) const {
  // Negative lines give the text's start, and negative characters the line's start.
  if (position.line < 0) return 0;
  if (static_cast<size_t>(position.line) >= starts.size()) return text.size();
  std::string_view line = line_text(text, static_cast<size_t>(position.line));
  size_t units = position.character < 0 ? 0 : static_cast<size_t>(position.character);
  return starts[static_cast<size_t>(position.line)] + utf8_offset(line, units);
}

text_position_t line_index_t::position_of(std::string_view text, size_t offset) const {
  offset = std::min(offset, text.size());
  size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
  std::string_view whole = line_text(text, line);
  // An offset within the line's ending is drawn back to the end of its text: in "ab\r\n", offset 3
  // becomes character 2.
  size_t in_line = std::min(offset - starts[line], whole.size());
  size_t units = 0;
  for (size_t i = 0; i < in_line;) {
    size_t b = 0, u = 0;
    next_character(whole, i, b, u);
    if (i + b > in_line) break;  // inside this character: it starts here
    i += b;
    units += u;
  }
  text_position_t p;
  p.line = static_cast<int>(line);
  p.character = static_cast<int>(units);
  return p;
}
