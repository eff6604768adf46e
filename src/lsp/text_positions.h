#ifndef PAKSMITH_LSP_TEXT_POSITIONS_H
#define PAKSMITH_LSP_TEXT_POSITIONS_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// Positions in a text. Editors count a line's characters in UTF-16 code units
// (a character beyond U+FFFF counts two); inside the server every place is a
// byte offset into the UTF-8 text. This is the one place that converts.
// Bytes that are not valid UTF-8 count one unit each, so every byte offset
// has a position and back.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct text_position_t {
  int line = 0;       // from 0
  int character = 0;  // UTF-16 code units from the line's start
};

// The starts of a text's lines ("\n" ends a line; a "\r" before it belongs to
// the line's end, not its text).
class line_index_t {
public:
  line_index_t() = default;
  explicit line_index_t(std::string_view text);

  size_t line_count() const { return starts.size(); }
  // The byte offset of a line's first byte; SIZE_MAX past the last line.
  size_t line_start(size_t line) const;
  // The line's bytes without "\r\n" or "\n".
  std::string_view line_text(std::string_view text, size_t line) const;

  // The byte offset of a position: a character past the line's end gives the
  // line's end, a line past the text's end gives the text's end, and a
  // position inside a 4-byte character gives its start.
  size_t offset_of(std::string_view text, text_position_t position) const;
  // The position of a byte offset (an offset inside a character counts as its start).
  text_position_t position_of(std::string_view text, size_t offset) const;

private:
  std::vector<size_t> starts;
};

// The byte offset of the character `characters` characters (code points) into
// `text`; its size when past the end. CHECK's columns count characters.
size_t offset_of_characters(std::string_view text, size_t characters);

// UTF-16 code units of a UTF-8 text.
size_t utf16_length(std::string_view text);
// The byte offset of the `units`th UTF-16 code unit of `text` (its size when past the end).
size_t utf8_offset(std::string_view text, size_t units);

#endif
