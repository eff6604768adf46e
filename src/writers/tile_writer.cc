#include "writers/tile_writer.h"

#include <algorithm>

#include "images/imagelist2d_writer.h"
#include "nodes/node_layout.h"

tile_writer_t tile_writer_t::instance;

namespace {

// The largest number of phases of any height level of any season.
uint32_t most_phases(const tile_images_t& table) {
  uint32_t most = 0;
  for (const tile_season_images_t& season : table) {
    for (const slist_tpl<std::string>& level : season) {
      if (level.get_count() > most) most = level.get_count();
    }
  }
  return most;
}

// TILE data. Children: for each season, IMG2 back images, IMG2 front images.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t PHASES = u16_field(2, "phase count");
using tile_node::INDEX;
constexpr node_field_t SEASONS = u8_field(6, "seasons");
const node_layout_t LAYOUT(0x8002, {&VERSION, &PHASES, &INDEX, &SEASONS});

} // namespace

const node_layout_t* tile_writer_t::get_layout() const { return &LAYOUT; }

void tile_writer_t::write_tile(pak_output_t& out, obj_node_t& parent, int index, int seasons,
                               const tile_images_t& back, const tile_images_t& front) {
  obj_node_t node(this, LAYOUT.size(), &parent);
  // The phase count is kept in 8 bits; the building writer refuses longer runs.
  uint8_t phases = static_cast<uint8_t>(std::max(most_phases(back), most_phases(front)));

  for (uint32_t s = 0; s < static_cast<uint32_t>(seasons); s++) {
    imagelist2d_writer_t::instance.write_image_list_2d(out, node, back.at(s));
    imagelist2d_writer_t::instance.write_image_list_2d(out, node, front.at(s));
  }

  LAYOUT.write_version(out, node);
  write_field(out, node, PHASES, phases);
  write_field(out, node, INDEX, index);
  write_field(out, node, SEASONS, seasons);
  node.finish(out);
}
