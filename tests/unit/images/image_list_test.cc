/*
 * Checks image lists byte by byte. The first two tests draw a one-pixel sheet, pass references to
 * a shared writer instance, and call finish() to get the node tree that they then walk. The other
 * two cover failure: an exception for a reference without an image number, and a fatal error for
 * an index past the end of a list.
 */
#include <gtest/gtest.h>

#include "images/image_writer.h"
#include "images/imagelist2d_writer.h"
#include "images/imagelist_writer.h"
#include "nodes/obj_pak_exception.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

const char EMPTY_IMG[] = "00 00 00 00 00 00 03 00 00 01";
// The first four bytes are the offsets 2 and 3, where the sheets get their pixel. The tail is
// little-endian run data: skip 0, run of 1, colour 0x7C00, row end 0. Red keeps its top five bits,
// so 0xFF0000 gives 0xFF >> 3 = 31, shifted up by 10.
const char RED_IMG[] = "02 00 03 00 01 00 03 01 00 01 00 00 01 00 00 7C 00 00";

TEST(ImageLists, OneDimensional) {
  memory_pak_t pak;
  write_sheet(pak.dir() / "a.png", 64, 64, {{2, 3, 0xFF0000}});
  slist_tpl<std::string> none;
  slist_tpl<std::string> refs;
  refs.append("-");
  refs.append("a.0.0");
  refs.append("");
  imagelist_writer_t::instance.write_image_list(pak.out(), pak.root(), none);
  imagelist_writer_t::instance.write_image_list(pak.out(), pak.root(), refs);
  pak_node_t root = pak.finish();
  // Asserted, not just expected, because the lines below index both children.
  ASSERT_EQ(root.child_types(), "IMG1 IMG1");
  EXPECT_EQ(root.children[0].hex(), "00 00 00 00");
  EXPECT_TRUE(root.children[0].children.empty());
  const pak_node_t& list = root.children[1];
  EXPECT_EQ(list.hex(), "03 00 00 00");
  ASSERT_EQ(list.child_types(), "IMG IMG IMG");
  EXPECT_EQ(list.children[0].hex(), EMPTY_IMG);
  EXPECT_EQ(list.children[1].hex(), RED_IMG);
  EXPECT_EQ(list.children[2].hex(), EMPTY_IMG);
}

TEST(ImageLists, TwoDimensionalKeepsEmptyInnerLists) {
  memory_pak_t pak;
  write_sheet(pak.dir() / "a.png", 64, 64, {{2, 3, 0xFF0000}});
  slist_tpl<slist_tpl<std::string>> lists;
  lists.append();
  slist_tpl<std::string>& second = lists.append();
  second.append("a.0");
  second.append("-");
  second.append("> a.0.0");
  // The last use of second comes before this append, so the test does not need the reference to
  // outlive a growing list.
  lists.append();
  imagelist2d_writer_t::instance.write_image_list_2d(pak.out(), pak.root(), lists);
  pak_node_t root = pak.finish();
  ASSERT_EQ(root.child_types(), "IMG2");
  const pak_node_t& table = root.children[0];
  EXPECT_EQ(table.hex(), "03 00 00 00");
  ASSERT_EQ(table.child_types(), "IMG1 IMG1 IMG1");
  EXPECT_EQ(table.children[0].hex(), "00 00 00 00");
  EXPECT_TRUE(table.children[0].children.empty());
  EXPECT_EQ(table.children[1].hex(), "03 00 00 00");
  ASSERT_EQ(table.children[1].child_types(), "IMG IMG IMG");
  EXPECT_EQ(table.children[1].children[0].hex(), RED_IMG);
  EXPECT_EQ(table.children[1].children[1].hex(), EMPTY_IMG);
  // The "> " mark changes only the tenth byte against RED_IMG, from 01 to 00.
  EXPECT_EQ(table.children[1].children[2].hex(), "02 00 03 00 01 00 03 01 00 00 00 00 01 00 00 7C 00 00");
  EXPECT_EQ(table.children[2].hex(), "00 00 00 00");
}

TEST(ImageLists, BadReferenceRaisesTheImageWritersError) {
  memory_pak_t pak;
  slist_tpl<std::string> refs;
  refs.append("noimage");
  try {
    imagelist_writer_t::instance.write_image_list(pak.out(), pak.root(), refs);
    // Reached only when the call returns normally, which must fail the test too.
    ADD_FAILURE() << "no exception";
  } catch (const obj_pak_exception_t& e) {
    EXPECT_EQ(e.get_class(), "image_writer_t");
    EXPECT_EQ(e.get_info(), "no image number in noimage");
  }
}

TEST(ImageLists, AtPastTheEndIsFatal) {
  slist_tpl<std::string> list;
  list.append("a.0");
  list.append("a.1");
  EXPECT_EQ(list.at(1), "a.1");
  EXPECT_EQ(list.get_count(), 2u);
  // Index 2 is the first one outside a list of two. Searching backwards from position 0 is a
  // starts-with test, so text after these lines is not compared.
  EXPECT_EQ(stderr_of_fatal([&] { list.at(2); }).rfind("FATAL ERROR: slist_tpl<T>::at()\n<std::string> index 2 is out of bounds\n", 0), 0u);
}

} // namespace
