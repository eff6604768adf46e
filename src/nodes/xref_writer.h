#ifndef PAKSMITH_NODES_XREF_WRITER_H
#define PAKSMITH_NODES_XREF_WRITER_H

#include "nodes/node_layout.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// XREF nodes refer to another object by node type and name. Data: the fields
// below, then the name and a zero byte; no children.
namespace xref_node {
constexpr node_field_t TYPE = u32_field(0, "node type");
constexpr node_field_t REQUIRED = u8_field(4, "required");
// Where the name begins.
constexpr uint32_t NAME = REQUIRED.offset + REQUIRED.width;
} // namespace xref_node

class xref_writer_t : public obj_writer_t {
public:
  static xref_writer_t instance;

  // Writes one XREF node as the next child of `parent`; a null name counts as
  // empty and any non-zero flag is stored as 1.
  void write_xref(pak_output_t& out, obj_node_t& parent, uint32_t type, const char* name, bool required);

  // Adds " -> TYPE-node (required|optional) '<name>'" after the size.
  void dump_node(pak_reader_t& in, const node_info_t& info, FILE* out) override;
  uint32_t get_type() const override { return node_type::XREF; }
  const char* get_type_name() const override { return "xref"; }
};

#endif
