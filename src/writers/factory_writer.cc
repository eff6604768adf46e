/*
 * Turns one factory definition into a FACT node and the tree of nodes below it. The factory writer
 * reads the plain values, then lets the building, smoke, supplier, product and field writers add
 * their child nodes, and fills in its own data last, when the inputs and outputs have been
 * counted. The building, smoke and field group writers read the same definition themselves, while
 * the supplier, product and field class writers are handed values already looked up. The order of
 * the children matters, since reading a factory's name back relies on the building being the first
 * child.
 */
#include "utils/message_sink.h"
#include "writers/factory_writer.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "nodes/node_layout.h"
#include "nodes/pak_format.h"
#include "nodes/xref_writer.h"
#include "platform/text.h"
#include "utils/run_outcome.h"
#include "utils/strformat.h"
#include "writers/building_writer.h"
#include "writers/refusals.h"

factory_writer_t factory_writer_t::instance;
factory_supplier_writer_t factory_supplier_writer_t::instance;
factory_product_writer_t factory_product_writer_t::instance;
factory_smoke_writer_t factory_smoke_writer_t::instance;
factory_field_group_writer_t factory_field_group_writer_t::instance;
factory_field_class_writer_t factory_field_class_writer_t::instance;

namespace {

// A node holds at most 65535 children: the FACT node its building, its smoke,
// the inputs, the outputs and the fields; the FFIE node its field classes.
constexpr int MAX_CHILDREN = static_cast<int>(pak_format::MAX_CHILDREN);
// The reason given by the input, output and field checks in write_obj, which all guard the same
// limit.
const char NO_ROOM[] = "more goods and fields than the 65535 children of a factory node";

// The arithmetic of the conversions is signed 32-bit with wrap-around, made
// explicit so that huge values cannot overflow into undefined behaviour.
int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

} // namespace

// Adding 500 before the division by 1000 rounds a positive boost to the nearest 256th: 1000 gives
// 256500 / 1000 = 256, and 300 gives 77300 / 1000 = 77. The wrap to 32 bits happens before the
// division, so 8388606 is the largest input that keeps its sign; 8388607 comes out negative.
int32_t factory_boost_256ths(int32_t thousandths) {
  return wrap32(static_cast<int64_t>(thousandths) * 256 + 500) / 1000;
}

// Unlike the boosts, factors are cut off and not rounded: 100 percent gives 256, and 35 percent
// gives 8960 / 100 = 89, though 89.6 is nearer to 90.
int32_t factory_factor_256ths(int32_t percent) { return wrap32(static_cast<int64_t>(percent) * 256) / 100; }

namespace {

// The numbers returned are the values stored in the location field, so they are part of the file
// format. The comparison ignores case.
int read_location(const datobj_t& obj) {
  const char* location = obj.get("location");
  if (compare_ignoring_case(location, "water") == 0) return 1;
  if (compare_ignoring_case(location, "city") == 0) return 2;
  return 0; // "land", absent and unknown values
}

} // namespace

