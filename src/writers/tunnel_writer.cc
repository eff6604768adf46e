#include "writers/tunnel_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "nodes/xref_writer.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/writer_helpers.h"

tunnel_writer_t tunnel_writer_t::instance;

namespace {

const char* const PORTAL_DIRECTIONS[] = {"n", "s", "e", "w"};
// The plain portal alone, or all four of a broad portal: plain, left, right, middle.
const char* const PORTAL_VARIANTS[] = {"", "l", "r", "m"};

// One layer's list of a season: four directions per portal variant, variant
// by variant. Season 0 also takes the keys without a season index.
slist_tpl<std::string> portal_list(const datobj_t& obj, const char* layer, int variants, int season) {
  slist_tpl<std::string> list;
  for (int v = 0; v < variants; v++) {
    for (const char* direction : PORTAL_DIRECTIONS) {
      const char* value = obj.get(strformat("%simage[%s%s][%d]", layer, direction, PORTAL_VARIANTS[v], season));
      if (season == 0 && !*value) value = obj.get(strformat("%simage[%s%s]", layer, direction, PORTAL_VARIANTS[v]));
      list.append(value);
    }
  }
  return list;
}

} // namespace

// TUNL data, 22 bytes:
//   0 u16 version 0x8004   2 s32 topspeed        6 u32 cost        10 u32 maintenance
//  14 u8 waytype          15 u16 intro date     17 u16 retire date 19 s8 extra season sets (0, 1)
//  20 s8 way reference    21 s8 broad portals
// Children: TEXT name, TEXT copyright, per season IMG1 back and IMG1 front
// (4 or 16 images each) with the CURS node after season 0's pair, then the
// XREF to the way when `way` is given.
void tunnel_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 22, &parent);

  way_keys_t keys = read_way_keys(obj, {0, 1000, 999});

  node.write_uint16(out, 0x8004, 0);
  node.write_sint32(out, keys.topspeed, 2);
  node.write_uint32(out, keys.cost, 6);
  node.write_uint32(out, keys.maintenance, 10);
  node.write_uint8(out, keys.waytype, 14);
  node.write_uint16(out, keys.intro, 15);
  node.write_uint16(out, keys.retire, 17);

  // Only a second season is looked for, and only through the front n portal.
  int seasons = *obj.get("frontimage[n][1]") ? 1 : 0;
  node.write_sint8(out, seasons, 19);

  // The front nl portal alone decides whether a tunnel has broad portals.
  bool broad = *obj.get("frontimage[nl][0]") || *obj.get("frontimage[nl]");
  int variants = broad ? 4 : 1;
  node.write_sint8(out, broad ? 1 : 0, 21);

  write_name_and_copyright(out, node, obj);
  for (int season = 0; season <= seasons; season++) {
    slist_tpl<std::string> front = portal_list(obj, "front", variants, season);
    slist_tpl<std::string> back = portal_list(obj, "back", variants, season);
    imagelist_writer_t::instance.write_image_list(out, node, back);
    imagelist_writer_t::instance.write_image_list(out, node, front);
    if (season == 0) write_cursor_and_icon(out, node, obj);
  }

  const char* way = obj.get("way");
  if (*way) xref_writer_t::instance.write_xref(out, node, node_type::WAY, way, true);
  node.write_sint8(out, *way ? 1 : 0, 20);

  node.finish(out);
}
