#ifndef PAKSMITH_WRITERS_CROSSING_WRITER_H
#define PAKSMITH_WRITERS_CROSSING_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Level crossings of two different way types: their speed limits, the open and
// close animations for both orientations and both layers, and a sound.
// The key bases of the animation lists in child order; each list holds
// <base>[0], <base>[1], ... up to the first absent index.
extern const char* const CROSSING_IMAGE_LISTS[8];

class crossing_writer_t : public named_obj_writer_t {
public:
  static crossing_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::CRSS; }
  const char* get_type_name() const override { return "crossing"; }
  const node_layout_t* get_layout() const override;
};

#endif
