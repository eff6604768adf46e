/*
 * Turns a way definition into a WAY node: numbers at fixed offsets, then names and images as child
 * nodes. The key image[-][0] chooses between two paths. Without it, one set without seasons is
 * written and each layer decides its own list length; with it, one or two season sets are written
 * and both layers share one length. On both paths the back layer precedes the front layer and the
 * cursor follows the first three lists. The lists carry no label, so their order is their only
 * identity.
 */
#include "writers/way_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "nodes/node_layout.h"
#include "utils/log.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/way_images.h"
#include "writers/writer_helpers.h"

way_writer_t way_writer_t::instance;

namespace {

constexpr waytype_t TRACK = 2;

// Writes three lists for one layer and season. An empty prefix means the back layer, whose keys
// start directly with "image".
void write_layer(pak_output_t& out, obj_node_t& node, const datobj_t& obj, const char* prefix,
                 int connection_count, int season) {
  way_image_lists_t lists = collect_way_images(obj, prefix, connection_count, season);
  imagelist_writer_t::instance.write_image_list(out, node, lists.connections);
  imagelist_writer_t::instance.write_image_list(out, node, lists.slopes);
  imagelist_writer_t::instance.write_image_list(out, node, lists.diagonals);
}

// WAY data. Children: TEXT name, TEXT copyright, the back layer's lists per
// season with the CURS node after season 0's three, then the front layer's
// lists per season.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t COST = u32_field(2, "cost");
constexpr node_field_t MAINTENANCE = u32_field(6, "maintenance");
constexpr node_field_t TOPSPEED = s32_field(10, "topspeed");
constexpr node_field_t MAX_WEIGHT = u32_field(14, "max_weight");
constexpr node_field_t INTRO = u16_field(18, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(20, "retire date", field_format_t::month_count);
constexpr node_field_t WAYTYPE = u8_field(22, "waytype", field_format_t::waytype);
constexpr node_field_t SYSTEM_TYPE = u8_field(23, "system_type");
constexpr node_field_t DRAW_AS_DING = u8_field(24, "draw_as_ding");
constexpr node_field_t SEASONS = u8_field(25, "extra season sets (0 or 1)");
const node_layout_t LAYOUT(0x8005, {&VERSION, &COST, &MAINTENANCE, &TOPSPEED, &MAX_WEIGHT, &INTRO, &RETIRE, &WAYTYPE,
                           &SYSTEM_TYPE, &DRAW_AS_DING, &SEASONS});

} // namespace

const node_layout_t* way_writer_t::get_layout() const { return &LAYOUT; }

void way_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);

  way_keys_t keys = read_way_keys(obj, {100, 100, 999});
  int32_t max_weight = obj.get_int("max_weight", 999);
  waytype_t waytype = keys.waytype;
  uint8_t system_type = static_cast<uint8_t>(obj.get_int("system_type", 0));
  // Any value other than 1 is stored as 0.
  uint8_t draw_as_ding = obj.get_int("draw_as_ding", 0) == 1 ? 1 : 0;

  // Monorails and trams are tracks told apart by their system type.
  if (waytype == TRACK && (system_type == 5 || system_type == 7)) {
    // With waytype 2 and system_type 7, the node stores way type 7, and SYSTEM_TYPE keeps the 7 as
    // well. A way type other than TRACK is not changed by its system type.
    waytype = system_type;
  }

  LAYOUT.write_version(out, node);
  write_field(out, node, COST, keys.cost);
  write_field(out, node, MAINTENANCE, keys.maintenance);
  write_field(out, node, TOPSPEED, keys.topspeed);
  write_field(out, node, MAX_WEIGHT, max_weight);
  write_field(out, node, INTRO, keys.intro);
  write_field(out, node, RETIRE, keys.retire);
  write_field(out, node, WAYTYPE, waytype);
  write_field(out, node, SYSTEM_TYPE, system_type);
  write_field(out, node, DRAW_AS_DING, draw_as_ding);

  // Tests the first character of the value, so a key that is present but empty counts as absent.
  if (!*obj.get("image[-][0]")) {
    write_field(out, node, SEASONS, 0);
    write_name_and_copyright(out, node, obj);

    if (!*obj.get("image[-]")) {
      program_log().fatal("way_writer_t::write_obj", "image with label %s missing", "image[-]");
    }
    // Even without seasons, the long form is recognised by a key with the season index 0.
    for (const char* prefix : {"", "front"}) {
      // Asked once per layer, so a long back layer with 26 connections can stand beside a short
      // front layer with 16.
      bool is_long = *obj.get(strformat("%simage[new2][0]", prefix)) != 0;
      write_layer(out, node, obj, prefix, is_long ? LONG_CONNECTION_COUNT : SHORT_CONNECTION_COUNT, NO_SEASON);
      // The cursor belongs between the back and front lists, hence the test for the empty prefix.
      if (!*prefix) write_cursor_and_icon(out, node, obj);
    }
  } else {
    // A second set is all there is; image[-][2] is not looked for.
    int seasons = *obj.get("image[-][1]") ? 1 : 0;
    write_field(out, node, SEASONS, seasons);
    write_name_and_copyright(out, node, obj);

    // One test without a layer prefix decides the length of both layers.
    bool is_long = *obj.get("image[new2][0]") != 0;
    int connection_count = is_long ? LONG_CONNECTION_COUNT : SHORT_CONNECTION_COUNT;
    for (const char* prefix : {"", "front"}) {
      // The bound is inclusive: seasons is the number of extra sets, so 1 runs seasons 0 and 1.
      // The resulting order is back 0, cursor, back 1, front 0, front 1.
      for (int season = 0; season <= seasons; season++) {
        write_layer(out, node, obj, prefix, connection_count, season);
        if (!*prefix && season == 0) write_cursor_and_icon(out, node, obj);
      }
    }
  }

  node.finish(out);
}
