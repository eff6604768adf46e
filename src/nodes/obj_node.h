#ifndef PAKSMITH_NODES_OBJ_NODE_H
#define PAKSMITH_NODES_OBJ_NODE_H

// Node format. Every node is a header followed by its data, followed by its
// children, each stored the same way (depth-first pre-order, no gaps). The
// header is 8 bytes (type u32, children u16, size u16) when the data size is at
// most 65534, else 12 bytes: type, children, 0xFFFF, size u32. All numbers are
// little-endian.
//
// Opening a node reserves its header and data at `obj_node_t::free_offset`;
// the data may then be written in any order, and the header is written by
// `finish`, once the number of children is known.

#include <cstdint>

#include "nodes/pak_format.h"
#include "nodes/pak_output.h"

class obj_writer_t;
class pak_reader_t;

// The header record of one node.
struct node_info_t {
  uint32_t type = 0;
  uint16_t children = 0;
  uint32_t size = 0;
};

// Header length for a given data size: 8, or 12 from 65535 bytes on.
inline uint32_t node_header_size(uint32_t data_size) { return data_size < pak_format::LONG_SIZE_MARK ? 8u : 12u; }

// Encodes a header into 8 or 12 bytes; returns the length.
uint32_t encode_node_header(const node_info_t& info, uint8_t out[12]);

// Reads one header at the reader's position and leaves it at the node's data.
node_info_t read_node_info(pak_reader_t& in);
// As read_node_info, but also checks that the node's data lies within the file;
// throws pak_read_error_t naming the node's offset when the header is cut off or
// the data size runs past the end.
node_info_t read_node_info_checked(pak_reader_t& in);

class obj_node_t {
public:
  // Opens a node of the writer's type with `size` data bytes under `parent`
  // (none for a root node). Nothing is written yet.
  obj_node_t(obj_writer_t* writer, uint32_t size, obj_node_t* parent);
  obj_node_t(uint32_t type, uint32_t size, obj_node_t* parent);

  // Writes `length` bytes at `offset` within the node's data; a write outside
  // the data throws obj_pak_exception_t from "obj_node_t".
  void write_data_at(pak_output_t& out, const void* data, int offset, int length);
  // The same for bytes that stay where they lie until the output has written
  // them (pak_output_t::write_in_place_at).
  void write_data_in_place_at(pak_output_t& out, const void* data, int offset, int length);
  // Writes the whole data block.
  void write_data(pak_output_t& out, const void* data);

  // Write the value's low 1, 2 or 4 bytes, little-endian, at `offset`.
  void write_uint8(pak_output_t& out, int64_t value, int offset);
  void write_uint16(pak_output_t& out, int64_t value, int offset);
  void write_uint32(pak_output_t& out, int64_t value, int offset);
  void write_sint8(pak_output_t& out, int64_t value, int offset) { write_uint8(out, value, offset); }
  void write_sint16(pak_output_t& out, int64_t value, int offset) { write_uint16(out, value, offset); }
  void write_sint32(pak_output_t& out, int64_t value, int offset) { write_uint32(out, value, offset); }

  // Writes the header and counts the node as a child of its parent.
  void finish(pak_output_t& out);

  uint32_t get_type() const { return type; }
  uint32_t get_size() const { return size; }
  uint32_t get_children() const { return children; }

  // File offset at which the next opened node's header starts.
  static uint32_t free_offset;

private:
  void open(uint32_t size);
  // Throws unless `length` bytes at `offset` lie in the data.
  void check_data_range(int offset, int length) const;
  uint32_t type;
  uint32_t children = 0;
  uint32_t size = 0;
  uint32_t data_offset = 0;
  obj_node_t* parent;
};

#endif
