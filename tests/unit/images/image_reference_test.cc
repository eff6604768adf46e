/*
 * Checks how the text naming an image is split into a mark, a sheet name, one or two numbers and a
 * pair of offsets. All cases sit in one table, and the loop compares as many fields as the parse
 * got to: flag and text even after a failure, the rest only for a reference that names an image.
 */
#include <gtest/gtest.h>

#include "images/image_reference.h"

namespace {

TEST(ImageReference, Parse) {
  struct {
    const char* text;
    bool ok;
    // The flag is 0 when the text starts with '>' and has at least three characters. Two
    // characters are then dropped whatever the second is, so ">bus.0.0" leaves "us.0.0".
    uint8_t flag;
    const char* after_mark;
    bool empty;
    // The sheet ends at the first dot after the last slash, so the dot in "images.old/bus.2" stays
    // in the name. Backslashes become slashes here but not in the text.
    const char* sheet;
    const char* number_text;
    int32_t first, column;
    bool two_numbers;
    // Offsets are read only behind a second dot, so "bus.0,-5,2" has none. They wrap to 16 bits:
    // 70000 - 65536 = 4464.
    int16_t x, y;
  } cases[] = {
      {"bus.5", true, 1, "bus.5", false, "bus", "5", 5, -1, false, 0, 0},
      {"bus.1.2", true, 1, "bus.1.2", false, "bus", "1.2", 1, 2, true, 0, 0},
      {"bus.1.2,-5", true, 1, "bus.1.2,-5", false, "bus", "1.2,-5", 1, 2, true, -5, 0},
      {"bus.1.2,-5,7", true, 1, "bus.1.2,-5,7", false, "bus", "1.2,-5,7", 1, 2, true, -5, 7},
      {"bus.1.2,,7", true, 1, "bus.1.2,,7", false, "bus", "1.2,,7", 1, 2, true, 0, 7},
      {"bus.0,-5,2", true, 1, "bus.0,-5,2", false, "bus", "0,-5,2", 0, -1, false, 0, 0},
      {"bus.5.-1", true, 1, "bus.5.-1", false, "bus", "5.-1", 5, -1, false, 0, 0},
      {"bus.5.-1,3,4", true, 1, "bus.5.-1,3,4", false, "bus", "5.-1,3,4", 5, -1, false, 3, 4},
      {"bus.0.0,70000,-70000", true, 1, "bus.0.0,70000,-70000", false, "bus", "0.0,70000,-70000", 0, 0, true,
       4464, -4464},
      {"bus.010.08", true, 1, "bus.010.08", false, "bus", "010.08", 10, 8, true, 0, 0},
      {"bus.x", true, 1, "bus.x", false, "bus", "x", 0, -1, false, 0, 0},
      {"bus.", true, 1, "bus.", false, "bus", "", 0, -1, false, 0, 0},
      {"> bus.3", true, 0, "bus.3", false, "bus", "3", 3, -1, false, 0, 0},
      {">bus.0.0", true, 0, "us.0.0", false, "us", "0.0", 0, 0, true, 0, 0},
      {">xbus.1", true, 0, "bus.1", false, "bus", "1", 1, -1, false, 0, 0},
      {"images.old/bus.2", true, 1, "images.old/bus.2", false, "images.old/bus", "2", 2, -1, false, 0, 0},
      {"a/b/c.d.e", true, 1, "a/b/c.d.e", false, "a/b/c", "d.e", 0, 0, true, 0, 0},
      {"images.old\\bus.2", true, 1, "images.old\\bus.2", false, "images.old/bus", "2", 2, -1, false, 0, 0},
      {"a\\b/c.1.2", true, 1, "a\\b/c.1.2", false, "a/b/c", "1.2", 1, 2, true, 0, 0},
      {"-", true, 1, "-", true, "", "", 0, -1, false, 0, 0},
      {"", true, 1, "", true, "", "", 0, -1, false, 0, 0},
      {"> -", true, 0, "-", true, "", "", 0, -1, false, 0, 0},
      {">  ", false, 0, " ", false, "", "", 0, -1, false, 0, 0},
      {">-", false, 1, ">-", false, "", "", 0, -1, false, 0, 0},  // two characters: no mark
      {" -", false, 1, " -", false, "", "", 0, -1, false, 0, 0},  // nothing is trimmed
      {"images.old/bus", false, 1, "images.old/bus", false, "", "", 0, -1, false, 0, 0},
      {"bus", false, 1, "bus", false, "", "", 0, -1, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("reference '") + c.text + "'");
    image_reference_t ref;
    ASSERT_EQ(parse_image_reference(c.text, ref), c.ok);
    EXPECT_EQ(ref.flag, c.flag);
    EXPECT_EQ(ref.text, c.after_mark);
    // Failing rows hold mere fillers in the remaining columns.
    if (!c.ok) continue;
    EXPECT_EQ(ref.empty, c.empty);
    if (c.empty) continue;
    EXPECT_EQ(ref.sheet, c.sheet);
    EXPECT_EQ(ref.number_text, c.number_text);
    EXPECT_EQ(ref.first, c.first);
    EXPECT_EQ(ref.column, c.column);
    EXPECT_EQ(ref.two_numbers, c.two_numbers);
    EXPECT_EQ(ref.x_offset, c.x);
    EXPECT_EQ(ref.y_offset, c.y);
  }
}

} // namespace
