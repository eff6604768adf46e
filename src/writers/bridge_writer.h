#ifndef PAKSMITH_WRITERS_BRIDGE_WRITER_H
#define PAKSMITH_WRITERS_BRIDGE_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Bridges: the images of their middle parts, starts, ramps and pillars for a
// back and a front layer, in up to three seasons.
class bridge_writer_t : public named_obj_writer_t {
public:
  static bridge_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::BRDG; }
  const char* get_type_name() const override { return "bridge"; }
  const node_layout_t* get_layout() const override;
};

#endif
