/*
 * Turns field declarations into bytes and back: a layout derives its size and version check from
 * its field list, and the free functions move single values.
 */
#include "nodes/node_layout.h"

// Keeps pointers, not copies, so the declared fields must outlive the layout.
node_layout_t::node_layout_t(uint16_t version_word, std::initializer_list<const node_field_t*> fields)
    : version(version_word), field_list(fields) {
  for (const node_field_t* f : field_list) {
    if (f->offset + f->width > fixed_size) fixed_size = f->offset + f->width;
  }
}

void node_layout_t::write_version(pak_output_t& out, obj_node_t& node) const {
  write_field(out, node, *field_list.front(), version);
}

bool node_layout_t::describes(const uint8_t* data, size_t size) const {
  if (size < fixed_size) return false;
  int64_t word = 0;
  // Version 0 means there is no version word to compare, so length alone decides.
  return version == 0 || (read_field(data, size, *field_list.front(), word) && word == version);
}

void put_field(uint8_t* data, const node_field_t& field, int64_t value) {
  const uint64_t v = static_cast<uint64_t>(value);
  // Lowest byte first: -2 in a 2-byte field becomes FE FF.
  for (uint32_t i = 0; i < field.width; i++) data[field.offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void write_field(pak_output_t& out, obj_node_t& node, const node_field_t& field, int64_t value) {
  const int offset = static_cast<int>(field.offset);
  switch (field.width) {
  case 1:
    node.write_uint8(out, value, offset);
    break;
  case 2:
    node.write_uint16(out, value, offset);
    break;
  default:
    node.write_uint32(out, value, offset);
    break;
  }
}

bool read_field(const uint8_t* data, size_t size, const node_field_t& field, int64_t& value) {
  // Subtracting only once the offset is known to fit keeps the unsigned arithmetic from wrapping.
  if (field.offset > size || field.width > size - field.offset) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < field.width; i++) v |= static_cast<uint64_t>(data[field.offset + i]) << (8 * i);
  const uint32_t bits = 8u * field.width;
  if (field.is_signed && (v >> (bits - 1)) & 1) {
    // With the top bit set, a 1-byte 0xFE reads as 254 - 256 = -2.
    value = static_cast<int64_t>(v) - (int64_t(1) << bits);
  } else {
    value = static_cast<int64_t>(v);
  }
  return true;
}
