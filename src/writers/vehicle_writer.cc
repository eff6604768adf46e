#include "writers/vehicle_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "images/imagelist2d_writer.h"
#include "images/imagelist_writer.h"
#include "nodes/xref_writer.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/writer_helpers.h"

vehicle_writer_t vehicle_writer_t::instance;

namespace {

// Way type numbers with a meaning of their own here.
constexpr waytype_t TRACK = 2;
constexpr waytype_t ELECTRIFIED_TRACK = 4;
constexpr uint8_t ENGINE_ELECTRIC = 2;

// The freight image set scan looks at sets 0 to 126; a vehicle using all of
// them may have more than the scan can see, so 127 sets are refused.
constexpr int FREIGHT_SET_SCAN = 127;
// Each constraint count is stored in a byte, the sound name length in a signed byte.
constexpr uint32_t MAX_CONSTRAINTS = 255;
constexpr size_t MAX_SOUND_NAME = 127;

bool present(const char* value) { return *value != '\0'; }

// Stops the run after a definition error the node cannot represent.
[[noreturn]] void refuse(const datobj_t& obj, const std::string& key, const std::string& problem) {
  refuse_beyond_format(obj, key.c_str(), problem.c_str());
}

// The references of one side's constraint[<side>][i] keys up to the first gap;
// "none" stands for the empty name.
slist_tpl<std::string> read_constraints(const datobj_t& obj, const char* side) {
  slist_tpl<std::string> names;
  for (uint32_t i = 0;; i++) {
    const char* value = obj.get(strformat("constraint[%s][%u]", side, i));
    if (!present(value)) break;
    if (names.get_count() == MAX_CONSTRAINTS) {
      refuse(obj, strformat("constraint[%s][%u]", side, i),
             strformat("more than %u constraints on this side; at most %u fit the node", MAX_CONSTRAINTS,
                       MAX_CONSTRAINTS));
    }
    names.append(strcasecmp(value, "none") == 0 ? std::string() : std::string(value));
  }
  return names;
}

// The weight as stored: the decimal value times 1000, rounded half up, low 32
// bits. Text that is no number counts as 0; values beyond the 64-bit range
// saturate instead of overflowing the conversion.
uint32_t vehicle_weight(const char* text) {
  double scaled = strtod(text, nullptr) * 1000.0 + 0.5;
  int64_t whole;
  if (std::isnan(scaled)) {
    whole = 0;
  } else if (scaled >= 9223372036854775808.0) {
    whole = INT64_MAX;
  } else if (scaled <= -9223372036854775808.0) {
    whole = INT64_MIN;
  } else {
    whole = static_cast<int64_t>(scaled);
  }
  return static_cast<uint32_t>(whole);
}

// The gear as stored: value * 64 / 100 in wrapping signed 32-bit arithmetic.
uint16_t vehicle_gear(int32_t value) {
  int32_t times64 = static_cast<int32_t>(static_cast<uint32_t>(value) * 64u);
  return static_cast<uint16_t>(times64 / 100);
}

// The engine type number of an `engine_type` value (case ignored); other names
// and the empty text give diesel (1).
uint8_t vehicle_engine_type(const char* text) {
  static const char* const NAMES[] = {"steam", "diesel",   "electric",  "bio",
                                      "sail",  "fuel_cell", "hydrogene", "battery"};
  for (uint8_t i = 0; i < sizeof NAMES / sizeof NAMES[0]; i++) {
    if (strcasecmp(text, NAMES[i]) == 0) return i;
  }
  if (strcasecmp(text, "unknown") == 0) return 255;
  return 1;
}

} // namespace

