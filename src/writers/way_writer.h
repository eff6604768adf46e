#ifndef PAKSMITH_WRITERS_WAY_WRITER_H
#define PAKSMITH_WRITERS_WAY_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Ways: roads, tracks and the other way types, with their connection, slope
// and diagonal images for a back and a front layer, optionally in two seasons.
class way_writer_t : public named_obj_writer_t {
public:
  static way_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::WAY; }
  const char* get_type_name() const override { return "way"; }
  const node_layout_t* get_layout() const override;
};

#endif
