#include <gtest/gtest.h>

#include "definitions/datobj.h"
#include "support/image_support.h"
#include "writers/skin_writer.h"

namespace {

TEST(CursorAndIcon, IconWithoutCursor) {
  // The CURS child other writers attach: the owner's name and copyright, then
  // exactly two images, cursor first, even when the cursor is not given.
  memory_pak_t pak;
  write_sheet(pak.dir() / "icons.png", 64, 128, {{0, 64, 0xFFFFFF}});
  datobj_t obj;
  obj.put("obj", "building");
  obj.put("name", "Station");
  obj.put("copyright", "Someone");
  obj.put("icon", "icons.1.0");
  write_cursor_and_icon(pak.out(), pak.root(), obj);
  pak_node_t root = pak.finish();
  ASSERT_EQ(root.child_types(), "CURS");
  const pak_node_t& curs = root.children[0];
  EXPECT_TRUE(curs.data.empty());
  ASSERT_EQ(curs.child_types(), "TEXT TEXT IMG1");
  EXPECT_EQ(curs.children[0].text(), "Station");
  EXPECT_EQ(curs.children[1].text(), "Someone");
  const pak_node_t& list = curs.children[2];
  EXPECT_EQ(list.hex(), "02 00 00 00");
  ASSERT_EQ(list.child_types(), "IMG IMG");
  EXPECT_EQ(list.children[0].hex(), "00 00 00 00 00 00 03 00 00 01");
  EXPECT_EQ(list.children[1].hex(), "00 00 00 00 01 00 03 01 00 01 00 00 01 00 FF 7F 00 00");
}

} // namespace
