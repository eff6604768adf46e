#ifndef PAKSMITH_WRITERS_TILE_WRITER_H
#define PAKSMITH_WRITERS_TILE_WRITER_H

#include <cstdint>
#include <string>

#include "nodes/node_layout.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "utils/slist_tpl.h"

// The images of one side (back or front) of one building tile: one entry per
// season, each a list of height levels, each a list of image references, one
// per animation phase.
typedef slist_tpl<slist_tpl<std::string>> tile_season_images_t;
typedef slist_tpl<tile_season_images_t> tile_images_t;

// The TILE data's tile index, for readers that lay out a building's tiles;
// the whole layout is declared in tile_writer.cc.
namespace tile_node {
constexpr node_field_t INDEX = u16_field(4, "tile index");
} // namespace tile_node

// TILE nodes, the parts of a building. Only the building writer creates them,
// through write_tile; no definition names a tile by itself.
class tile_writer_t : public obj_writer_t {
public:
  static tile_writer_t instance;

  uint32_t get_type() const override { return node_type::TILE; }
  const char* get_type_name() const override { return "tile"; }
  const node_layout_t* get_layout() const override;

  // Writes one TILE node under `parent` (the BUIL node) with the tile's index,
  // its phase count and `seasons`, and per season an IMG2 of the back images
  // followed by an IMG2 of the front images. Both tables hold `seasons` entries.
  virtual void write_tile(pak_output_t& out, obj_node_t& parent, int index, int seasons,
                          const tile_images_t& back, const tile_images_t& front);
};

#endif
