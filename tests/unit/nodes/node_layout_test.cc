/*
 * Tests node layouts, the descriptions of a node's data as a row of typed fields. One test walks
 * the entries of the writer list and checks the layout of each writer that has one. The other
 * builds small layouts by hand, writes a node field by field, compares its raw bytes and reads the
 * values back through the same fields.
 */
#include <gtest/gtest.h>

#include "compile/writer_list.h"
#include "nodes/node_layout.h"
#include "support/image_support.h"

namespace {

// Every declared layout covers its fixed part exactly once: fields in offset
// order without gaps or overlaps, each with a name, the version word first.
TEST(NodeLayout, DeclaredLayoutsTileTheirData) {
  // Writers without a layout are skipped, so the count proves at the end that the loop checked at
  // least one.
  int layouts = 0;
  for (const writer_entry_t* e = writer_list_begin(); e != writer_list_end(); e++) {
    const node_layout_t* layout = e->writer->get_layout();
    if (!layout) continue;
    layouts++;
    SCOPED_TRACE(e->writer->get_type_name());
    // The offset at which the next field has to start. After a field at offset 1 of width 2 it is
    // 3; a larger offset there would be a gap, a smaller one an overlap.
    uint32_t next = 0;
    for (const node_field_t* f : layout->fields()) {
      EXPECT_EQ(f->offset, next) << f->name;
      EXPECT_TRUE(f->width == 1 || f->width == 2 || f->width == 4) << f->name;
      EXPECT_NE(*f->name, '\0');
      next = f->offset + f->width;
    }
    EXPECT_EQ(next, layout->size());
    // A version word of 0 marks a layout without a version field, such as the first one built in
    // the next test.
    if (layout->version_word() != 0) {
      EXPECT_EQ(layout->fields().front()->offset, 0u);
      EXPECT_EQ(layout->fields().front()->format, field_format_t::version);
      EXPECT_NE(layout->version_word() & 0x8000, 0);
    }
  }
  EXPECT_GT(layouts, 0);
}

TEST(NodeLayout, FieldsWriteAndReadBack) {
  // The fields take bytes 0, 1 to 2, 3 to 6 and 7, so B and C start at odd offsets and the size is
  // 8 without padding.
  constexpr node_field_t A = u8_field(0, "a");
  constexpr node_field_t B = s16_field(1, "b");
  constexpr node_field_t C = u32_field(3, "c");
  constexpr node_field_t D = s8_field(7, "d");
  const node_layout_t layout(0, {&A, &B, &C, &D});
  ASSERT_EQ(layout.size(), 8u);
  memory_pak_t pak;
  obj_node_t node(0x54534554, layout.size(), &pak.root());
  write_field(pak.out(), node, A, 0x1FF);  // cut to its width
  write_field(pak.out(), node, B, -2);
  write_field(pak.out(), node, C, 0x89ABCDEF);
  write_field(pak.out(), node, D, -128);
  node.finish(pak.out());
  const std::vector<uint8_t> data = pak.finish().children.at(0).data;
  EXPECT_EQ(to_hex(data), "FF FE FF EF CD AB 89 80");

  // Reading follows the sign of the field: FE FF in B comes back as -2, while C, whose top bit is
  // set as well, stays the positive 0x89ABCDEF in the 64-bit value.
  struct {
    const node_field_t* field;
    int64_t value;
  } expected[] = {{&A, 0xFF}, {&B, -2}, {&C, 0x89ABCDEF}, {&D, -128}};
  for (const auto& e : expected) {
    int64_t value = 0;
    ASSERT_TRUE(read_field(data.data(), data.size(), *e.field, value)) << e.field->name;
    EXPECT_EQ(value, e.value) << e.field->name;
    // Data that ends inside the field does not hold it.
    EXPECT_FALSE(read_field(data.data(), e.field->offset + e.field->width - 1u, *e.field, value)) << e.field->name;
  }
  EXPECT_TRUE(layout.describes(data.data(), data.size()));
  EXPECT_FALSE(layout.describes(data.data(), data.size() - 1));

  // A versioned layout describes only data with its version word.
  constexpr node_field_t V = u16_field(0, "version", field_format_t::version);
  const node_layout_t versioned(0x8002, {&V});
  // The version word is stored low byte first, so 02 80 is 0x8002 and 03 80 is 0x8003.
  const uint8_t v2[] = {0x02, 0x80}, v3[] = {0x03, 0x80};
  EXPECT_TRUE(versioned.describes(v2, 2));
  EXPECT_FALSE(versioned.describes(v3, 2));
}

} // namespace
