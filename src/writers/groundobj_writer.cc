#include "utils/message_sink.h"
#include "writers/groundobj_writer.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "images/imagelist2d_writer.h"
#include "nodes/node_layout.h"
#include "utils/log.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/writer_helpers.h"

groundobj_writer_t groundobj_writer_t::instance;

namespace {

// One row per direction, each with the images of seasons 0 to seasons - 1.
void collect_moving(const datobj_t& obj, uint8_t seasons, slist_tpl<slist_tpl<std::string>>& rows) {
  // The number of rows is fixed by the direction table, so a gap can't mean the end of the list:
  // with 2 seasons, 16 images across the eight directions must be there.
  for (const char* direction : DIRECTION_NAMES) {
    slist_tpl<std::string>& row = rows.append();
    for (int season = 0; season < seasons; season++) {
      std::string key = strformat("image[%s][%d]", direction, season);
      const char* value = obj.get(key);
      if (!*value) {
        message_printf("Missing images in moving groundobj (expected %s)!\n", key.c_str());
        program_log().fatal("groundobj_writer_t", "Season image for season %i missing (%s)!", season, key.c_str());
      }
      row.append(value);
    }
  }
}

// One row per image set up to the first set without a season 0 image; that
// set's row stays in the list, empty, and closes it.
void collect_still(const datobj_t& obj, uint8_t seasons, slist_tpl<slist_tpl<std::string>>& rows) {
  // The set count isn't given in the definition; it is found by probing. With 2 seasons and images
  // for set 0 only, image[1][0] comes back empty, so rows ends up holding one row of two images
  // and one empty row.
  for (int set = 0;; set++) {
    slist_tpl<std::string>& row = rows.append();
    for (int season = 0; season < seasons; season++) {
      const char* value = obj.get(strformat("image[%d][%d]", set, season));
      if (!*value) {
        // Only season 0 may close the list. Once a set has begun, each later season must be
        // present, because all sets share the one season count stored in the node.
        if (season == 0) return;
        program_log().fatal("groundobj_writer_t", "Season image for season %i missing!", season);
      }
      row.append(value);
    }
  }
}

// GOBJ data. Children: TEXT name, TEXT copyright, IMG2 (image sets, or eight
// directions when the object moves).
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t CLIMATES = u16_field(2, "climates", field_format_t::climates);
constexpr node_field_t WEIGHT = u16_field(4, "distributionweight");
constexpr node_field_t SEASONS = u8_field(6, "seasons");
constexpr node_field_t TREES_ON_TOP = u8_field(7, "trees_on_top");
using groundobj_node::SPEED;
constexpr node_field_t WAYTYPE = u16_field(10, "waytype", field_format_t::waytype);
constexpr node_field_t COST = s32_field(12, "cost");
const node_layout_t LAYOUT(0x8001, {&VERSION, &CLIMATES, &WEIGHT, &SEASONS, &TREES_ON_TOP, &SPEED, &WAYTYPE, &COST});

} // namespace

const node_layout_t* groundobj_writer_t::get_layout() const { return &LAYOUT; }

void groundobj_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);
  write_name_and_copyright(out, node, obj);

  uint16_t climates = read_climates(obj, "WARNING: without climates!\n");
  // The cut to 8 bits comes before any use, so the row length and the stored field agree; 257
  // counts as 1 season.
  uint8_t seasons = static_cast<uint8_t>(obj.get_int("seasons", 1));
  int32_t weight = obj.get_int("distributionweight", 3);
  int32_t cost = obj.get_int("cost", 0);
  uint16_t speed = static_cast<uint16_t>(obj.get_int("speed", 0));
  uint8_t trees_on_top = obj.get_int("trees_on_top", 1) != 0 ? 1 : 0;
  const char* waytype_name = obj.get("waytype");
  // Without a waytype key the stored way type is 0, and no name lookup is made.
  waytype_t waytype = *waytype_name ? get_waytype(waytype_name) : 0;

  slist_tpl<slist_tpl<std::string>> rows;
  if (speed != 0) {
    collect_moving(obj, seasons, rows);
  } else {
    // Without a season no key would ever be looked up, so the set scan would
    // never end.
    if (seasons == 0) {
      std::string problem = strformat(
          "%s gives 0 seasons (only its low 8 bits count); a still ground object needs at least one",
          obj.get("seasons"));
      refuse_beyond_format(obj, "seasons", problem.c_str());
    }
    collect_still(obj, seasons, rows);
  }
  imagelist2d_writer_t::instance.write_image_list_2d(out, node, rows);

  LAYOUT.write_version(out, node);
  write_field(out, node, CLIMATES, climates);
  write_field(out, node, WEIGHT, weight);
  write_field(out, node, SEASONS, seasons);
  write_field(out, node, TREES_ON_TOP, trees_on_top);
  write_field(out, node, SPEED, speed);
  write_field(out, node, WAYTYPE, waytype);
  write_field(out, node, COST, cost);
  node.finish(out);
}
