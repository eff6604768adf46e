#include "writers/way_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "utils/log.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/way_images.h"
#include "writers/writer_helpers.h"

way_writer_t way_writer_t::instance;

namespace {

constexpr waytype_t TRACK = 2;

void write_layer(pak_output_t& out, obj_node_t& node, const datobj_t& obj, const char* prefix,
                 int connection_count, int season) {
  way_image_lists_t lists = collect_way_images(obj, prefix, connection_count, season);
  imagelist_writer_t::instance.write_image_list(out, node, lists.connections);
  imagelist_writer_t::instance.write_image_list(out, node, lists.slopes);
  imagelist_writer_t::instance.write_image_list(out, node, lists.diagonals);
}

} // namespace

// WAY data, 26 bytes:
//   0 u16 version 0x8005   2 u32 cost           6 u32 maintenance   10 s32 topspeed
//  14 u32 max_weight      18 u16 intro date    20 u16 retire date
//  22 u8 way type         23 u8 system_type    24 u8 draw_as_ding  25 u8 extra season sets (0 or 1)
// Children: TEXT name, TEXT copyright, the back layer's lists per season with
// the CURS node after season 0's three, then the front layer's lists per season.
void way_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 26, &parent);

  way_keys_t keys = read_way_keys(obj, {100, 100, 999});
  int32_t max_weight = obj.get_int("max_weight", 999);
  waytype_t waytype = keys.waytype;
  uint8_t system_type = static_cast<uint8_t>(obj.get_int("system_type", 0));
  uint8_t draw_as_ding = obj.get_int("draw_as_ding", 0) == 1 ? 1 : 0;

  // Monorails and trams are tracks told apart by their system type.
  if (waytype == TRACK && (system_type == 5 || system_type == 7)) {
    waytype = system_type;
  }

  node.write_uint16(out, 0x8005, 0);
  node.write_uint32(out, keys.cost, 2);
  node.write_uint32(out, keys.maintenance, 6);
  node.write_sint32(out, keys.topspeed, 10);
  node.write_uint32(out, max_weight, 14);
  node.write_uint16(out, keys.intro, 18);
  node.write_uint16(out, keys.retire, 20);
  node.write_uint8(out, waytype, 22);
  node.write_uint8(out, system_type, 23);
  node.write_uint8(out, draw_as_ding, 24);

  if (!*obj.get("image[-][0]")) {
    node.write_uint8(out, 0, 25);
    write_name_and_copyright(out, node, obj);

    if (!*obj.get("image[-]")) {
      program_log().fatal("way_writer_t::write_obj", "image with label %s missing", "image[-]");
    }
    // Even without seasons, the long form is recognised by a key with the season index 0.
    for (const char* prefix : {"", "front"}) {
      bool is_long = *obj.get(strformat("%simage[new2][0]", prefix)) != 0;
      write_layer(out, node, obj, prefix, is_long ? LONG_CONNECTION_COUNT : SHORT_CONNECTION_COUNT, NO_SEASON);
      if (!*prefix) write_cursor_and_icon(out, node, obj);
    }
  } else {
    // A second set is all there is; image[-][2] is not looked for.
    int seasons = *obj.get("image[-][1]") ? 1 : 0;
    node.write_uint8(out, seasons, 25);
    write_name_and_copyright(out, node, obj);

    // One test without a layer prefix decides the length of both layers.
    bool is_long = *obj.get("image[new2][0]") != 0;
    int connection_count = is_long ? LONG_CONNECTION_COUNT : SHORT_CONNECTION_COUNT;
    for (const char* prefix : {"", "front"}) {
      for (int season = 0; season <= seasons; season++) {
        write_layer(out, node, obj, prefix, connection_count, season);
        if (!*prefix && season == 0) write_cursor_and_icon(out, node, obj);
      }
    }
  }

  node.finish(out);
}