// VHCL data, 39 bytes, or 40 + n with a sound name of n bytes:
//   0 u16 version 0x800A   2 u32 cost            6 u16 payload       8 u16 loading_time
//  10 u16 speed           12 u32 weight * 1000  16 u16 axle_load    18 u32 power
//  22 u16 runningcost     24 u16 fixed_cost     26 u16 intro date   28 u16 retire date
//  30 u16 gear * 64 / 100 32 u8 waytype         33 s8 sound number  34 u8 engine type
//  35 u8 length           36 s8 prev count      37 s8 next count    38 u8 freight image types
//  39 s8 n                40 n bytes sound name
// Children: TEXT name, TEXT copyright, XREF GOOD freight, XREF SMOK smoke, IMG1 empty
// images, the freight images (IMG2, IMG1 or an empty XREF IMG1), XREF VHCL per
// constraint (prev, then next), XREF GOOD per freight image type, and with freight
// image types the freight XREF once more.
void vehicle_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  sound_choice_t sound = classify_sound(obj.get("sound"));
  if (sound.name.size() > MAX_SOUND_NAME) {
    refuse(obj, "sound", strformat("the sound name has %zu bytes; at most %zu fit the node",
                          sound.name.size(), MAX_SOUND_NAME));
  }
  uint32_t size = 39;
  if (!sound.name.empty()) size += static_cast<uint32_t>(sound.name.size()) + 1;

  obj_node_t node(this, size, &parent);
  write_name_and_copyright(out, node, obj);

  node.write_uint16(out, 0x800A, 0);
  node.write_uint32(out, obj.get_int("cost", 0), 2);
  node.write_uint16(out, obj.get_int("payload", 0), 6);
  node.write_uint16(out, obj.get_int("loading_time", 1000), 8);
  node.write_uint16(out, obj.get_int("speed", 0), 10);
  node.write_uint32(out, vehicle_weight(obj.get("weight")), 12);
  node.write_uint16(out, obj.get_int("axle_load", 0), 16);
  node.write_uint32(out, obj.get_int("power", 0), 18);
  node.write_uint16(out, obj.get_int("runningcost", 0), 22);
  node.write_uint16(out, obj.get_int("fixed_cost", 0), 24);
  node.write_uint16(out, intro_date(obj), 26);
  node.write_uint16(out, retire_date(obj), 28);
  node.write_uint16(out, vehicle_gear(obj.get_int("gear", 100)), 30);

  // Electric track vehicles are stored as track vehicles with an electric engine.
  waytype_t waytype = get_waytype(obj.get("waytype"));
  uint8_t engine;
  if (waytype == ELECTRIFIED_TRACK) {
    waytype = TRACK;
    engine = ENGINE_ELECTRIC;
  } else {
    engine = vehicle_engine_type(obj.get("engine_type"));
  }
  node.write_uint8(out, waytype, 32);
  node.write_sint8(out, sound.number, 33);
  node.write_uint8(out, engine, 34);
  node.write_uint8(out, obj.get_int("length", 8), 35);

  const char* freight = obj.get("freight");
  if (!present(freight)) freight = "None";
  xref_writer_t::instance.write_xref(out, node, node_type::GOOD, freight, true);
  xref_writer_t::instance.write_xref(out, node, node_type::SMOK, obj.get("smoke"), false);

  int freight_sets = 0;
  while (freight_sets < FREIGHT_SET_SCAN &&
         present(obj.get(strformat("freightimage[%d][%s]", freight_sets, DIRECTION_NAMES[0])))) {
    freight_sets++;
  }
  if (freight_sets == FREIGHT_SET_SCAN) {
    refuse(obj, strformat("freightimage[%d][%s]", FREIGHT_SET_SCAN - 1, DIRECTION_NAMES[0]),
           strformat("at most %d freight image sets are supported", FREIGHT_SET_SCAN - 1));
  }

  slist_tpl<std::string> empty_images;
  slist_tpl<slist_tpl<std::string>> freight_rows;
  slist_tpl<std::string> single_freight_images;
  bool beyond_four = false;
  for (int d = 0; d < 8; d++) {
    const char* dir = DIRECTION_NAMES[d];
    const char* empty = obj.get(strformat("emptyimage[%s]", dir));
    if (!present(empty)) break;
    empty_images.append(empty);
    if (d > 3) beyond_four = true;
    if (freight_sets > 0) {
      slist_tpl<std::string>& row = freight_rows.append();
      for (int j = 0; j < freight_sets; j++) {
        const char* image = obj.get(strformat("freightimage[%d][%s]", j, dir));
        if (!present(image)) {
          refuse_fatal("Missing freightimage[%d][%s]!", j, dir);
        }
        row.append(image);
      }
    } else {
      const char* image = obj.get(strformat("freightimage[%s]", dir));
      if (present(image)) single_freight_images.append(image);
    }
  }
  if (beyond_four && empty_images.get_count() < 8) {
    refuse_fatal("Missing images (must be either 4 or 8 directions (but %i found)!)",
                 static_cast<int>(empty_images.get_count()));
  }
  if (!single_freight_images.empty() && single_freight_images.get_count() != empty_images.get_count()) {
    refuse_fatal("Missing freigthimages (must be either 4 or 8 directions (but %i found)!)",
                 static_cast<int>(single_freight_images.get_count()));
  }

  imagelist_writer_t::instance.write_image_list(out, node, empty_images);
  if (freight_sets > 0) {
    imagelist2d_writer_t::instance.write_image_list_2d(out, node, freight_rows);
  } else if (single_freight_images.get_count() == empty_images.get_count()) {
    imagelist_writer_t::instance.write_image_list(out, node, single_freight_images);
  } else {
    xref_writer_t::instance.write_xref(out, node, node_type::IMG1, "", false);
  }

  slist_tpl<std::string> prev = read_constraints(obj, "prev");
  for (const std::string& name : prev) {
    xref_writer_t::instance.write_xref(out, node, node_type::VHCL, name.c_str(), false);
  }
  slist_tpl<std::string> next = read_constraints(obj, "next");
  for (const std::string& name : next) {
    xref_writer_t::instance.write_xref(out, node, node_type::VHCL, name.c_str(), false);
  }

  for (int i = 0; i <= freight_sets; i++) {
    const char* good = obj.get(strformat("freightimagetype[%d]", i));
    if (i == freight_sets) {
      if (present(good)) {
        printf("WARNING: More freightimagetype (%i) than freight_images (%i)!\n", freight_sets, freight_sets);
        fflush(stdout);
      }
      break;
    }
    if (!present(good)) {
      refuse_fatal("Missing freightimagetype[%i] for %i freight_images!", i, freight_sets + 1);
    }
    xref_writer_t::instance.write_xref(out, node, node_type::GOOD, good, false);
  }
  if (freight_sets > 0) {
    xref_writer_t::instance.write_xref(out, node, node_type::GOOD, freight, false);
  }

  node.write_sint8(out, prev.get_count(), 36);
  node.write_sint8(out, next.get_count(), 37);
  node.write_uint8(out, freight_sets, 38);
  if (!sound.name.empty()) {
    node.write_sint8(out, static_cast<int64_t>(sound.name.size()), 39);
    node.write_data_at(out, sound.name.data(), 40, static_cast<int>(sound.name.size()));
  }
  node.finish(out);
}
