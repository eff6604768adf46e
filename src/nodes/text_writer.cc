/*
 * Writes a string as a node sized for its text and zero byte, and prints one back from the reader.
 */
#include "nodes/text_writer.h"

#include <cstring>

#include "utils/strformat.h"

text_writer_t text_writer_t::instance;

void text_writer_t::write_text(pak_output_t& out, obj_node_t& parent, const char* text) {
  if (!text) text = "";
  size_t n = strlen(text);
  obj_node_t node(this, static_cast<uint32_t>(n + 1), &parent);
  node.write_data(out, text);
  node.finish(out);
}

void text_writer_t::dump_node(pak_reader_t& in, const node_info_t& info, FILE* out) {
  fprintf(out, " %d bytes", static_cast<int>(info.size));
  const uint8_t* data = in.take(info.size);
  // Stops at the node's end too, since data from a file may lack the zero byte.
  size_t n = 0;
  while (n < info.size && data[n]) n++;
  fprintf(out, " '%s'", printable_text(reinterpret_cast<const char*>(data), n).c_str());
}