namespace {
namespace fact_fields {

// FACT data. Children: BUIL (the factory's building, from the same
// definition), FSMO or an empty optional XREF to SMOK, one FSUP per input, one
// FPRO per output, and FFIE when the factory has fields.
// A boost as written, in thousandths, to the nearest the stored 256ths come to.
std::string written_boost(int64_t stored, const uint8_t*, size_t) {
  // Adding 128, half of 256, rounds to the nearest thousandth. The text says "about" because
  // several written values share one stored value: 300 is stored as 77, and 77 reads back as
  // (77000 + 128) / 256 = 301.
  return "about " + std::to_string((stored * 1000 + 128) / 256);
}
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t LOCATION = u16_field(2, "location (land 0, water 1, city 2)");
constexpr node_field_t PRODUCTIVITY = u16_field(4, "productivity");
constexpr node_field_t RANGE = u16_field(6, "range");
constexpr node_field_t WEIGHT = u16_field(8, "distributionweight");
constexpr node_field_t MAPCOLOR = u8_field(10, "mapcolor");
// Set to 1 exactly when write_obj adds an FFIE child, and 0 otherwise.
constexpr node_field_t HAS_FIELDS = u8_field(11, "fields flag");
// The two counts let the children be told apart by position. The building is child 0 and the smoke
// child 1, so input i is child 2 + i and output o is child 2 + inputs + o. With two inputs and one
// output, the inputs are children 2 and 3, the output is 4 and the field group, if present, is 5.
constexpr node_field_t INPUTS = u16_field(12, "inputs");
constexpr node_field_t OUTPUTS = u16_field(14, "outputs");
constexpr node_field_t PAX_LEVEL = u16_field(16, "pax_level");
constexpr node_field_t EXPAND_PROBABILITY = u16_field(18, "expand_probability");
constexpr node_field_t EXPAND_MINIMUM = u16_field(20, "expand_minimum");
constexpr node_field_t EXPAND_RANGE = u16_field(22, "expand_range");
constexpr node_field_t EXPAND_TIMES = u16_field(24, "expand_times");
constexpr node_field_t ELECTRICITY_BOOST = as_written(u16_field(26, "electricity_boost (256ths)"), "electricity_boost", written_boost);
constexpr node_field_t PASSENGER_BOOST = as_written(u16_field(28, "passenger_boost (256ths)"), "passenger_boost", written_boost);
constexpr node_field_t MAIL_BOOST = as_written(u16_field(30, "mail_boost (256ths)"), "mail_boost", written_boost);
constexpr node_field_t ELECTRICITY_AMOUNT = u16_field(32, "electricity_amount");
constexpr node_field_t PASSENGER_DEMAND = u16_field(34, "passenger_demand");
constexpr node_field_t MAIL_DEMAND = u16_field(36, "mail_demand");
// The fields cover the data without gaps, from the version at byte 0 to mail_demand in bytes 36
// and 37. A field's offset and its place in this list have to be kept in step.
const node_layout_t LAYOUT(0x8003, {&VERSION, &LOCATION, &PRODUCTIVITY, &RANGE, &WEIGHT, &MAPCOLOR, &HAS_FIELDS,
                           &INPUTS, &OUTPUTS, &PAX_LEVEL, &EXPAND_PROBABILITY, &EXPAND_MINIMUM, &EXPAND_RANGE,
                           &EXPAND_TIMES, &ELECTRICITY_BOOST, &PASSENGER_BOOST, &MAIL_BOOST, &ELECTRICITY_AMOUNT,
                           &PASSENGER_DEMAND, &MAIL_DEMAND});

} // namespace fact_fields
} // namespace

const node_layout_t* factory_writer_t::get_layout() const { return &fact_fields::LAYOUT; }

