#include "writers/tile_writer.h"

#include <algorithm>

#include "images/imagelist2d_writer.h"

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

} // namespace

// TILE data, 7 bytes:
//   0 u16 version 0x8002   2 u16 phase count   4 u16 tile index   6 u8 seasons
// Children: for each season, IMG2 back images, IMG2 front images.
void tile_writer_t::write_tile(pak_output_t& out, obj_node_t& parent, int index, int seasons,
                               const tile_images_t& back, const tile_images_t& front) {
  obj_node_t node(this, 7, &parent);
  // The phase count is kept in 8 bits; the building writer refuses longer runs.
  uint8_t phases = static_cast<uint8_t>(std::max(most_phases(back), most_phases(front)));

  for (uint32_t s = 0; s < static_cast<uint32_t>(seasons); s++) {
    imagelist2d_writer_t::instance.write_image_list_2d(out, node, back.at(s));
    imagelist2d_writer_t::instance.write_image_list_2d(out, node, front.at(s));
  }

  node.write_uint16(out, 0x8002, 0);
  node.write_uint16(out, phases, 2);
  node.write_uint16(out, index, 4);
  node.write_uint8(out, seasons, 6);
  node.finish(out);
}
