/*
 * Turns a way object definition into a WYOB node. The keys are read first, then the numbers go to
 * the offsets of LAYOUT, and names, images and cursor follow as child nodes. The image lists carry
 * no label of their layer or kind, so the order of the write calls is what tells them apart.
 */
#include "writers/way_obj_writer.h"

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "images/imagelist_writer.h"
#include "nodes/node_layout.h"
#include "writers/skin_writer.h"
#include "writers/way_images.h"
#include "writers/writer_helpers.h"

way_obj_writer_t way_obj_writer_t::instance;

namespace {

// WYOB data. Children: TEXT name, TEXT copyright, IMG1 front and back
// connection images (16 each), front and back slopes, front and back
// diagonals, CURS. Unlike ways, the front layer comes first and there are no
// seasons or long lists.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t COST = u32_field(2, "cost");
constexpr node_field_t MAINTENANCE = u32_field(6, "maintenance");
constexpr node_field_t TOPSPEED = s32_field(10, "topspeed");
constexpr node_field_t INTRO = u16_field(14, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(16, "retire date", field_format_t::month_count);
constexpr node_field_t WAYTYPE = u8_field(18, "waytype", field_format_t::waytype);
constexpr node_field_t OWN_WAYTYPE = u8_field(19, "own_waytype", field_format_t::waytype);
// The offsets leave no gaps: topspeed fills 10 to 13 and intro starts at 14. A field inserted in
// the middle moves the ones after it.
const node_layout_t LAYOUT(0x8001, {&VERSION, &COST, &MAINTENANCE, &TOPSPEED, &INTRO, &RETIRE, &WAYTYPE,
                           &OWN_WAYTYPE});

} // namespace

const node_layout_t* way_obj_writer_t::get_layout() const { return &LAYOUT; }

void way_obj_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);

  // Defaults in the order of way_key_defaults_t: cost 100, maintenance 100, top speed 999.
  way_keys_t keys = read_way_keys(obj, {100, 100, 999});
  // Looked up like the main way type, so a missing or unknown own_waytype is fatal too.
  waytype_t own_waytype = get_waytype(obj.get("own_waytype"));

  LAYOUT.write_version(out, node);
  write_field(out, node, COST, keys.cost);
  write_field(out, node, MAINTENANCE, keys.maintenance);
  write_field(out, node, TOPSPEED, keys.topspeed);
  write_field(out, node, INTRO, keys.intro);
  write_field(out, node, RETIRE, keys.retire);
  write_field(out, node, WAYTYPE, keys.waytype);
  write_field(out, node, OWN_WAYTYPE, own_waytype);

  write_name_and_copyright(out, node, obj);

  // Keys read "frontimage[ns]" or "backimage[ns]". An absent one still takes its place in the
  // list, and no image is required here.
  way_image_lists_t front = collect_way_images(obj, "front", SHORT_CONNECTION_COUNT, NO_SEASON);
  way_image_lists_t back = collect_way_images(obj, "back", SHORT_CONNECTION_COUNT, NO_SEASON);
  // Each kind is written as a front and back pair; the connection lists have 16 entries, the
  // others four.
  imagelist_writer_t::instance.write_image_list(out, node, front.connections);
  imagelist_writer_t::instance.write_image_list(out, node, back.connections);
  imagelist_writer_t::instance.write_image_list(out, node, front.slopes);
  imagelist_writer_t::instance.write_image_list(out, node, back.slopes);
  imagelist_writer_t::instance.write_image_list(out, node, front.diagonals);
  imagelist_writer_t::instance.write_image_list(out, node, back.diagonals);

  write_cursor_and_icon(out, node, obj);
  node.finish(out);
}