// The plain values are read before the node is opened, so a factory without a map color is refused
// before its FACT node exists. From there on the children are written in their fixed order.
void factory_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  int location = read_location(obj);
  int productivity = obj.get_int("productivity", 10);
  int range = obj.get_int("range", 10);
  int distribution_weight = obj.get_int("distributionweight", 1);
  // 255 serves as the default and so marks a missing key, which means a definition that gives 255
  // itself is refused too. The test sees the value after it is cut to 8 bits, so -1 is refused as
  // well.
  uint8_t mapcolor = static_cast<uint8_t>(obj.get_int("mapcolor", 255));
  if (mapcolor == 255) {
    message_printf("ERROR:\nmissing an indentification color!\n");
    throw definition_refused_t{};
  }

  int pax_level = obj.get_int("pax_level", 12);
  int expand_probability = obj.get_int("expand_probability", 0);
  int expand_minimum = obj.get_int("expand_minimum", 0);
  int expand_range = obj.get_int("expand_range", 0);
  int expand_times = obj.get_int("expand_times", 0);
  // The default of 1000 thousandths becomes 256. The two boosts below default to 0, which stays 0,
  // since 500 / 1000 is cut off.
  int electricity_boost = factory_boost_256ths(obj.get_int("electricity_boost", 1000));
  int passenger_boost = factory_boost_256ths(obj.get_int("passenger_boost", 0));
  int mail_boost = factory_boost_256ths(obj.get_int("mail_boost", 0));
  int electricity_amount = obj.get_int("electricity_amount", 65535);
  int passenger_demand = obj.get_int("passenger_demand", 65535);
  int mail_demand = obj.get_int("mail_demand", 65535);

  obj_node_t node(this, fact_fields::LAYOUT.size(), &parent);

  // Only added when the definition has no type of its own.
  obj.put("type", "fac");
  building_writer_t::instance.write_obj(out, node, obj);

  if (*obj.get("smoke")) {
    factory_smoke_writer_t::instance.write_obj(out, node, obj);
  } else {
    // The empty reference keeps child 1 occupied, so the inputs start at child 2 whether or not
    // there is smoke.
    xref_writer_t::instance.write_xref(out, node, node_type::SMOK, "", false);
  }

  // Inputs and outputs are numbered from 0 without gaps.
  int inputs = 0;
  // The first absent key ends the list, so inputgood[2] is not reached when inputgood[1] is
  // missing. On leaving the loop, `inputs` is the number of FSUP children written.
  for (;; inputs++) {
    std::string key = strformat("inputgood[%d]", inputs);
    const char* good = obj.get(key);
    if (!*good) break;
    // The left side is the number of children already written: the building, the smoke and the
    // inputs so far. The check stands before the write, so 65533 goods still fit and the next one
    // is refused.
    if (2 + inputs == MAX_CHILDREN) refuse_beyond_format(obj, key.c_str(), NO_ROOM);
    int suppliers = obj.get_int(strformat("inputsupplier[%d]", inputs), 0);
    int capacity = obj.get_int(strformat("inputcapacity[%d]", inputs), 0);
    int factor = factory_factor_256ths(obj.get_int(strformat("inputfactor[%d]", inputs), 100));
    factory_supplier_writer_t::instance.write_supplier(out, node, capacity, suppliers, factor, good);
  }

  int outputs = 0;
  for (;; outputs++) {
    std::string key = strformat("outputgood[%d]", outputs);
    const char* good = obj.get(key);
    if (!*good) break;
    // The inputs count here too, because both kinds of goods share the one limit of the FACT node.
    if (2 + inputs + outputs == MAX_CHILDREN) refuse_beyond_format(obj, key.c_str(), NO_ROOM);
    int capacity = obj.get_int(strformat("outputcapacity[%d]", outputs), 0);
    int factor = factory_factor_256ths(obj.get_int(strformat("outputfactor[%d]", outputs), 100));
    factory_product_writer_t::instance.write_product(out, node, capacity, factor, good);
  }

  uint8_t has_fields = 0;
  // Either spelling calls for a field group. The field group writer looks at the same two keys
  // again to decide how to read the classes.
  if (*obj.get("fields") || *obj.get("fields[0]")) {
    if (2 + inputs + outputs == MAX_CHILDREN) {
      // Names the key that is actually present. `fields` is tried first, just as the field group
      // writer prefers it.
      refuse_beyond_format(obj, *obj.get("fields") ? "fields" : "fields[0]", NO_ROOM);
    }
    has_fields = 1;
    factory_field_group_writer_t::instance.write_obj(out, node, obj);
  }

  // The data follows the children because `inputs`, `outputs` and `has_fields` are only settled
  // now. Each value goes with a field that carries its own offset, so a new value needs a layout
  // entry as well as a call here.
  fact_fields::LAYOUT.write_version(out, node);
  write_field(out, node, fact_fields::LOCATION, location);
  write_field(out, node, fact_fields::PRODUCTIVITY, productivity);
  write_field(out, node, fact_fields::RANGE, range);
  write_field(out, node, fact_fields::WEIGHT, distribution_weight);
  write_field(out, node, fact_fields::MAPCOLOR, mapcolor);
  write_field(out, node, fact_fields::HAS_FIELDS, has_fields);
  write_field(out, node, fact_fields::INPUTS, inputs);
  write_field(out, node, fact_fields::OUTPUTS, outputs);
  write_field(out, node, fact_fields::PAX_LEVEL, pax_level);
  write_field(out, node, fact_fields::EXPAND_PROBABILITY, expand_probability);
  write_field(out, node, fact_fields::EXPAND_MINIMUM, expand_minimum);
  write_field(out, node, fact_fields::EXPAND_RANGE, expand_range);
  write_field(out, node, fact_fields::EXPAND_TIMES, expand_times);
  write_field(out, node, fact_fields::ELECTRICITY_BOOST, electricity_boost);
  write_field(out, node, fact_fields::PASSENGER_BOOST, passenger_boost);
  write_field(out, node, fact_fields::MAIL_BOOST, mail_boost);
  write_field(out, node, fact_fields::ELECTRICITY_AMOUNT, electricity_amount);
  write_field(out, node, fact_fields::PASSENGER_DEMAND, passenger_demand);
  write_field(out, node, fact_fields::MAIL_DEMAND, mail_demand);
  node.finish(out);
}

