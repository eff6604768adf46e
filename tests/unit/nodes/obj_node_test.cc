/*
 * Tests how nodes are laid out in the output and read back, down to single bytes. A node takes its
 * place from the static obj_node_t::free_offset when it is constructed, its data is written at
 * offsets relative to that place, and finish writes the header once the children are counted. The
 * free offset is shared by all nodes, so each test that creates nodes sets it first. Further tests
 * read headers from bytes made by hand and check what the text and xref writers store and print.
 */
#include <gtest/gtest.h>

#include "nodes/fourcc.h"
#include "nodes/obj_node.h"
#include "nodes/obj_pak_exception.h"
#include "nodes/pak_reader.h"
#include "nodes/text_writer.h"
#include "nodes/xref_writer.h"
#include "support/test_support.h"

namespace {

// Copies n bytes of the output starting at from. The caller has to keep from + n within the bytes
// written, as the iterators are not checked.
std::vector<uint8_t> slice(const pak_output_t& out, size_t from, size_t n) {
  return std::vector<uint8_t>(out.bytes().begin() + static_cast<long>(from),
                              out.bytes().begin() + static_cast<long>(from + n));
}

// A header is the type in 4 bytes, the child count in 2 and the size in 2. A size field of FF FF
// is the mark that the real size follows in 4 more bytes, so 65535 itself already needs the long
// form and 65534 is the last size that fits the short one.
TEST(ObjNode, HeaderFormAroundTheLongSizeMark) {
  struct {
    uint32_t size;
    const char* header;
  } cases[] = {
      {0, "54 45 53 54 00 00 00 00"},
      {65534, "54 45 53 54 00 00 FE FF"},
      {65535, "54 45 53 54 00 00 FF FF FF FF 00 00"},
      {65536, "54 45 53 54 00 00 FF FF 00 00 01 00"},
  };
  for (const auto& c : cases) {
    pak_output_t out;
    // Starting at 3 instead of 0 shows that the header goes to the node's own place. For size
    // 65536 the free offset ends at 3 + 12 + 65536 = 65551.
    obj_node_t::free_offset = 3;
    obj_node_t node(fourcc("TEST"), c.size, nullptr);
    node.finish(out);
    size_t header_len = c.size <= 65534 ? 8 : 12;
    EXPECT_EQ(to_hex(slice(out, 3, header_len)), c.header) << c.size;
    EXPECT_EQ(obj_node_t::free_offset, 3 + header_len + c.size);
  }
}

// A parent lies before its children although it is finished after them: the root is at 0, the
// parent at 8 with 2 data bytes, and the children, 9 bytes each, are at 18, 27 and 36. The
// parent's data can be written last because its room was set aside on construction.
TEST(ObjNode, PreOrderLayoutAndChildCounts) {
  pak_output_t out;
  obj_node_t::free_offset = 0;
  obj_node_t root(fourcc("ROOT"), 0, nullptr);
  obj_node_t parent(fourcc("PRNT"), 2, &root);
  for (int i = 0; i < 3; i++) {
    obj_node_t child(fourcc("CHLD"), 1, &parent);
    child.write_uint8(out, 0x10 + i, 0);
    child.finish(out);
  }
  parent.write_uint16(out, 0xBEEF, 0);
  parent.finish(out);
  root.finish(out);
  pak_node_t tree;
  // Reuse the test reader by putting a container header in front.
  pak_output_t file;
  const char head[] = "Ferrovane object file\nCompiled with Pakforge 0.1.3exp\n\x1A\xEB\x03\0\0";
  // The header text contains zero bytes, so its length comes from the array and not from a search
  // for the terminator; the 1 taken off is the terminator itself.
  file.append(head, sizeof head - 1);
  file.append(out.bytes().data(), out.bytes().size());
  tree = parse_pak(file.bytes());
  EXPECT_EQ(tree.child_types(), "PRNT");
  ASSERT_EQ(tree.children.size(), 1u);
  EXPECT_EQ(tree.children[0].hex(), "EF BE");
  EXPECT_EQ(tree.children[0].child_types(), "CHLD CHLD CHLD");
  EXPECT_EQ(tree.children[0].children[2].hex(), "12");
  // The root has no data, so its first child's header follows at offset 8.
  EXPECT_EQ(to_hex(slice(out, 8, 4)), "50 52 4E 54");
}

TEST(ObjNode, WritesOutsideTheDataThrow) {
  pak_output_t out;
  obj_node_t::free_offset = 0;
  obj_node_t node(fourcc("TEST"), 6, nullptr);
  // Bytes 4 and 5 are the last two of the six, so this write just fits and must not throw.
  node.write_uint16(out, 0x1234, 4);
  struct {
    int offset, length;
    const char* message;
  } cases[] = {
      {5, 2, "invalid parameters (offset=5, size=2, obj_size=6)"},
      {-1, 1, "invalid parameters (offset=-1, size=1, obj_size=6)"},
      {0, -1, "invalid parameters (offset=0, size=-1, obj_size=6)"},
      {0, 7, "invalid parameters (offset=0, size=7, obj_size=6)"},
  };
  // A range is refused when its offset or length is negative or its end lies past the data: 5 + 2
  // = 7 is more than 6. The buffer of 8 bytes is larger than the longest length tried.
  for (const auto& c : cases) {
    uint8_t bytes[8] = {};
    try {
      node.write_data_at(out, bytes, c.offset, c.length);
      ADD_FAILURE() << "no exception for offset " << c.offset;
    } catch (const obj_pak_exception_t& e) {
      EXPECT_EQ(e.get_class(), "obj_node_t");
      EXPECT_EQ(e.get_info(), c.message);
    }
  }
  // The typed writes are held to the same bounds, with their width as the size: 3 + 4 = 7 is past
  // the end.
  try {
    node.write_uint32(out, 1, 3);
    ADD_FAILURE() << "no exception";
  } catch (const obj_pak_exception_t& e) {
    EXPECT_EQ(e.get_info(), "invalid parameters (offset=3, size=4, obj_size=6)");
  }
}

// Values too large for their field lose the high bits: 0x1FF becomes FF, and 70000, which is
// 0x11170, becomes 0x1170, stored as 70 11. The fields fill 1 + 2 + 4 + 2 + 2 = 11 bytes, which
// start at 8, behind the short header.
TEST(ObjNode, IntegersAreLittleEndianAndCut) {
  pak_output_t out;
  obj_node_t::free_offset = 0;
  obj_node_t node(fourcc("TEST"), 11, nullptr);
  node.write_uint8(out, 0x1FF, 0);
  node.write_uint16(out, 70000, 1);
  node.write_uint32(out, 0x12345678, 3);
  node.write_sint16(out, -2, 7);
  node.write_sint16(out, -32768, 9);
  EXPECT_EQ(to_hex(slice(out, 8, 11)), "FF 70 11 78 56 34 12 FE FF 00 80");
}

TEST(ObjNode, ReadNodeInfoShortAndLong) {
  // The size field holds the long mark, so the size is taken from the next four bytes, 00 00 01
  // 00, or 65536. Reading stops at offset 12, with the data byte 'X' still unread.
  pak_reader_t in({'T', 'E', 'X', 'T', 2, 0, 0xFF, 0xFF, 0, 0, 1, 0, 'X'}, "t");
  node_info_t info = read_node_info(in);
  EXPECT_EQ(info.type, fourcc("TEXT"));
  EXPECT_EQ(info.children, 2);
  EXPECT_EQ(info.size, 65536u);
  EXPECT_EQ(in.tell(), 12u);

  // A type of three letters is filled up with a zero byte, which fourcc("IMG") has to match.
  pak_reader_t short_form({'I', 'M', 'G', 0, 0, 0, 10, 0}, "t");
  info = read_node_info(short_form);
  EXPECT_EQ(info.type, fourcc("IMG"));
  EXPECT_EQ(info.size, 10u);

  // The long mark promises four size bytes but only one is left, so the read has to throw instead
  // of returning a partial size.
  pak_reader_t cut({'T', 'E', 'X', 'T', 0, 0, 0xFF, 0xFF, 0}, "t");
  EXPECT_THROW(read_node_info(cut), pak_read_error_t);
}

// A null text is stored like an empty one, as a single zero byte. An xref holds the type in 4
// bytes, the required flag in 1 and the name with its terminator: 4 + 1 + 5 = 10 for "Coal", and 6
// for a null name. Both writers add their nodes to the parent, whose count of 4 reaches the header
// in finish.
TEST(TextAndXref, NodeBytes) {
  pak_output_t out;
  obj_node_t::free_offset = 0;
  obj_node_t parent(fourcc("PRNT"), 0, nullptr);
  text_writer_t::instance.write_text(out, parent, "Bus");
  text_writer_t::instance.write_text(out, parent, nullptr);
  xref_writer_t::instance.write_xref(out, parent, fourcc("GOOD"), "Coal", true);
  xref_writer_t::instance.write_xref(out, parent, fourcc("WAY"), nullptr, false);
  parent.finish(out);
  EXPECT_EQ(parent.get_children(), 4u);
  EXPECT_EQ(to_hex(out.bytes()),
            "50 52 4E 54 04 00 00 00 "
            "54 45 58 54 00 00 04 00 42 75 73 00 "
            "54 45 58 54 00 00 01 00 00 "
            "58 52 45 46 00 00 0A 00 47 4F 4F 44 01 43 6F 61 6C 00 "
            "58 52 45 46 00 00 06 00 57 41 59 00 00 00");
}

// Covers malformed data too: a text without a terminator is printed up to the node's end, and an
// xref of 4 bytes, which has no room for flag and name, prints its size alone. A three-letter type
// is padded to four columns, hence the two blanks before WAY.
TEST(TextAndXref, DumpDetails) {
  struct {
    std::vector<uint8_t> data;
    bool xref;
    const char* expected;
  } cases[] = {
      {{'B', 'u', 's', 0}, false, " 4 bytes 'Bus'"},
      {{'a', 'b'}, false, " 2 bytes 'ab'"},
      {{'G', 'O', 'O', 'D', 1, 'C', 'o', 'a', 'l', 0}, true, " 10 bytes -> GOOD-node (required) 'Coal'"},
      {{'W', 'A', 'Y', 0, 0, 0}, true, " 6 bytes ->  WAY-node (optional) ''"},
      {{'W', 'A', 'Y', 0}, true, " 4 bytes"},
  };
  for (const auto& c : cases) {
    written_stream_t written;
    FILE* sink = written.get();
    pak_reader_t in(c.data, "t");
    node_info_t info{0, 0, static_cast<uint32_t>(c.data.size())};
    if (c.xref) {
      xref_writer_t::instance.dump_node(in, info, sink);
    } else {
      text_writer_t::instance.dump_node(in, info, sink);
    }
    EXPECT_EQ(written.text(), c.expected);
  }
}

} // namespace

namespace {

// The free offset is a 32-bit number. From UINT32_MAX - 20 a node of 8 + 12 bytes ends at
// UINT32_MAX, while one more data byte would wrap the offset to 0 and place later nodes over
// earlier ones.
TEST(ObjNode, OffsetsBeyondFourGibibytesAreRefused) {
  obj_node_t::free_offset = UINT32_MAX - 20;
  // 8 header bytes + 12 data bytes end exactly at the last offset the format can address.
  EXPECT_NO_THROW(obj_node_t(fourcc("TEST"), 12, nullptr));
  // The node accepted above has moved the free offset, so it is set again to give the refused one
  // the same start.
  obj_node_t::free_offset = UINT32_MAX - 20;
  try {
    obj_node_t node(fourcc("TEST"), 13, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const obj_pak_exception_t& e) {
    EXPECT_EQ(e.get_class(), "obj_node_t");
  }
  EXPECT_EQ(obj_node_t::free_offset, UINT32_MAX - 20) << "a refused node must not move the free offset";
  obj_node_t::free_offset = 0;
}

} // namespace
