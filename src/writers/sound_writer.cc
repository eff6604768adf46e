/*
 * Writes a sound definition as one node whose data has a fixed head and a tail as long as the
 * sound name. The name is measured first, because the node is created with its full size.
 */
#include "writers/sound_writer.h"

#include <cstring>

#include "definitions/datobj.h"
#include "nodes/node_layout.h"

sound_writer_t sound_writer_t::instance;

namespace {

// SOUN data: the fields below, then the n bytes of sound_name and a zero byte.
// Children: TEXT name, TEXT copyright.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t SOUND_NR = s16_field(2, "sound_nr");
constexpr node_field_t NAME_LENGTH = u16_field(4, "length of sound_name");
const node_layout_t LAYOUT(0x8002, {&VERSION, &SOUND_NR, &NAME_LENGTH});

} // namespace

const node_layout_t* sound_writer_t::get_layout() const { return &LAYOUT; }

void sound_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  const char* name = obj.get("sound_name");
  uint16_t n = static_cast<uint16_t>(strlen(name));
  const int tail = static_cast<int>(LAYOUT.size());
  // A name of 5 bytes gives 6 + 5 + 1 = 12: the name at offsets 6 to 10, the zero byte at 11.
  obj_node_t node(this, LAYOUT.size() + n + 1u, &parent);
  write_name_and_copyright(out, node, obj);
  LAYOUT.write_version(out, node);
  // Without a sound_nr key the stored number is -1.
  write_field(out, node, SOUND_NR, obj.get_int("sound_nr", -1));
  write_field(out, node, NAME_LENGTH, n);
  if (n > 0) node.write_data_at(out, name, tail, n);
  node.write_uint8(out, 0, tail + n);
  node.finish(out);
}
