/*
 * Compiles a bridge definition into a pak node: data fields at fixed offsets, then child nodes for
 * the texts, the image lists of each season and the cursor. write_obj reads the keys, writes the
 * fields and chooses between the form with seasons and the one without. write_season then collects
 * one season's image keys into a back and a front list. Both lists walk BRIDGE_PIECES, so the
 * order of that table is the order of the images written.
 */
#include "utils/message_sink.h"
#include "writers/bridge_writer.h"

#include <cstdio>
#include <cstring>

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "nodes/node_layout.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/writer_helpers.h"

bridge_writer_t bridge_writer_t::instance;

namespace {

} // namespace

// The order fixes each image's place in the back list: image[ns] is entry 0 and ramp[w] entry 9.
// Reordering the table would change which piece an index in a written pak file stands for.
const bridge_piece_t BRIDGE_PIECES[10] = {
    {"image", "ns"}, {"image", "ew"}, {"start", "n"}, {"start", "s"}, {"start", "e"},
    {"start", "w"},  {"ramp", "n"},   {"ramp", "s"},  {"ramp", "e"},  {"ramp", "w"},
};

// Pillars follow the ten pieces, so in a back list s is entry 10 and w entry 11.
const char* const BRIDGE_PILLAR_DIRECTIONS[2] = {"s", "w"};

namespace {

// How many extra season sets follow season 0: 0, 1 or 2.
constexpr int MAX_EXTRA_SEASONS = 2;

// A negative season leaves out the last index: layer back, group start and direction n give
// backstart[n] for season -1, but backstart[n][1] for season 1.
std::string piece_key(const char* layer, const char* group, const char* direction, int season) {
  return season < 0 ? strformat("%s%s[%s]", layer, group, direction)
                    : strformat("%s%s[%s][%d]", layer, group, direction, season);
}

// Back list: all ten pieces, present or not, then both pillars when there are
// any. Front list: only the pieces given with at least 3 characters; each one
// left out is reported. `season` is -1 in the form without seasons.
void write_season(pak_output_t& out, obj_node_t& node, const datobj_t& obj, bool pillars, int season) {
  slist_tpl<std::string> back;
  for (const bridge_piece_t& piece : BRIDGE_PIECES) {
    // A piece that is not given still adds an entry, so that the later pieces and the pillars keep
    // their index.
    back.append(obj.get(piece_key("back", piece.group, piece.direction, season)));
  }
  if (pillars) {
    for (const char* direction : BRIDGE_PILLAR_DIRECTIONS) {
      back.append(obj.get(piece_key("back", "pillar", direction, season)));
    }
  }

  slist_tpl<std::string> front;
  for (const bridge_piece_t& piece : BRIDGE_PIECES) {
    std::string key = piece_key("front", piece.group, piece.direction, season);
    const char* value = obj.get(key);
    // A piece left out adds no entry, so the later ones move up: without frontimage[ns],
    // frontimage[ew] becomes entry 0 of the front list.
    if (strlen(value) >= 3) {
      front.append(value);
    } else {
      message_printf("WARNING: not %s specified (but might be still working)\n", key.c_str());
    }
  }

  imagelist_writer_t::instance.write_image_list(out, node, back);
  imagelist_writer_t::instance.write_image_list(out, node, front);
}

// BRDG data. Children: TEXT name, TEXT copyright, then per season IMG1 back
// and IMG1 front, with the CURS node after season 0's pair.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t TOPSPEED = u16_field(2, "topspeed");
constexpr node_field_t COST = u32_field(4, "cost");
constexpr node_field_t MAINTENANCE = u32_field(8, "maintenance");
constexpr node_field_t WAYTYPE = u8_field(12, "waytype", field_format_t::waytype);
constexpr node_field_t PILLAR_DISTANCE = u8_field(13, "pillar_distance");
constexpr node_field_t MAX_LENGTH = u8_field(14, "max_length");
// Offsets follow each other without padding, so two-byte fields may start at odd ones: this field
// covers bytes 15 and 16, and the retire date starts at 17. The last field, one byte at 21, brings
// the data to 22 bytes.
constexpr node_field_t INTRO = u16_field(15, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(17, "retire date", field_format_t::month_count);
constexpr node_field_t PILLAR_ASYMMETRIC = u8_field(19, "pillar_asymmetric");
constexpr node_field_t MAX_HEIGHT = u8_field(20, "max_height");
constexpr node_field_t SEASONS = u8_field(21, "extra season sets");
const node_layout_t LAYOUT(0x8008, {&VERSION, &TOPSPEED, &COST, &MAINTENANCE, &WAYTYPE, &PILLAR_DISTANCE, &MAX_LENGTH,
                           &INTRO, &RETIRE, &PILLAR_ASYMMETRIC, &MAX_HEIGHT, &SEASONS});

} // namespace

const node_layout_t* bridge_writer_t::get_layout() const { return &LAYOUT; }

void bridge_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);

  way_keys_t keys = read_way_keys(obj, {0, 1000, 999});
  uint8_t pillar_distance = static_cast<uint8_t>(obj.get_int("pillar_distance", 0));
  uint8_t pillar_asymmetric = static_cast<uint8_t>(obj.get_int("pillar_asymmetric", 0));
  // The misspelt key of older definitions is still read; the correct one wins.
  uint8_t max_lenght = static_cast<uint8_t>(obj.get_int("max_lenght", 0));
  uint8_t max_length = static_cast<uint8_t>(obj.get_int("max_length", max_lenght));
  uint8_t max_height = static_cast<uint8_t>(obj.get_int("max_height", 0));

  LAYOUT.write_version(out, node);
  write_field(out, node, TOPSPEED, keys.topspeed);
  write_field(out, node, COST, keys.cost);
  write_field(out, node, MAINTENANCE, keys.maintenance);
  write_field(out, node, WAYTYPE, keys.waytype);
  write_field(out, node, PILLAR_DISTANCE, pillar_distance);
  write_field(out, node, MAX_LENGTH, max_length);
  write_field(out, node, INTRO, keys.intro);
  write_field(out, node, RETIRE, keys.retire);
  write_field(out, node, PILLAR_ASYMMETRIC, pillar_asymmetric);
  write_field(out, node, MAX_HEIGHT, max_height);

  // A distance of 0 means no pillars: the pillar keys are then not read in any season, and the
  // back lists end after the ten pieces.
  bool pillars = pillar_distance != 0;
  // An empty backimage[ns][0] alone selects the form without seasons, whose image keys carry no
  // season index.
  if (!*obj.get("backimage[ns][0]")) {
    write_field(out, node, SEASONS, 0);
    write_name_and_copyright(out, node, obj);
    write_season(out, node, obj, pillars, -1);
    write_cursor_and_icon(out, node, obj);
  } else {
    // Extra seasons count up to the first one whose backimage[ns] is missing.
    int seasons = 0;
    // With backimage[ns][1] given and [2] missing, seasons ends at 1 and the loop below writes
    // seasons 0 and 1. If [1] is missing, [2] is not looked at.
    while (seasons < MAX_EXTRA_SEASONS && *obj.get(strformat("backimage[ns][%d]", seasons + 1))) {
      seasons++;
    }
    write_field(out, node, SEASONS, seasons);
    write_name_and_copyright(out, node, obj);
    for (int season = 0; season <= seasons; season++) {
      write_season(out, node, obj, pillars, season);
      // The cursor is written once, after the first pair of lists, so that it has the same place
      // among the children as in the form without seasons; further seasons only add pairs behind
      // it.
      if (season == 0) write_cursor_and_icon(out, node, obj);
    }
  }

  node.finish(out);
}
