#include "nodes/xref_writer.h"

#include <cstring>

xref_writer_t xref_writer_t::instance;

void xref_writer_t::write_xref(pak_output_t& out, obj_node_t& parent, uint32_t type, const char* name,
                               bool required) {
  if (!name) name = "";
  out.note_xref(type, name, required);
  size_t n = strlen(name);
  obj_node_t node(this, static_cast<uint32_t>(n + 6), &parent);
  node.write_uint32(out, type, 0);
  node.write_uint8(out, required ? 1 : 0, 4);
  node.write_data_at(out, name, 5, static_cast<int>(n + 1));
  node.finish(out);
}

void xref_writer_t::dump_node(pak_reader_t& in, const node_info_t& info, FILE* out) {
  fprintf(out, " %d bytes", static_cast<int>(info.size));
  if (info.size <= 4) return;
  const uint8_t* data = in.take(info.size);
  // The type shows right-aligned in four columns, so "WAY\0" prints as " WAY".
  size_t type_len = 0;
  while (type_len < 4 && data[type_len]) type_len++;
  size_t n = 0;
  while (5 + n < info.size && data[5 + n]) n++;
  fprintf(out, " -> %4.*s-node (%s) '%.*s'", static_cast<int>(type_len),
          reinterpret_cast<const char*>(data), data[4] ? "required" : "optional", static_cast<int>(n),
          reinterpret_cast<const char*>(data + 5));
}
