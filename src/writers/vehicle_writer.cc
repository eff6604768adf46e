#include "utils/message_sink.h"
#include "writers/vehicle_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "images/imagelist2d_writer.h"
#include "images/imagelist_writer.h"
#include "nodes/node_layout.h"
#include "nodes/xref_writer.h"
#include "platform/text.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/writer_helpers.h"

vehicle_writer_t vehicle_writer_t::instance;

namespace {

// VHCL data: the fields below, then for a named sound s8 n and the n bytes of
// its name. Children: TEXT name, TEXT copyright, XREF GOOD freight, XREF SMOK
// smoke, IMG1 empty images, the freight images (IMG2, IMG1 or an empty XREF
// IMG1), XREF VHCL per constraint (prev, then next), XREF GOOD per freight
// image type, and with freight image types the freight XREF once more.
// The weight as written: stored times 1000.
std::string written_weight(int64_t stored, const uint8_t*, size_t) {
  std::string s = strformat("%lld.%03lld", static_cast<long long>(stored / 1000), static_cast<long long>(stored % 1000));
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}
// The gear as written, to the percent the stored 64ths come nearest to.
std::string written_gear(int64_t stored, const uint8_t*, size_t) {
  return "about " + std::to_string((stored * 100 + 32) / 64);
}
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t COST = u32_field(2, "cost");
constexpr node_field_t PAYLOAD = u16_field(6, "payload");
constexpr node_field_t LOADING_TIME = u16_field(8, "loading_time");
constexpr node_field_t SPEED = u16_field(10, "speed");
constexpr node_field_t WEIGHT = as_written(u32_field(12, "weight * 1000"), "weight", written_weight);
constexpr node_field_t AXLE_LOAD = u16_field(16, "axle_load");
constexpr node_field_t POWER = u32_field(18, "power");
constexpr node_field_t RUNNINGCOST = u16_field(22, "runningcost");
constexpr node_field_t FIXED_COST = u16_field(24, "fixed_cost");
constexpr node_field_t INTRO = u16_field(26, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(28, "retire date", field_format_t::month_count);
constexpr node_field_t GEAR = as_written(u16_field(30, "gear * 64 / 100"), "gear", written_gear);
constexpr node_field_t WAYTYPE = u8_field(32, "waytype", field_format_t::waytype);
constexpr node_field_t SOUND = s8_field(33, "sound number");
constexpr node_field_t ENGINE_TYPE = u8_field(34, "engine_type");
constexpr node_field_t LENGTH = u8_field(35, "length");
constexpr node_field_t PREV_COUNT = s8_field(36, "constraints prev");
constexpr node_field_t NEXT_COUNT = s8_field(37, "constraints next");
constexpr node_field_t FREIGHT_SETS = u8_field(38, "freight image types");
const node_layout_t LAYOUT(0x800A, {&VERSION, &COST, &PAYLOAD, &LOADING_TIME, &SPEED, &WEIGHT, &AXLE_LOAD, &POWER,
                                    &RUNNINGCOST, &FIXED_COST, &INTRO, &RETIRE, &GEAR, &WAYTYPE, &SOUND,
                                    &ENGINE_TYPE, &LENGTH, &PREV_COUNT, &NEXT_COUNT, &FREIGHT_SETS});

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
    names.append(compare_ignoring_case(value, "none") == 0 ? std::string() : std::string(value));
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
const char* const ENGINE_NAMES[] = {"steam", "diesel",   "electric",  "bio",
                                    "sail",  "fuel_cell", "hydrogene", "battery"};
constexpr uint8_t ENGINE_UNKNOWN = 255;

uint8_t vehicle_engine_type(const char* text) {
  for (uint8_t i = 0; i < sizeof ENGINE_NAMES / sizeof ENGINE_NAMES[0]; i++) {
    if (compare_ignoring_case(text, ENGINE_NAMES[i]) == 0) return i;
  }
  if (compare_ignoring_case(text, "unknown") == 0) return ENGINE_UNKNOWN;
  return 1;
}

// The image keys of a vehicle: the empty images of four or eight directions
// and, per direction, the freight images of every set, or one freight image
// when there are no sets.
struct vehicle_images_t {
  int freight_sets = 0;
  slist_tpl<std::string> empty;
  slist_tpl<slist_tpl<std::string>> freight_rows;
  slist_tpl<std::string> single_freight;
};

// The number of freight image sets: freightimage[i][s] present from 0 on.
int count_freight_sets(const datobj_t& obj) {
  int sets = 0;
  while (sets < FREIGHT_SET_SCAN && present(obj.get(strformat("freightimage[%d][%s]", sets, DIRECTION_NAMES[0])))) {
    sets++;
  }
  if (sets == FREIGHT_SET_SCAN) {
    refuse(obj, strformat("freightimage[%d][%s]", FREIGHT_SET_SCAN - 1, DIRECTION_NAMES[0]),
           strformat("at most %d freight image sets are supported", FREIGHT_SET_SCAN - 1));
  }
  return sets;
}

// Collects the images direction by direction up to the first direction
// without an empty image; a set missing a direction's freight image stops the run.
vehicle_images_t collect_images(const datobj_t& obj) {
  vehicle_images_t images;
  images.freight_sets = count_freight_sets(obj);
  for (const char* dir : DIRECTION_NAMES) {
    const char* empty = obj.get(strformat("emptyimage[%s]", dir));
    if (!present(empty)) break;
    images.empty.append(empty);
    if (images.freight_sets > 0) {
      slist_tpl<std::string>& row = images.freight_rows.append();
      for (int j = 0; j < images.freight_sets; j++) {
        const char* image = obj.get(strformat("freightimage[%d][%s]", j, dir));
        if (!present(image)) {
          refuse_fatal("Missing freightimage[%d][%s]!", j, dir);
        }
        row.append(image);
      }
    } else {
      const char* image = obj.get(strformat("freightimage[%s]", dir));
      if (present(image)) images.single_freight.append(image);
    }
  }
  return images;
}

// A vehicle has four or eight directions, and single freight images, when
// given, for each of them.
void check_images(const vehicle_images_t& images) {
  uint32_t directions = images.empty.get_count();
  if (directions > 4 && directions < 8) {
    refuse_fatal("Missing images (must be either 4 or 8 directions (but %i found)!)", static_cast<int>(directions));
  }
  if (!images.single_freight.empty() && images.single_freight.get_count() != directions) {
    refuse_fatal("Missing freigthimages (must be either 4 or 8 directions (but %i found)!)",
                 static_cast<int>(images.single_freight.get_count()));
  }
}

// IMG1 of the empty images, then the freight images: an IMG2 of the sets, an
// IMG1 of the single images, or an empty XREF to IMG1 when there are none.
void write_images(pak_output_t& out, obj_node_t& node, const vehicle_images_t& images) {
  imagelist_writer_t::instance.write_image_list(out, node, images.empty);
  if (images.freight_sets > 0) {
    imagelist2d_writer_t::instance.write_image_list_2d(out, node, images.freight_rows);
  } else if (images.single_freight.get_count() == images.empty.get_count()) {
    imagelist_writer_t::instance.write_image_list(out, node, images.single_freight);
  } else {
    xref_writer_t::instance.write_xref(out, node, node_type::IMG1, "", false);
  }
}

// The fixed numbers up to the length.
void write_numbers(pak_output_t& out, obj_node_t& node, const datobj_t& obj, const sound_choice_t& sound) {
  LAYOUT.write_version(out, node);
  write_field(out, node, COST, obj.get_int("cost", 0));
  write_field(out, node, PAYLOAD, obj.get_int("payload", 0));
  write_field(out, node, LOADING_TIME, obj.get_int("loading_time", 1000));
  write_field(out, node, SPEED, obj.get_int("speed", 0));
  write_field(out, node, WEIGHT, vehicle_weight(obj.get("weight")));
  write_field(out, node, AXLE_LOAD, obj.get_int("axle_load", 0));
  write_field(out, node, POWER, obj.get_int("power", 0));
  write_field(out, node, RUNNINGCOST, obj.get_int("runningcost", 0));
  write_field(out, node, FIXED_COST, obj.get_int("fixed_cost", 0));
  write_field(out, node, INTRO, intro_date(obj));
  write_field(out, node, RETIRE, retire_date(obj));
  write_field(out, node, GEAR, vehicle_gear(obj.get_int("gear", 100)));

  // Electric track vehicles are stored as track vehicles with an electric engine.
  waytype_t waytype = get_waytype(obj.get("waytype"));
  uint8_t engine;
  if (waytype == ELECTRIFIED_TRACK) {
    waytype = TRACK;
    engine = ENGINE_ELECTRIC;
  } else {
    engine = vehicle_engine_type(obj.get("engine_type"));
  }
  write_field(out, node, WAYTYPE, waytype);
  write_field(out, node, SOUND, sound.number);
  write_field(out, node, ENGINE_TYPE, engine);
  write_field(out, node, LENGTH, obj.get_int("length", 8));
}

// XREF VHCL per constraint of one side; returns their number.
uint32_t write_constraints(pak_output_t& out, obj_node_t& node, const datobj_t& obj, const char* side) {
  slist_tpl<std::string> names = read_constraints(obj, side);
  for (const std::string& name : names) {
    xref_writer_t::instance.write_xref(out, node, node_type::VHCL, name.c_str(), false);
  }
  return names.get_count();
}

// XREF GOOD per freight image set, from freightimagetype[i]; with sets, the
// freight once more behind them.
void write_freight_types(pak_output_t& out, obj_node_t& node, const datobj_t& obj, int freight_sets,
                         const char* freight) {
  for (int i = 0; i < freight_sets; i++) {
    const char* good = obj.get(strformat("freightimagetype[%d]", i));
    if (!present(good)) {
      refuse_fatal("Missing freightimagetype[%i] for %i freight_images!", i, freight_sets + 1);
    }
    xref_writer_t::instance.write_xref(out, node, node_type::GOOD, good, false);
  }
  if (present(obj.get(strformat("freightimagetype[%d]", freight_sets)))) {
    message_printf("WARNING: More freightimagetype (%i) than freight_images (%i)!\n", freight_sets, freight_sets);
    fflush(stdout);
  }
  if (freight_sets > 0) {
    xref_writer_t::instance.write_xref(out, node, node_type::GOOD, freight, false);
  }
}

} // namespace

const node_layout_t* vehicle_writer_t::get_layout() const { return &LAYOUT; }

const char* vehicle_engine_name(uint8_t number) {
  if (number < sizeof ENGINE_NAMES / sizeof ENGINE_NAMES[0]) return ENGINE_NAMES[number];
  return number == ENGINE_UNKNOWN ? "unknown" : nullptr;
}

void vehicle_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  sound_choice_t sound = classify_sound(obj.get("sound"));
  if (sound.name.size() > MAX_SOUND_NAME) {
    refuse(obj, "sound", strformat("the sound name has %zu bytes; at most %zu fit the node",
                          sound.name.size(), MAX_SOUND_NAME));
  }
  uint32_t size = LAYOUT.size();
  if (!sound.name.empty()) size += static_cast<uint32_t>(sound.name.size()) + 1;

  obj_node_t node(this, size, &parent);
  write_name_and_copyright(out, node, obj);
  write_numbers(out, node, obj, sound);

  const char* freight = obj.get("freight");
  if (!present(freight)) freight = "None";
  xref_writer_t::instance.write_xref(out, node, node_type::GOOD, freight, true);
  xref_writer_t::instance.write_xref(out, node, node_type::SMOK, obj.get("smoke"), false);

  vehicle_images_t images = collect_images(obj);
  check_images(images);
  write_images(out, node, images);
  uint32_t prev = write_constraints(out, node, obj, "prev");
  uint32_t next = write_constraints(out, node, obj, "next");
  write_freight_types(out, node, obj, images.freight_sets, freight);

  write_field(out, node, PREV_COUNT, prev);
  write_field(out, node, NEXT_COUNT, next);
  write_field(out, node, FREIGHT_SETS, images.freight_sets);
  if (!sound.name.empty()) {
    const int tail = static_cast<int>(LAYOUT.size());
    node.write_sint8(out, static_cast<int64_t>(sound.name.size()), tail);
    node.write_data_at(out, sound.name.data(), tail + 1, static_cast<int>(sound.name.size()));
  }
  node.finish(out);
}