// The reader stands at the header of the FACT node's first child, the BUIL
// node; the name is the first TEXT child of that.
std::string factory_writer_t::read_node_name(pak_reader_t& in) {
  node_info_t info = read_node_info(in);
  if (info.type != building_writer_t::instance.get_type()) {
    // Without a building as first child there is no name to find, and the empty string says so.
    return std::string();
  }
  // Steps over the building's own data, so that the building writer starts at the header of the
  // BUIL node's first child, just as this method started at that of the FACT node's.
  in.skip(info.size);
  return building_writer_t::instance.read_node_name(in);
}

namespace {
namespace fsup_fields {

// FSUP data, without a version word. Child: XREF to GOOD, required.
constexpr node_field_t CAPACITY = u16_field(0, "inputcapacity");
constexpr node_field_t SUPPLIERS = u16_field(2, "inputsupplier");
constexpr node_field_t FACTOR = u16_field(4, "inputfactor (256ths)");
constexpr node_field_t RESERVED = u16_field(6, "reserved (0)");
// The 0 goes with the missing version word: the capacity stands at offset 0, and write_supplier
// makes no write_version call.
const node_layout_t LAYOUT(0, {&CAPACITY, &SUPPLIERS, &FACTOR, &RESERVED});

} // namespace fsup_fields
} // namespace

const node_layout_t* factory_supplier_writer_t::get_layout() const { return &fsup_fields::LAYOUT; }

// The numbers are all plain ints, so the compiler does not notice a swapped pair: capacity comes
// before suppliers. `factor` is expected in 256ths, already converted by the caller.
void factory_supplier_writer_t::write_supplier(pak_output_t& out, obj_node_t& parent, int capacity,
                                               int suppliers, int factor, const char* good) {
  obj_node_t node(this, fsup_fields::LAYOUT.size(), &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::GOOD, good, true);
  write_field(out, node, fsup_fields::CAPACITY, capacity);
  write_field(out, node, fsup_fields::SUPPLIERS, suppliers);
  write_field(out, node, fsup_fields::FACTOR, factor);
  write_field(out, node, fsup_fields::RESERVED, 0);
  node.finish(out);
}

namespace {
namespace fpro_fields {

// FPRO data. Child: XREF to GOOD, required.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t CAPACITY = u16_field(2, "outputcapacity");
constexpr node_field_t FACTOR = u16_field(4, "outputfactor (256ths)");
const node_layout_t LAYOUT(0x8001, {&VERSION, &CAPACITY, &FACTOR});

} // namespace fpro_fields
} // namespace

