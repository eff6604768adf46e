#ifndef PAKSMITH_WRITERS_GROUNDOBJ_WRITER_H
#define PAKSMITH_WRITERS_GROUNDOBJ_WRITER_H

#include "nodes/node_layout.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// GOBJ fields that SHOW reads back.
namespace groundobj_node {
constexpr node_field_t SPEED = u16_field(8, "speed");
} // namespace groundobj_node

// Ground objects: rocks, ponds and the like (still, any number of image sets
// with one image per season) or animals and boats (moving, one image per season
// for each of eight directions), in one GOBJ node with an IMG2.
class groundobj_writer_t : public named_obj_writer_t {
public:
  static groundobj_writer_t instance;

  // Writes the GOBJ node. Missing season images end the run through the
  // program log; a still object with 0 seasons is refused and stops the run.
  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::GOBJ; }
  const char* get_type_name() const override { return "ground_obj"; }
  const node_layout_t* get_layout() const override;
};

#endif
