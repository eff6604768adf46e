#include "writers/bridge_writer.h"

#include <cstdio>
#include <cstring>

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/writer_helpers.h"

bridge_writer_t bridge_writer_t::instance;

namespace {

struct bridge_piece_t {
  const char* group;
  const char* direction;
};

// The ten pieces of a layer, in list order.
const bridge_piece_t PIECES[] = {
    {"image", "ns"}, {"image", "ew"}, {"start", "n"}, {"start", "s"}, {"start", "e"},
    {"start", "w"},  {"ramp", "n"},   {"ramp", "s"},  {"ramp", "e"},  {"ramp", "w"},
};

const char* const PILLAR_DIRECTIONS[] = {"s", "w"};

// How many extra season sets follow season 0: 0, 1 or 2.
constexpr int MAX_EXTRA_SEASONS = 2;

std::string piece_key(const char* layer, const char* group, const char* direction, int season) {
  return season < 0 ? strformat("%s%s[%s]", layer, group, direction)
                    : strformat("%s%s[%s][%d]", layer, group, direction, season);
}

// Back list: all ten pieces, present or not, then both pillars when there are
// any. Front list: only the pieces given with at least 3 characters; each one
// left out is reported. `season` is -1 in the form without seasons.
void write_season(pak_output_t& out, obj_node_t& node, const datobj_t& obj, bool pillars, int season) {
  slist_tpl<std::string> back;
  for (const bridge_piece_t& piece : PIECES) {
    back.append(obj.get(piece_key("back", piece.group, piece.direction, season)));
  }
  if (pillars) {
    for (const char* direction : PILLAR_DIRECTIONS) {
      back.append(obj.get(piece_key("back", "pillar", direction, season)));
    }
  }

  slist_tpl<std::string> front;
  for (const bridge_piece_t& piece : PIECES) {
    std::string key = piece_key("front", piece.group, piece.direction, season);
    const char* value = obj.get(key);
    if (strlen(value) >= 3) {
      front.append(value);
    } else {
      printf("WARNING: not %s specified (but might be still working)\n", key.c_str());
    }
  }

  imagelist_writer_t::instance.write_image_list(out, node, back);
  imagelist_writer_t::instance.write_image_list(out, node, front);
}

} // namespace

// BRDG data, 22 bytes:
//   0 u16 version 0x8008   2 u16 topspeed         4 u32 cost            8 u32 maintenance
//  12 u8 waytype          13 u8 pillar_distance  14 u8 max_length      15 u16 intro date
//  17 u16 retire date     19 u8 pillar_asymmetric 20 u8 max_height     21 u8 extra season sets
// Children: TEXT name, TEXT copyright, then per season IMG1 back and IMG1
// front, with the CURS node after season 0's pair.
void bridge_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 22, &parent);

  way_keys_t keys = read_way_keys(obj, {0, 1000, 999});
  uint8_t pillar_distance = static_cast<uint8_t>(obj.get_int("pillar_distance", 0));
  uint8_t pillar_asymmetric = static_cast<uint8_t>(obj.get_int("pillar_asymmetric", 0));
  // The misspelt key of older definitions is still read; the correct one wins.
  uint8_t max_lenght = static_cast<uint8_t>(obj.get_int("max_lenght", 0));
  uint8_t max_length = static_cast<uint8_t>(obj.get_int("max_length", max_lenght));
  uint8_t max_height = static_cast<uint8_t>(obj.get_int("max_height", 0));

  node.write_uint16(out, 0x8008, 0);
  node.write_uint16(out, keys.topspeed, 2);
  node.write_uint32(out, keys.cost, 4);
  node.write_uint32(out, keys.maintenance, 8);
  node.write_uint8(out, keys.waytype, 12);
  node.write_uint8(out, pillar_distance, 13);
  node.write_uint8(out, max_length, 14);
  node.write_uint16(out, keys.intro, 15);
  node.write_uint16(out, keys.retire, 17);
  node.write_uint8(out, pillar_asymmetric, 19);
  node.write_uint8(out, max_height, 20);

  bool pillars = pillar_distance != 0;
  if (!*obj.get("backimage[ns][0]")) {
    node.write_uint8(out, 0, 21);
    write_name_and_copyright(out, node, obj);
    write_season(out, node, obj, pillars, -1);
    write_cursor_and_icon(out, node, obj);
  } else {
    // Extra seasons count up to the first one whose backimage[ns] is missing.
    int seasons = 0;
    while (seasons < MAX_EXTRA_SEASONS && *obj.get(strformat("backimage[ns][%d]", seasons + 1))) {
      seasons++;
    }
    node.write_uint8(out, seasons, 21);
    write_name_and_copyright(out, node, obj);
    for (int season = 0; season <= seasons; season++) {
      write_season(out, node, obj, pillars, season);
      if (season == 0) write_cursor_and_icon(out, node, obj);
    }
  }

  node.finish(out);
}
