#include "writers/tunnel_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "nodes/node_layout.h"
#include "nodes/xref_writer.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/writer_helpers.h"

tunnel_writer_t tunnel_writer_t::instance;

const char* const TUNNEL_PORTAL_DIRECTIONS[4] = {"n", "s", "e", "w"};
const char* const TUNNEL_PORTAL_VARIANTS[4] = {"", "l", "r", "m"};

namespace {

// One layer's list of a season: four directions per portal variant, variant
// by variant. Season 0 also takes the keys without a season index.
slist_tpl<std::string> portal_list(const datobj_t& obj, const char* layer, int variants, int season) {
  slist_tpl<std::string> list;
  for (int v = 0; v < variants; v++) {
    for (const char* direction : TUNNEL_PORTAL_DIRECTIONS) {
      const char* value = obj.get(strformat("%simage[%s%s][%d]", layer, direction, TUNNEL_PORTAL_VARIANTS[v], season));
      if (season == 0 && !*value) value = obj.get(strformat("%simage[%s%s]", layer, direction, TUNNEL_PORTAL_VARIANTS[v]));
      list.append(value);
    }
  }
  return list;
}

// TUNL data. Children: TEXT name, TEXT copyright, per season IMG1 back and
// IMG1 front (4 or 16 images each) with the CURS node after season 0's pair,
// then the XREF to the way when `way` is given.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t TOPSPEED = s32_field(2, "topspeed");
constexpr node_field_t COST = u32_field(6, "cost");
constexpr node_field_t MAINTENANCE = u32_field(10, "maintenance");
constexpr node_field_t WAYTYPE = u8_field(14, "waytype", field_format_t::waytype);
constexpr node_field_t INTRO = u16_field(15, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(17, "retire date", field_format_t::month_count);
constexpr node_field_t SEASONS = s8_field(19, "extra season sets (0, 1)");
constexpr node_field_t WAY_REFERENCE = s8_field(20, "way reference");
constexpr node_field_t BROAD_PORTALS = s8_field(21, "broad portals");
const node_layout_t LAYOUT(0x8004, {&VERSION, &TOPSPEED, &COST, &MAINTENANCE, &WAYTYPE, &INTRO, &RETIRE, &SEASONS,
                           &WAY_REFERENCE, &BROAD_PORTALS});

} // namespace

const node_layout_t* tunnel_writer_t::get_layout() const { return &LAYOUT; }

void tunnel_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);

  way_keys_t keys = read_way_keys(obj, {0, 1000, 999});

  LAYOUT.write_version(out, node);
  write_field(out, node, TOPSPEED, keys.topspeed);
  write_field(out, node, COST, keys.cost);
  write_field(out, node, MAINTENANCE, keys.maintenance);
  write_field(out, node, WAYTYPE, keys.waytype);
  write_field(out, node, INTRO, keys.intro);
  write_field(out, node, RETIRE, keys.retire);

  // Only a second season is looked for, and only through the front n portal.
  int seasons = *obj.get("frontimage[n][1]") ? 1 : 0;
  write_field(out, node, SEASONS, seasons);

  // The front nl portal alone decides whether a tunnel has broad portals.
  bool broad = *obj.get("frontimage[nl][0]") || *obj.get("frontimage[nl]");
  int variants = broad ? 4 : 1;
  write_field(out, node, BROAD_PORTALS, broad ? 1 : 0);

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
  write_field(out, node, WAY_REFERENCE, *way ? 1 : 0);

  node.finish(out);
}
