// The frames of the protocol and the conversion of UTF-16 positions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/lsp_transport.h"
#include "lsp/text_positions.h"

namespace {

TEST(LspPositions, Utf16UnitsAndBytes) {
  // "é" is 2 bytes and 1 unit, "€" 3 bytes and 1 unit, "🚂" 4 bytes and 2 units.
  const std::string text = "name=é€🚂x\r\nspeed=1\nlast";
  line_index_t lines(text);
  ASSERT_EQ(lines.line_count(), 3u);
  EXPECT_EQ(lines.line_text(text, 0), "name=é€🚂x");
  struct row_t {
    text_position_t position;
    size_t offset;
  };
  const row_t rows[] = {
      {{0, 5}, 5},          // before é
      {{0, 6}, 7},          // before €
      {{0, 7}, 10},         // before 🚂
      {{0, 9}, 14},         // before x
      {{0, 10}, 15},        // the line's end, before "\r\n"
      {{1, 0}, 17},         // the next line
      {{2, 4}, 29},         // the end of the text
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(std::to_string(r.position.line) + ":" + std::to_string(r.position.character));
    EXPECT_EQ(lines.offset_of(text, r.position), r.offset);
    text_position_t back = lines.position_of(text, r.offset);
    EXPECT_EQ(back.line, r.position.line);
    EXPECT_EQ(back.character, r.position.character);
  }
  // Past a line's end, inside a surrogate pair, past the last line.
  EXPECT_EQ(lines.offset_of(text, {0, 99}), 15u);
  EXPECT_EQ(lines.offset_of(text, {0, 8}), 10u);
  EXPECT_EQ(lines.offset_of(text, {7, 0}), text.size());
  // An offset inside a character is the character's start.
  EXPECT_EQ(lines.position_of(text, 12).character, 7);
  // A byte that is no UTF-8 counts one unit.
  EXPECT_EQ(utf16_length("a\xFF" "b"), 3u);
  EXPECT_EQ(utf8_offset("a\xC3", 2), 2u);
}

TEST(LspFrames, SplitJoinedAndRefused) {
  frame_reader_t frames;
  std::string body, error;
  const std::string two = frame_message("{\"a\":1}") + "Content-Type: x\r\ncontent-length:  3 \r\n\r\n[1]";
  // Fed a byte at a time, the first frame comes out once whole.
  size_t fed = 0;
  while (fed < 24) {
    EXPECT_EQ(frames.next(body, error), frame_reader_t::result_t::need_more);
    frames.feed(two.data() + fed++, 1);
  }
  frames.feed(two.data() + fed, two.size() - fed);
  ASSERT_EQ(frames.next(body, error), frame_reader_t::result_t::frame);
  EXPECT_EQ(body, "{\"a\":1}");
  ASSERT_EQ(frames.next(body, error), frame_reader_t::result_t::frame);
  EXPECT_EQ(body, "[1]");
  EXPECT_FALSE(frames.holds_partial());

  struct row_t {
    std::string header;
    std::string error;
  };
  const row_t bad[] = {
      {"Content-Type: x\r\n\r\n", "a header without Content-Length"},
      {"Content-Length: 1x\r\n\r\n", "a header whose Content-Length '1x' is not a number"},
      {"Content-Length: -4\r\n\r\n", "a header whose Content-Length '-4' is not a number"},
      {"Content-Length: 99999999999\r\n\r\n", "a message of 99999999999 bytes, more than the 64 MiB taken"},
  };
  for (const row_t& r : bad) {
    frame_reader_t f;
    f.feed(r.header.data(), r.header.size());
    ASSERT_EQ(f.next(body, error), frame_reader_t::result_t::bad_header) << r.header;
    EXPECT_EQ(error, r.error);
  }
  // After a refused header the next frame is read.
  frame_reader_t f;
  std::string after = "X: 1\r\n\r\n" + frame_message("{}");
  f.feed(after.data(), after.size());
  EXPECT_EQ(f.next(body, error), frame_reader_t::result_t::bad_header);
  ASSERT_EQ(f.next(body, error), frame_reader_t::result_t::frame);
  EXPECT_EQ(body, "{}");
  // A stream that ends inside a frame holds a part of it.
  frame_reader_t cut;
  cut.feed("Content-Length: 10\r\n\r\n{}", 24);
  EXPECT_EQ(cut.next(body, error), frame_reader_t::result_t::need_more);
  EXPECT_TRUE(cut.holds_partial());
}

} // namespace
