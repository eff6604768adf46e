/*
 * Lays nodes out in a pak file and reads their headers back. Opening a node claims the space at
 * the shared free_offset at once, so nodes must be opened in file order: a parent, then each child
 * with its whole subtree before the next sibling. Data writes are checked against the claimed
 * range and go to the output at absolute offsets. Finishing a node writes its header and raises
 * its parent's count, so children must be finished before their parent.
 */
#include "nodes/obj_node.h"

#include "nodes/obj_pak_exception.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "nodes/pak_reader.h"
#include "utils/strformat.h"

uint32_t obj_node_t::free_offset = 0;

uint32_t encode_node_header(const node_info_t& info, uint8_t out[12]) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(info.type >> (8 * i));
  out[4] = static_cast<uint8_t>(info.children);
  out[5] = static_cast<uint8_t>(info.children >> 8);
  // A size of exactly 65535 also takes the long form, because that value in the short size field
  // is the mark itself.
  if (node_header_size(info.size) == 8) {
    out[6] = static_cast<uint8_t>(info.size);
    out[7] = static_cast<uint8_t>(info.size >> 8);
    return 8;
  }
  out[6] = static_cast<uint8_t>(pak_format::LONG_SIZE_MARK);
  out[7] = static_cast<uint8_t>(pak_format::LONG_SIZE_MARK >> 8);
  for (int i = 0; i < 4; i++) out[8 + i] = static_cast<uint8_t>(info.size >> (8 * i));
  return 12;
}

node_info_t read_node_info(pak_reader_t& in) {
  node_info_t info;
  info.type = in.read_u32();
  info.children = in.read_u16();
  info.size = in.read_u16();
  if (info.size == pak_format::LONG_SIZE_MARK) {
    info.size = in.read_u32();
  }
  return info;
}

node_info_t read_node_info_checked(pak_reader_t& in) {
  // Taken before the header is read, so that the messages name the node's start and not the place
  // where reading stopped.
  size_t at = in.tell();
  if (in.at_end()) {
    throw pak_read_error_t{strformat("the file ends at offset %zu where another node was expected", at)};
  }
  node_info_t info;
  try {
    info = read_node_info(in);
  } catch (const pak_read_error_t&) {
    throw pak_read_error_t{strformat("the node header at offset %zu is cut off by the end of the file", at)};
  }
  // The reader now stands behind the header, so what remains is compared with the data size alone;
  // a node that ends exactly at the end of the file passes.
  if (info.size > in.remaining()) {
    throw pak_read_error_t{strformat("the node at offset %zu claims %u data bytes, but only %zu are left",
                                     at, info.size, in.remaining())};
  }
  return info;
}

obj_node_t::obj_node_t(obj_writer_t* writer, uint32_t data_size, obj_node_t* parent_node)
    : type(writer->get_type()), parent(parent_node) {
  open(data_size);
}

obj_node_t::obj_node_t(uint32_t node_type, uint32_t data_size, obj_node_t* parent_node)
    : type(node_type), parent(parent_node) {
  open(data_size);
}

void obj_node_t::open(uint32_t data_size) {
  size = data_size;
  // Summed in 64 bits so that an overflow shows up instead of wrapping. With free_offset 100 and
  // size 10, the data starts at 108 and the next node at 118. The static offset moves only after
  // the check, so a refused node claims no space.
  uint64_t start = static_cast<uint64_t>(free_offset) + node_header_size(size);
  uint64_t end = start + size;
  // Offsets in the format are 32 bits wide; a pak file cannot grow past 4 GiB.
  if (end > UINT32_MAX) {
    throw obj_pak_exception_t("obj_node_t", "pak file would exceed 4294967295 bytes");
  }
  data_offset = static_cast<uint32_t>(start);
  free_offset = static_cast<uint32_t>(end);
}

void obj_node_t::check_data_range(int offset, int length) const {
  // The sum is taken in 64 bits, as two large int values could overflow. A zero length at the very
  // end of the data is allowed.
  if (offset < 0 || length < 0 ||
      static_cast<int64_t>(offset) + static_cast<int64_t>(length) > static_cast<int64_t>(size)) {
    throw obj_pak_exception_t("obj_node_t",
                              strformat("invalid parameters (offset=%d, size=%d, obj_size=%d)",
                                        offset, length, static_cast<int>(size)));
  }
}

void obj_node_t::write_data_at(pak_output_t& out, const void* data, int offset, int length) {
  check_data_range(offset, length);
  out.write_at(static_cast<uint64_t>(data_offset) + static_cast<uint64_t>(offset), data,
               static_cast<size_t>(length));
}

void obj_node_t::write_data_in_place_at(pak_output_t& out, const void* data, int offset, int length) {
  check_data_range(offset, length);
  out.write_in_place_at(static_cast<uint64_t>(data_offset) + static_cast<uint64_t>(offset), data,
                        static_cast<size_t>(length));
}

void obj_node_t::write_data(pak_output_t& out, const void* data) {
  write_data_at(out, data, 0, static_cast<int>(size));
}

namespace {

// A value that does not fit `bytes` bytes, signed or unsigned, loses its high bits.
void note_if_cut(pak_output_t& out, int64_t value, int bytes) {
  // The range joins the signed and unsigned ones: for one byte it is -128 to 255, so -1 and 200
  // pass, while 256 is noted and then stored as 0. A note does not stop the write.
  int64_t lowest = -(int64_t(1) << (8 * bytes - 1));
  int64_t highest = (int64_t(1) << (8 * bytes)) - 1;
  if (value < lowest || value > highest) out.note_cut(value, bytes);
}

} // namespace

void obj_node_t::write_uint8(pak_output_t& out, int64_t value, int offset) {
  note_if_cut(out, value, 1);
  uint8_t b = static_cast<uint8_t>(value);
  write_data_at(out, &b, offset, 1);
}

void obj_node_t::write_uint16(pak_output_t& out, int64_t value, int offset) {
  note_if_cut(out, value, 2);
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  write_data_at(out, b, offset, 2);
}

void obj_node_t::write_uint32(pak_output_t& out, int64_t value, int offset) {
  note_if_cut(out, value, 4);
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  write_data_at(out, b, offset, 4);
}

void obj_node_t::finish(pak_output_t& out) {
  // Children are counted in 32 bits, so a count too large for the header's 16-bit field is caught
  // here before it is narrowed.
  if (children > pak_format::MAX_CHILDREN) {
    throw obj_pak_exception_t("obj_node_t",
                              strformat("too many children (%u, at most 65535)", children));
  }
  node_info_t info;
  info.type = type;
  info.children = static_cast<uint16_t>(children);
  info.size = size;
  uint8_t header[12];
  uint32_t n = encode_node_header(info, header);
  // The header length depends only on the size, so n equals what opening the node set aside and
  // the header ends right where the data begins.
  out.write_at(data_offset - n, header, n);
  if (parent) {
    parent->children++;
  }
}
