#include "writers/citycar_writer.h"

#include "definitions/datobj.h"
#include "nodes/node_layout.h"
#include "utils/strformat.h"
#include "writers/writer_helpers.h"

citycar_writer_t citycar_writer_t::instance;

namespace {

// CCAR data. Children: TEXT name, TEXT copyright, IMG1 of the eight direction images.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t WEIGHT = u16_field(2, "distributionweight");
// The speed as written: stored times 16 in 16 bits.
std::string written_speed(int64_t stored, const uint8_t*, size_t) {
  // A stored value that is no multiple of 16 matches no whole speed and gives an empty string:
  // 1280 gives "80", 1285 gives nothing.
  return stored % 16 == 0 ? strformat("%lld", static_cast<long long>(stored / 16)) : std::string();
}
constexpr node_field_t SPEED = as_written(u16_field(4, "speed * 16"), "speed", written_speed);
constexpr node_field_t INTRO = u16_field(6, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(8, "retire date", field_format_t::month_count);
const node_layout_t LAYOUT(0x8002, {&VERSION, &WEIGHT, &SPEED, &INTRO, &RETIRE});

} // namespace

const node_layout_t* citycar_writer_t::get_layout() const { return &LAYOUT; }

void citycar_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);

  int32_t weight = obj.get_int("distributionweight", 1);
  uint16_t intro = intro_date(obj);
  uint16_t retire = retire_date(obj);
  // Widened to 64 bits before the multiplication, so a huge speed cannot overflow an int. The
  // default 80 becomes 1280.
  int64_t speed = int64_t{obj.get_int("speed", 80)} * 16;
  LAYOUT.write_version(out, node);
  write_field(out, node, WEIGHT, weight);
  write_field(out, node, SPEED, speed);
  write_field(out, node, INTRO, intro);
  write_field(out, node, RETIRE, retire);

  write_name_and_copyright(out, node, obj);
  write_direction_images(out, node, obj);
  node.finish(out);
}
