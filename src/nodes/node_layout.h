#ifndef PAKSMITH_NODES_NODE_LAYOUT_H
#define PAKSMITH_NODES_NODE_LAYOUT_H

// The data layout of one node type, declared once beside its writer: each
// field's offset, width, name and how its value reads. The writer writes its
// numbers through the declaration and SHOW (and DUMP --fields) read them back
// with it, so no offset is written down twice. A layout covers the fixed part
// of a node's data; what follows it (a name whose length is stored in a field,
// entries repeated by a count) is written by the writer's code behind
// `node_layout_t::size` and described in its comment.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "nodes/obj_node.h"
#include "nodes/pak_output.h"

// How a field's value reads.
enum class field_format_t {
  number,      // a plain number (signed fields read as signed)
  version,     // the version word: 0x8000 + the layout's version
  month_count, // a date as year * 12 + month - 1
  waytype,     // a way type number
  climates,    // a climate bit set
  bits,        // flags, shown in hexadecimal
};

// The value an author wrote for a field stored otherwise (level - 1, weight
// x 1000), as the author would write it, from the stored value and the
// node's data; "" when it cannot be told.
using written_value_t = std::string (*)(int64_t stored, const uint8_t* data, size_t size);

struct node_field_t {
  uint32_t offset;
  uint8_t width;  // 1, 2 or 4 bytes
  bool is_signed;
  const char* name;  // the definition key the value comes from, or what it is
  field_format_t format;
  // For a value the writer computes from the key before storing it: the key
  // and how its value reads back (SHOW shows both).
  const char* key = nullptr;
  written_value_t written = nullptr;
};

// `field` with the key its value is written as and the way back to it.
constexpr node_field_t as_written(node_field_t field, const char* key, written_value_t written) {
  field.key = key;
  field.written = written;
  return field;
}

// Fields of 1, 2 or 4 bytes, unsigned and signed.
constexpr node_field_t u8_field(uint32_t offset, const char* name, field_format_t f = field_format_t::number) {
  return {offset, 1, false, name, f};
}
constexpr node_field_t u16_field(uint32_t offset, const char* name, field_format_t f = field_format_t::number) {
  return {offset, 2, false, name, f};
}
constexpr node_field_t u32_field(uint32_t offset, const char* name, field_format_t f = field_format_t::number) {
  return {offset, 4, false, name, f};
}
constexpr node_field_t s8_field(uint32_t offset, const char* name) { return {offset, 1, true, name, field_format_t::number}; }
constexpr node_field_t s16_field(uint32_t offset, const char* name) { return {offset, 2, true, name, field_format_t::number}; }
constexpr node_field_t s32_field(uint32_t offset, const char* name) { return {offset, 4, true, name, field_format_t::number}; }

// The fixed part of a node's data: its fields in offset order, and its size
// (the end of the last field). A layout with a version word has it as its
// first field; `version_word` is the value its writer stores there (0x8000 +
// the layout's version), and data with another value has another layout.
class node_layout_t {
public:
  node_layout_t(uint16_t version_word, std::initializer_list<const node_field_t*> fields);
  const std::vector<const node_field_t*>& fields() const { return field_list; }
  uint32_t size() const { return fixed_size; }
  uint16_t version_word() const { return version; }

  // Writes the version word into its field.
  void write_version(pak_output_t& out, obj_node_t& node) const;
  // Whether `size` bytes of node data are of this layout: long enough, and
  // with this layout's version word where it has one.
  bool describes(const uint8_t* data, size_t size) const;

private:
  uint16_t version;
  std::vector<const node_field_t*> field_list;
  uint32_t fixed_size = 0;
};

// Stores the value's low bytes, little-endian, at the field's place in `data`
// (which must hold the field).
void put_field(uint8_t* data, const node_field_t& field, int64_t value);

// Writes the value's low bytes into the field of `node`.
void write_field(pak_output_t& out, obj_node_t& node, const node_field_t& field, int64_t value);

// The value of a field in `size` bytes of node data, sign-extended for signed
// fields; false when the data ends before the field.
bool read_field(const uint8_t* data, size_t size, const node_field_t& field, int64_t& value);

#endif
