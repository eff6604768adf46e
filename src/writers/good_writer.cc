/*
 * Turns a good's definition into one GOOD node, with its texts as children and its numbers in a
 * small data block. One layout table gives each number its place, and write_obj takes both the
 * node size and the field positions from it.
 */
#include "writers/good_writer.h"

#include "definitions/datobj.h"
#include "nodes/node_layout.h"
#include "nodes/text_writer.h"

good_writer_t good_writer_t::instance;

namespace {

// GOOD data. Children: TEXT name, TEXT copyright, TEXT metric.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t VALUE = u16_field(2, "value");
constexpr node_field_t CATG = u8_field(4, "catg");
// Sits at odd offset 5, right behind the one-byte catg: the block has no padding, so an ordinary
// aligned struct would not match it.
constexpr node_field_t SPEED_BONUS = u16_field(5, "speed_bonus");
constexpr node_field_t WEIGHT_PER_UNIT = u16_field(7, "weight_per_unit");
constexpr node_field_t MAPCOLOR = u8_field(9, "mapcolor");
const node_layout_t LAYOUT(0x8003, {&VERSION, &VALUE, &CATG, &SPEED_BONUS, &WEIGHT_PER_UNIT, &MAPCOLOR});

} // namespace

const node_layout_t* good_writer_t::get_layout() const { return &LAYOUT; }

void good_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);
  write_name_and_copyright(out, node, obj);
  text_writer_t::instance.write_text(out, node, obj.get("metric"));

  LAYOUT.write_version(out, node);
  write_field(out, node, VALUE, obj.get_int("value", 0));
  write_field(out, node, CATG, obj.get_int("catg", 0));
  write_field(out, node, SPEED_BONUS, obj.get_int("speed_bonus", 0));
  write_field(out, node, WEIGHT_PER_UNIT, obj.get_int("weight_per_unit", 100));
  write_field(out, node, MAPCOLOR, obj.get_int("mapcolor", 255));
  node.finish(out);
}
