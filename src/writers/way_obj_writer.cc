#include "writers/way_obj_writer.h"

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "images/imagelist_writer.h"
#include "writers/skin_writer.h"
#include "writers/way_images.h"
#include "writers/writer_helpers.h"

way_obj_writer_t way_obj_writer_t::instance;

// WYOB data, 20 bytes:
//   0 u16 version 0x8001   2 u32 cost          6 u32 maintenance   10 s32 topspeed
//  14 u16 intro date      16 u16 retire date  18 u8 waytype       19 u8 own_waytype
// Children: TEXT name, TEXT copyright, IMG1 front and back connection images
// (16 each), front and back slopes, front and back diagonals, CURS. Unlike
// ways, the front layer comes first and there are no seasons or long lists.
void way_obj_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 20, &parent);

  way_keys_t keys = read_way_keys(obj, {100, 100, 999});
  waytype_t own_waytype = get_waytype(obj.get("own_waytype"));

  node.write_uint16(out, 0x8001, 0);
  node.write_uint32(out, keys.cost, 2);
  node.write_uint32(out, keys.maintenance, 6);
  node.write_sint32(out, keys.topspeed, 10);
  node.write_uint16(out, keys.intro, 14);
  node.write_uint16(out, keys.retire, 16);
  node.write_uint8(out, keys.waytype, 18);
  node.write_uint8(out, own_waytype, 19);

  write_name_and_copyright(out, node, obj);

  way_image_lists_t front = collect_way_images(obj, "front", SHORT_CONNECTION_COUNT, NO_SEASON);
  way_image_lists_t back = collect_way_images(obj, "back", SHORT_CONNECTION_COUNT, NO_SEASON);
  imagelist_writer_t::instance.write_image_list(out, node, front.connections);
  imagelist_writer_t::instance.write_image_list(out, node, back.connections);
  imagelist_writer_t::instance.write_image_list(out, node, front.slopes);
  imagelist_writer_t::instance.write_image_list(out, node, back.slopes);
  imagelist_writer_t::instance.write_image_list(out, node, front.diagonals);
  imagelist_writer_t::instance.write_image_list(out, node, back.diagonals);

  write_cursor_and_icon(out, node, obj);
  node.finish(out);
}
