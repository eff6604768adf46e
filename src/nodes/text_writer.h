#ifndef PAKSMITH_NODES_TEXT_WRITER_H
#define PAKSMITH_NODES_TEXT_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// TEXT nodes: the n bytes of a text and a zero byte; no children.
class text_writer_t : public obj_writer_t {
public:
  static text_writer_t instance;

  // Writes one TEXT node as the next child of `parent`; null counts as empty.
  void write_text(pak_output_t& out, obj_node_t& parent, const char* text);

  // Adds " '<text>'" after the size.
  void dump_node(pak_reader_t& in, const node_info_t& info, FILE* out) override;
  uint32_t get_type() const override { return node_type::TEXT; }
  const char* get_type_name() const override { return "text"; }
};

#endif
