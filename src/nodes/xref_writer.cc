/*
 * Stores a reference as type, flag and zero-terminated name in one node, and prints such a node
 * back. Writing also reports the reference to the output through note_xref before the node is
 * built.
 */
#include "nodes/xref_writer.h"

#include <cstring>

xref_writer_t xref_writer_t::instance;

void xref_writer_t::write_xref(pak_output_t& out, obj_node_t& parent, uint32_t type, const char* name,
                               bool required) {
  if (!name) name = "";
  out.note_xref(type, name, required);
  size_t n = strlen(name);
  // NAME is 5, the type's four bytes plus the flag, so the name "Oak" gives 5 + 3 + 1 = 9 bytes.
  obj_node_t node(this, static_cast<uint32_t>(xref_node::NAME + n + 1), &parent);
  write_field(out, node, xref_node::TYPE, type);
  write_field(out, node, xref_node::REQUIRED, required ? 1 : 0);
  node.write_data_at(out, name, static_cast<int>(xref_node::NAME), static_cast<int>(n + 1));
  node.finish(out);
}

void xref_writer_t::dump_node(pak_reader_t& in, const node_info_t& info, FILE* out) {
  fprintf(out, " %d bytes", static_cast<int>(info.size));
  // Four bytes or fewer hold no flag to read; five hold one and give an empty name.
  if (info.size <= xref_node::TYPE.width) return;
  const uint8_t* data = in.take(info.size);
  // The type shows right-aligned in four columns, so "WAY\0" prints as " WAY".
  size_t type_len = 0;
  while (type_len < xref_node::TYPE.width && data[xref_node::TYPE.offset + type_len]) type_len++;
  size_t n = 0;
  while (xref_node::NAME + n < info.size && data[xref_node::NAME + n]) n++;
  fprintf(out, " -> %4.*s-node (%s) '%.*s'", static_cast<int>(type_len),
          reinterpret_cast<const char*>(data + xref_node::TYPE.offset),
          data[xref_node::REQUIRED.offset] ? "required" : "optional", static_cast<int>(n),
          reinterpret_cast<const char*>(data + xref_node::NAME));
}
