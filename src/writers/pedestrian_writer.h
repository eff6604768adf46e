#ifndef PAKSMITH_WRITERS_PEDESTRIAN_WRITER_H
#define PAKSMITH_WRITERS_PEDESTRIAN_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Pedestrians walking the town streets: one PASS node with the distribution
// weight and one image per direction.
class pedestrian_writer_t : public named_obj_writer_t {
public:
  static pedestrian_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::PASS; }
  const char* get_type_name() const override { return "pedestrian"; }
  const node_layout_t* get_layout() const override;
};

#endif
