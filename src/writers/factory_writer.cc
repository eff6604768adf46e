#include "writers/factory_writer.h"

#include <cstdio>
#include <strings.h>

#include "definitions/datobj.h"
#include "nodes/pak_format.h"
#include "nodes/xref_writer.h"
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
const char NO_ROOM[] = "more goods and fields than the 65535 children of a factory node";

// The arithmetic of the conversions is signed 32-bit with wrap-around, made
// explicit so that huge values cannot overflow into undefined behaviour.
int32_t wrap32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Thousandths to 256ths, rounded to the nearest for values of 0 and above.
int32_t boost_256ths(int32_t thousandths) { return wrap32(static_cast<int64_t>(thousandths) * 256 + 500) / 1000; }

// Percent to 256ths, truncated.
int32_t factor_256ths(int32_t percent) { return wrap32(static_cast<int64_t>(percent) * 256) / 100; }

int read_location(const datobj_t& obj) {
  const char* location = obj.get("location");
  if (strcasecmp(location, "water") == 0) return 1;
  if (strcasecmp(location, "city") == 0) return 2;
  return 0; // "land", absent and unknown values
}

} // namespace

// FACT data, 38 bytes:
//   0 u16 version 0x8003        2 u16 location (land 0, water 1, city 2)
//   4 u16 productivity          6 u16 range            8 u16 distributionweight
//  10 u8 mapcolor (required)   11 u8 fields flag      12 u16 inputs   14 u16 outputs
//  16 u16 pax_level            18 u16 expand_probability  20 u16 expand_minimum
//  22 u16 expand_range         24 u16 expand_times
//  26 u16 electricity_boost    28 u16 passenger_boost      30 u16 mail_boost (256ths)
//  32 u16 electricity_amount   34 u16 passenger_demand     36 u16 mail_demand
// Children: BUIL (the factory's building, from the same definition), FSMO or
// an empty optional XREF to SMOK, one FSUP per input, one FPRO per output, and
// FFIE when the factory has fields.
void factory_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  int location = read_location(obj);
  int productivity = obj.get_int("productivity", 10);
  int range = obj.get_int("range", 10);
  int distribution_weight = obj.get_int("distributionweight", 1);
  uint8_t mapcolor = static_cast<uint8_t>(obj.get_int("mapcolor", 255));
  if (mapcolor == 255) {
    printf("ERROR:\nmissing an indentification color!\n");
    throw definition_refused_t{};
  }

  int pax_level = obj.get_int("pax_level", 12);
  int expand_probability = obj.get_int("expand_probability", 0);
  int expand_minimum = obj.get_int("expand_minimum", 0);
  int expand_range = obj.get_int("expand_range", 0);
  int expand_times = obj.get_int("expand_times", 0);
  int electricity_boost = boost_256ths(obj.get_int("electricity_boost", 1000));
  int passenger_boost = boost_256ths(obj.get_int("passenger_boost", 0));
  int mail_boost = boost_256ths(obj.get_int("mail_boost", 0));
  int electricity_amount = obj.get_int("electricity_amount", 65535);
  int passenger_demand = obj.get_int("passenger_demand", 65535);
  int mail_demand = obj.get_int("mail_demand", 65535);

  obj_node_t node(this, 38, &parent);

  // Only added when the definition has no type of its own.
  obj.put("type", "fac");
  building_writer_t::instance.write_obj(out, node, obj);

  if (*obj.get("smoke")) {
    factory_smoke_writer_t::instance.write_obj(out, node, obj);
  } else {
    xref_writer_t::instance.write_xref(out, node, node_type::SMOK, "", false);
  }

  // Inputs and outputs are numbered from 0 without gaps.
  int inputs = 0;
  for (;; inputs++) {
    std::string key = strformat("inputgood[%d]", inputs);
    const char* good = obj.get(key);
    if (!*good) break;
    if (2 + inputs == MAX_CHILDREN) refuse_beyond_format(obj, key.c_str(), NO_ROOM);
    int suppliers = obj.get_int(strformat("inputsupplier[%d]", inputs), 0);
    int capacity = obj.get_int(strformat("inputcapacity[%d]", inputs), 0);
    int factor = factor_256ths(obj.get_int(strformat("inputfactor[%d]", inputs), 100));
    factory_supplier_writer_t::instance.write_supplier(out, node, capacity, suppliers, factor, good);
  }

  int outputs = 0;
  for (;; outputs++) {
    std::string key = strformat("outputgood[%d]", outputs);
    const char* good = obj.get(key);
    if (!*good) break;
    if (2 + inputs + outputs == MAX_CHILDREN) refuse_beyond_format(obj, key.c_str(), NO_ROOM);
    int capacity = obj.get_int(strformat("outputcapacity[%d]", outputs), 0);
    int factor = factor_256ths(obj.get_int(strformat("outputfactor[%d]", outputs), 100));
    factory_product_writer_t::instance.write_product(out, node, capacity, factor, good);
  }

  uint8_t has_fields = 0;
  if (*obj.get("fields") || *obj.get("fields[0]")) {
    if (2 + inputs + outputs == MAX_CHILDREN) {
      refuse_beyond_format(obj, *obj.get("fields") ? "fields" : "fields[0]", NO_ROOM);
    }
    has_fields = 1;
    factory_field_group_writer_t::instance.write_obj(out, node, obj);
  }

  node.write_uint16(out, 0x8003, 0);
  node.write_uint16(out, location, 2);
  node.write_uint16(out, productivity, 4);
  node.write_uint16(out, range, 6);
  node.write_uint16(out, distribution_weight, 8);
  node.write_uint8(out, mapcolor, 10);
  node.write_uint8(out, has_fields, 11);
  node.write_uint16(out, inputs, 12);
  node.write_uint16(out, outputs, 14);
  node.write_uint16(out, pax_level, 16);
  node.write_uint16(out, expand_probability, 18);
  node.write_uint16(out, expand_minimum, 20);
  node.write_uint16(out, expand_range, 22);
  node.write_uint16(out, expand_times, 24);
  node.write_uint16(out, electricity_boost, 26);
  node.write_uint16(out, passenger_boost, 28);
  node.write_uint16(out, mail_boost, 30);
  node.write_uint16(out, electricity_amount, 32);
  node.write_uint16(out, passenger_demand, 34);
  node.write_uint16(out, mail_demand, 36);
  node.finish(out);
}

