#ifndef PAKSMITH_WRITERS_BRIDGE_WRITER_H
#define PAKSMITH_WRITERS_BRIDGE_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Bridges: the images of their middle parts, starts, ramps and pillars for a
// back and a front layer, in up to three seasons.
// One piece of a bridge layer: the key group ("image", "start", "ramp") and
// its direction, as in backimage[ns].
struct bridge_piece_t {
  const char* group;
  const char* direction;
};
// The ten pieces of a layer in list order, and the pillars' directions, which
// follow them in the back list when the bridge has pillars.
extern const bridge_piece_t BRIDGE_PIECES[10];
extern const char* const BRIDGE_PILLAR_DIRECTIONS[2];

class bridge_writer_t : public named_obj_writer_t {
public:
  static bridge_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::BRDG; }
  const char* get_type_name() const override { return "bridge"; }
  const node_layout_t* get_layout() const override;
};

#endif