const node_layout_t* factory_product_writer_t::get_layout() const { return &fpro_fields::LAYOUT; }

// As with write_supplier, `factor` arrives in 256ths. This node does have a version word, so its
// fields start at offset 2.
void factory_product_writer_t::write_product(pak_output_t& out, obj_node_t& parent, int capacity, int factor,
                                             const char* good) {
  obj_node_t node(this, fpro_fields::LAYOUT.size(), &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::GOOD, good, true);
  fpro_fields::LAYOUT.write_version(out, node);
  write_field(out, node, fpro_fields::CAPACITY, capacity);
  write_field(out, node, fpro_fields::FACTOR, factor);
  node.finish(out);
}

namespace {
namespace fsmo_fields {

// FSMO data, without a version word. Child: XREF to SMOK named by `smoke`, required.
constexpr node_field_t TILE_X = s16_field(0, "smoketile x");
constexpr node_field_t TILE_Y = s16_field(2, "smoketile y");
constexpr node_field_t OFFSET_X = s16_field(4, "smokeoffset x");
constexpr node_field_t OFFSET_Y = s16_field(6, "smokeoffset y");
constexpr node_field_t SPEED = s16_field(8, "smokespeed");
// As in FSUP, the 0 means that no version word is written, and the tile's x stands at offset 0.
const node_layout_t LAYOUT(0, {&TILE_X, &TILE_Y, &OFFSET_X, &OFFSET_Y, &SPEED});

} // namespace fsmo_fields
} // namespace

const node_layout_t* factory_smoke_writer_t::get_layout() const { return &fsmo_fields::LAYOUT; }

// The factory writer calls this only when `smoke` has a value, so the required reference gets a
// name.
void factory_smoke_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, fsmo_fields::LAYOUT.size(), &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::SMOK, obj.get("smoke"), true);
  // Tile and offset both fall back to 0,0 when absent. Their fields are signed, so negative
  // coordinates can be stored.
  coord_t tile = obj.get_coord("smoketile", coord_t{0, 0});
  coord_t offset = obj.get_coord("smokeoffset", coord_t{0, 0});
  int speed = obj.get_int("smokespeed", 0);
  write_field(out, node, fsmo_fields::TILE_X, tile.x);
  write_field(out, node, fsmo_fields::TILE_Y, tile.y);
  write_field(out, node, fsmo_fields::OFFSET_X, offset.x);
  write_field(out, node, fsmo_fields::OFFSET_Y, offset.y);
  write_field(out, node, fsmo_fields::SPEED, speed);
  node.finish(out);
}

namespace {
namespace ffie_fields {

// FFIE data. Children: one FFCL per field class. A single class is written
// from `fields` and its plain companions; otherwise fields[0], fields[1], ...
// are read with their indexed companions, without gaps.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t PROBABILITY = u16_field(2, "probability_to_spawn");
constexpr node_field_t MAX_FIELDS = u16_field(4, "max_fields");
constexpr node_field_t MIN_FIELDS = u16_field(6, "min_fields");
constexpr node_field_t START_FIELDS = u16_field(8, "start_fields");
// Equals the number of FFCL children, since write_obj raises its counter once for each class it
// writes.
constexpr node_field_t CLASSES = u16_field(10, "field classes");
const node_layout_t LAYOUT(0x8003, {&VERSION, &PROBABILITY, &MAX_FIELDS, &MIN_FIELDS, &START_FIELDS, &CLASSES});

} // namespace ffie_fields
} // namespace

const node_layout_t* factory_field_group_writer_t::get_layout() const { return &ffie_fields::LAYOUT; }