// The reader stands at the header of the FACT node's first child, the BUIL
// node; the name is the first TEXT child of that.
std::string factory_writer_t::read_node_name(pak_reader_t& in) {
  node_info_t info = read_node_info(in);
  if (info.type != building_writer_t::instance.get_type()) {
    return std::string();
  }
  in.skip(info.size);
  return building_writer_t::instance.read_node_name(in);
}

// FSUP data, 8 bytes, no version word:
//   0 u16 inputcapacity   2 u16 inputsupplier   4 u16 inputfactor (256ths)   6 u16 0
// Child: XREF to GOOD, required.
void factory_supplier_writer_t::write_supplier(pak_output_t& out, obj_node_t& parent, int capacity,
                                               int suppliers, int factor, const char* good) {
  obj_node_t node(this, 8, &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::GOOD, good, true);
  node.write_uint16(out, capacity, 0);
  node.write_uint16(out, suppliers, 2);
  node.write_uint16(out, factor, 4);
  node.write_uint16(out, 0, 6);
  node.finish(out);
}

// FPRO data, 6 bytes:
//   0 u16 version 0x8001   2 u16 outputcapacity   4 u16 outputfactor (256ths)
// Child: XREF to GOOD, required.
void factory_product_writer_t::write_product(pak_output_t& out, obj_node_t& parent, int capacity, int factor,
                                             const char* good) {
  obj_node_t node(this, 6, &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::GOOD, good, true);
  node.write_uint16(out, 0x8001, 0);
  node.write_uint16(out, capacity, 2);
  node.write_uint16(out, factor, 4);
  node.finish(out);
}

// FSMO data, 10 bytes, no version word:
//   0 s16 smoketile x   2 s16 smoketile y   4 s16 smokeoffset x   6 s16 smokeoffset y
//   8 s16 smokespeed
// Child: XREF to SMOK named by `smoke`, required.
void factory_smoke_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 10, &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::SMOK, obj.get("smoke"), true);
  coord_t tile = obj.get_coord("smoketile", coord_t{0, 0});
  coord_t offset = obj.get_coord("smokeoffset", coord_t{0, 0});
  int speed = obj.get_int("smokespeed", 0);
  node.write_sint16(out, tile.x, 0);
  node.write_sint16(out, tile.y, 2);
  node.write_sint16(out, offset.x, 4);
  node.write_sint16(out, offset.y, 6);
  node.write_sint16(out, speed, 8);
  node.finish(out);
}

// FFIE data, 12 bytes:
//   0 u16 version 0x8003   2 u16 probability_to_spawn   4 u16 max_fields
//   6 u16 min_fields       8 u16 start_fields          10 u16 field class count
// Children: one FFCL per field class. A single class is written from `fields`
// and its plain companions; otherwise fields[0], fields[1], ... are read with
// their indexed companions, without gaps.
void factory_field_group_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 12, &parent);
  int classes = 0;
  const char* single = obj.get("fields");
  if (*single) {
    factory_field_class_writer_t::instance.write_field_class(
        out, node, single, obj.get_int("has_snow", 1), obj.get_int("production_per_field", 16),
        obj.get_int("storage_capacity", 0), obj.get_int("spawn_weight", 1000));
    classes = 1;
  } else {
    for (;; classes++) {
      std::string key = strformat("fields[%d]", classes);
      const char* field = obj.get(key);
      if (!*field) break;
      if (classes == MAX_CHILDREN) refuse_beyond_format(obj, key.c_str(), "more than 65535 field classes");
      factory_field_class_writer_t::instance.write_field_class(
          out, node, field, obj.get_int(strformat("has_snow[%d]", classes), 1),
          obj.get_int(strformat("production_per_field[%d]", classes), 16),
          obj.get_int(strformat("storage_capacity[%d]", classes), 0),
          obj.get_int(strformat("spawn_weight[%d]", classes), 1000));
    }
  }
  node.write_uint16(out, 0x8003, 0);
  node.write_uint16(out, obj.get_int("probability_to_spawn", 10), 2);
  node.write_uint16(out, obj.get_int("max_fields", 25), 4);
  node.write_uint16(out, obj.get_int("min_fields", 5), 6);
  node.write_uint16(out, obj.get_int("start_fields", 5), 8);
  node.write_uint16(out, classes, 10);
  node.finish(out);
}

// FFCL data, 9 bytes:
//   0 u16 version 0x8001   2 u8 has_snow   3 u16 production_per_field
//   5 u16 storage_capacity 7 u16 spawn_weight
// Child: XREF to FIEL naming the field object, required.
void factory_field_class_writer_t::write_field_class(pak_output_t& out, obj_node_t& parent, const char* field,
                                                     int has_snow, int production, int capacity,
                                                     int spawn_weight) {
  obj_node_t node(this, 9, &parent);
  xref_writer_t::instance.write_xref(out, node, node_type::FIEL, field, true);
  node.write_uint16(out, 0x8001, 0);
  node.write_uint8(out, has_snow, 2);
  node.write_uint16(out, production, 3);
  node.write_uint16(out, capacity, 5);
  node.write_uint16(out, spawn_weight, 7);
  node.finish(out);
}
