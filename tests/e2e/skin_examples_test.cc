// The bundled example pack compiles, and its skins and sounds come out as drawn.

#include <gtest/gtest.h>

#include <map>

#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// Compiles the example directory, reads the pak back and looks objects up by node type and first
// TEXT child. Every image in the menu and smoke lists is decoded, so broken row data fails as well
// as a wrong count. In the smoke list each image must also start higher than the one before.
TEST(Examples, SkinsSoundsAndGoods) {
  temp_dir_t dir;
  run_result_t r = run_paksmith({"QUIET", "PAK", dir / "demo.pak", PAKSMITH_SOURCE_DIR "/examples/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  pak_node_t root = read_pak(dir / "demo.pak");
  std::map<std::string, const pak_node_t*> objects;
  for (const pak_node_t& obj : root.children) {
    ASSERT_FALSE(obj.children.empty());
    // The pointers refer into root.children, so root must stay alive and unchanged while the map
    // is used.
    objects[obj.type + " " + obj.children[0].text()] = &obj;
  }
  for (const char* good : {"GOOD Coal", "GOOD Passagiere", "GOOD Post"}) EXPECT_EQ(objects.count(good), 1u) << good;

  // Without this stop, operator[] would insert a null pointer for a missing key and the next line
  // would dereference it.
  ASSERT_EQ(objects.count("SOUN Horn"), 1u);
  // FF FF is the number when none is set; 08 00 is the length of "horn.wav" without its zero byte.
  EXPECT_EQ(objects["SOUN Horn"]->hex(), "02 80 FF FF 08 00 68 6F 72 6E 2E 77 61 76 00");
  ASSERT_EQ(objects.count("SOUN Bell"), 1u);
  EXPECT_EQ(objects["SOUN Bell"]->hex(), "02 80 03 00 00 00 00");

  ASSERT_EQ(objects.count("MENU ExampleMenu"), 1u);
  ASSERT_EQ(objects.count("SMOK ExampleSmoke"), 1u);
  for (const char* skin : {"MENU ExampleMenu", "SMOK ExampleSmoke"}) {
    SCOPED_TRACE(skin);
    const pak_node_t& node = *objects[skin];
    ASSERT_EQ(node.child_types(), "TEXT TEXT IMG1");
    EXPECT_EQ(node.children[1].text(), "Paksmith examples");
    const pak_node_t& list = node.children[2];
    ASSERT_EQ(list.child_types(), "IMG IMG IMG IMG");
    // A start value far below any puff on the sheet, so the first comparison passes.
    int previous_top = 1 << 20;
    for (const pak_node_t& img : list.children) {
      img_fields_t fields = parse_img(img.data);
      EXPECT_GT(fields.h, 0);
      std::vector<int32_t> box;
      EXPECT_EQ(decode_rows(fields.words, fields.w, fields.h, box), "");
      if (node.type == "SMOK") {
        // Each puff is bigger and is lifted by its offset: the tops rise.
        EXPECT_LT(fields.y, previous_top);
        previous_top = fields.y;
      }
    }
  }
}

} // namespace