void factory_field_group_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, ffie_fields::LAYOUT.size(), &parent);
  int classes = 0;
  const char* single = obj.get("fields");
  // A plain `fields` wins: when it is given, fields[0] and its successors are not read at all.
  if (*single) {
    factory_field_class_writer_t::instance.write_field_class(
        out, node, single, obj.get_int("has_snow", 1), obj.get_int("production_per_field", 16),
        obj.get_int("storage_capacity", 0), obj.get_int("spawn_weight", 1000));
    classes = 1;
  } else {
    // Stops at the first absent index, so fields[0] and fields[1] without fields[2] give 2
    // classes. The defaults of the companion keys repeat those of the single form above, and a
    // change to one set belongs in the other too.
    for (;; classes++) {
      std::string key = strformat("fields[%d]", classes);
      const char* field = obj.get(key);
      if (!*field) break;
      // The field classes are the only children of this node, so the whole limit is available to
      // them, without the 2 that the FACT node sets aside for building and smoke.
      if (classes == MAX_CHILDREN) refuse_beyond_format(obj, key.c_str(), "more than 65535 field classes");
      factory_field_class_writer_t::instance.write_field_class(
          out, node, field, obj.get_int(strformat("has_snow[%d]", classes), 1),
          obj.get_int(strformat("production_per_field[%d]", classes), 16),
          obj.get_int(strformat("storage_capacity[%d]", classes), 0),
          obj.get_int(strformat("spawn_weight[%d]", classes), 1000));
    }
  }
  // Written after the classes because their count is only known here. The spawn settings are read
  // once and apply to the group as a whole, not to a single class.
  ffie_fields::LAYOUT.write_version(out, node);
  write_field(out, node, ffie_fields::PROBABILITY, obj.get_int("probability_to_spawn", 10));
  write_field(out, node, ffie_fields::MAX_FIELDS, obj.get_int("max_fields", 25));
  write_field(out, node, ffie_fields::MIN_FIELDS, obj.get_int("min_fields", 5));
  write_field(out, node, ffie_fields::START_FIELDS, obj.get_int("start_fields", 5));
  write_field(out, node, ffie_fields::CLASSES, classes);
  node.finish(out);
}

namespace {
namespace ffcl_fields {

// FFCL data. Child: XREF to FIEL naming the field object, required.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
// A single byte, which puts the 16-bit fields after it at the odd offsets 3, 5 and 7 and makes the
// data 9 bytes long.
constexpr node_field_t HAS_SNOW = u8_field(2, "has_snow");
constexpr node_field_t PRODUCTION = u16_field(3, "production_per_field");
constexpr node_field_t CAPACITY = u16_field(5, "storage_capacity");
constexpr node_field_t SPAWN_WEIGHT = u16_field(7, "spawn_weight");
const node_layout_t LAYOUT(0x8001, {&VERSION, &HAS_SNOW, &PRODUCTION, &CAPACITY, &SPAWN_WEIGHT});

} // namespace ffcl_fields
} // namespace

const node_layout_t* factory_field_class_writer_t::get_layout() const { return &ffcl_fields::LAYOUT; }

// Serves both the single and the indexed form, so it gets values and not keys. The four numbers
// are plain ints and have to be passed in the order has_snow, production, capacity, spawn weight.
void factory_field_class_writer_t::write_field_class(pak_output_t& out, obj_node_t& parent, const char* field,
                                                     int has_snow, int production, int capacity,
                                                     int spawn_weight) {
  obj_node_t node(this, ffcl_fields::LAYOUT.size(), &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::FIEL, field, true);
  ffcl_fields::LAYOUT.write_version(out, node);
  write_field(out, node, ffcl_fields::HAS_SNOW, has_snow);
  write_field(out, node, ffcl_fields::PRODUCTION, production);
  write_field(out, node, ffcl_fields::CAPACITY, capacity);
  write_field(out, node, ffcl_fields::SPAWN_WEIGHT, spawn_weight);
  node.finish(out);
}
