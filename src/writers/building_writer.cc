#include "utils/message_sink.h"
#include "writers/building_writer.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "nodes/node_layout.h"
#include "nodes/pak_format.h"
#include "platform/text.h"
#include "utils/log.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/skin_writer.h"
#include "writers/tile_writer.h"
#include "writers/writer_helpers.h"

building_writer_t building_writer_t::instance;

namespace {

// BUIL data. Children: TEXT name, TEXT copyright, one TILE per tile of every
// layout in tile index order, and CURS when `cursor` or `icon` is given.
//
// Each tile image is the key "<side>image[r][i][j][h][p][s]" (side back or
// front; layout, row, column, height level, animation phase, season). With a
// single season a missing key is looked up once more without the season.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t CLASS = u8_field(2, "class (res 0, com 1, ind 2, other 3)");
// The level as written: stored as level - 1, except that curiosities,
// monuments, town halls and headquarters store their passengers.
std::string written_level(int64_t stored, const uint8_t* data, size_t size) {
  if (size < 4) return std::string();
  const uint8_t kind = data[3];
  if (kind == 1 || kind == 2 || kind == 3 || kind == 5 || kind == 7) return strformat("passengers=%lld", static_cast<long long>(stored));
  return strformat("%lld", static_cast<long long>(stored + 1));
}
constexpr node_field_t KIND = u8_field(3, "kind");
constexpr node_field_t LEVEL = as_written(u16_field(4, "level"), "level", written_level);
constexpr node_field_t EXTRA = u32_field(6, "extra data");
using building_node::LAYOUTS;
using building_node::SIZE_X;
using building_node::SIZE_Y;
constexpr node_field_t CLIMATES = u16_field(15, "climates", field_format_t::climates);
constexpr node_field_t ENABLES = u8_field(17, "enables (pax 1, post 2, ware 4)", field_format_t::bits);
constexpr node_field_t FLAGS = u8_field(18, "flags (noinfo 1, noconstruction 2, needs_ground 4)", field_format_t::bits);
constexpr node_field_t CHANCE = u8_field(19, "chance");
constexpr node_field_t INTRO = u16_field(20, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(22, "retire date", field_format_t::month_count);
constexpr node_field_t ANIMATION_TIME = u16_field(24, "animation_time");
constexpr node_field_t UNDERGROUND = u8_field(26, "allow_underground");
const node_layout_t LAYOUT(0x8007, {&VERSION, &CLASS, &KIND, &LEVEL, &EXTRA, &SIZE_X, &SIZE_Y, &LAYOUTS, &CLIMATES,
                           &ENABLES, &FLAGS, &CHANCE, &INTRO, &RETIRE, &ANIMATION_TIME, &UNDERGROUND});

} // namespace

const node_layout_t* building_writer_t::get_layout() const { return &LAYOUT; }

namespace {

const char WHERE[] = "building_writer_t::write_obj()";

using namespace building_node;

constexpr int MAX_SEASONS = 12;
// The phase count of a tile is kept in 8 bits.
constexpr int MAX_PHASES = 255;
// Keys that once made stops and extensions and now end the run.
const char* const OLD_STOP_TYPES[] = {"station", "railstop", "monorailstop", "busstop",
                                      "carstop", "airport",  "wharf"};
const char* const OLD_EXTENSION_TYPES[] = {"hall", "post", "shed"};

struct building_type_t {
  uint8_t building_class = CLASS_OTHER;
  uint8_t kind = KIND_ANY;
  uint32_t extra = 0;
  int32_t level = 0;
};

bool is(const char* type, const char* word) { return compare_ignoring_case(type, word) == 0; }

template <size_t N> bool is_one_of(const char* type, const char* const (&words)[N]) {
  for (const char* word : words) {
    if (is(type, word)) return true;
  }
  return false;
}

// Class, kind, extra data and level from `type`; `level` is the value of
// `level` minus 1. Unknown and obsolete types end the run.
building_type_t read_type(const datobj_t& obj, int32_t level) {
  // The name, for the stop messages, is looked up before the type, so that a
  // stop at an unknown type stands at the type's key.
  const char* name = obj.get("name");
  const char* type = obj.get("type");
  building_type_t t;
  t.level = level;
  if (is(type, "res")) {
    t.building_class = 0;
    t.kind = KIND_TOWN;
  } else if (is(type, "com")) {
    t.building_class = 1;
    t.kind = KIND_TOWN;
  } else if (is(type, "ind")) {
    t.building_class = 2;
    t.kind = KIND_TOWN;
  } else if (is(type, "cur")) {
    t.extra = static_cast<uint16_t>(obj.get_int("build_time", 0));
    t.kind = t.extra != 0 ? KIND_CURIOSITY_TIMED : KIND_CURIOSITY;
    t.level = obj.get_int("passengers", level);
  } else if (is(type, "mon")) {
    t.kind = KIND_MONUMENT;
    t.level = obj.get_int("passengers", level);
  } else if (is(type, "tow")) {
    t.kind = KIND_TOWN_HALL;
    t.extra = static_cast<uint16_t>(obj.get_int("build_time", 0));
    t.level = obj.get_int("passengers", level);
  } else if (is(type, "hq")) {
    t.kind = KIND_HEADQUARTERS;
    t.extra = static_cast<uint16_t>(obj.get_int("hq_level", 0));
    t.level = obj.get_int("passengers", level);
  } else if (is(type, "habour") || is(type, "harbour")) {
    t.kind = KIND_HARBOUR;
    t.extra = 3;
  } else if (is(type, "fac")) {
    t.kind = KIND_FACTORY;
  } else if (is(type, "stop")) {
    t.kind = KIND_STOP;
    t.extra = get_waytype(obj.get("waytype"));
  } else if (is(type, "extension")) {
    t.kind = KIND_EXTENSION;
    // A waytype starting with a blank, a control character or a byte of 128
    // or more counts as not given.
    const char* waytype = obj.get("waytype");
    if (static_cast<signed char>(waytype[0]) > 32) t.extra = get_waytype(waytype);
  } else if (is(type, "depot")) {
    t.kind = KIND_DEPOT;
    t.extra = get_waytype(obj.get("waytype"));
  } else if (is(type, "any") || !*type) {
    t.kind = KIND_ANY;
  } else if (is_one_of(type, OLD_STOP_TYPES)) {
    program_log().fatal(WHERE, "%s is obsolete type for %s; use stop/extension and waytype!", type, name);
  } else if (is_one_of(type, OLD_EXTENSION_TYPES)) {
    program_log().fatal(WHERE, "%s is obsolete type for %s; use extension and waytype!", type, name);
  } else {
    program_log().fatal(WHERE, "%s is obsolete type for %s", type, name);
  }
  return t;
}

// The footprint from `dims`: X, Y and the number of layouts (rotations).
struct footprint_t {
  int16_t x = 1;
  int16_t y = 1;
  uint8_t layouts = 0;

  // Layout r has H(r) rows of W(r) columns: Y x X when r is even, else X x Y.
  int rows(int r) const { return r % 2 == 0 ? y : x; }
  int columns(int r) const { return r % 2 == 0 ? x : y; }
};

footprint_t read_dims(const datobj_t& obj) {
  std::vector<int32_t> dims = obj.get_ints("dims");
  int32_t n = dims[0];
  int32_t x = n >= 1 ? dims[1] : 1;
  int32_t y = n >= 2 ? dims[2] : 1;
  int32_t layouts = n >= 3 ? dims[3] : 0;
  for (int32_t size : {x, y}) {
    if (size < INT16_MIN || size > INT16_MAX) {
      refuse_beyond_format(obj, "dims", strformat("size %d does not fit a signed 16-bit number", size).c_str());
    }
  }
  if (layouts < 0 || layouts > 255) {
    refuse_beyond_format(obj, "dims", strformat("layout count %d does not fit 0 to 255", layouts).c_str());
  }
  footprint_t f;
  f.x = static_cast<int16_t>(x);
  f.y = static_cast<int16_t>(y);
  f.layouts = static_cast<uint8_t>(layouts != 0 ? layouts : x == y ? 1 : 2);

  // Every tile is a child of the BUIL node beside the two TEXT nodes and the
  // CURS node, and its index is 16 bits wide.
  int64_t tiles = 0;
  for (int r = 0; r < f.layouts; r++) {
    if (f.rows(r) > 0 && f.columns(r) > 0) tiles += static_cast<int64_t>(f.rows(r)) * f.columns(r);
  }
  int64_t room = int64_t{pak_format::MAX_CHILDREN} - 2 - ((*obj.get("cursor") || *obj.get("icon")) ? 1 : 0);
  if (tiles > room) {
    refuse_beyond_format(obj, "dims",
                         strformat("%lld tiles, more than the %lld a building can hold",
                                   static_cast<long long>(tiles), static_cast<long long>(room))
                             .c_str());
  }
  return f;
}

// "<side>image[r][i][j]...": put together without printf's formatting, since
// a building's images are looked up key by key, several times each.
std::string indexed_key(const char* side, std::initializer_list<int> indices) {
  std::string key = side;
  key += "image";
  char digits[16];
  for (int index : indices) {
    key += '[';
    key.append(digits, std::to_chars(digits, digits + sizeof digits, index).ptr);
    key += ']';
  }
  return key;
}

std::string image_key(const char* side, int r, int i, int j, int h, int p, int s) {
  return indexed_key(side, {r, i, j, h, p, s});
}

std::string image_key_without_season(const char* side, int r, int i, int j, int h, int p) {
  return indexed_key(side, {r, i, j, h, p});
}

// Seasons run from 0 without gaps; a tile can only continue the run reached so
// far. Only height level 0, phase 0 and the six-number keys are probed.
int count_seasons(const datobj_t& obj, const footprint_t& f) {
  int seasons = 1;
  for (int r = 0; r < f.layouts; r++) {
    for (int i = 0; i < f.rows(r); i++) {
      for (int j = 0; j < f.columns(r); j++) {
        for (const char* side : {"front", "back"}) {
          while (seasons < MAX_SEASONS && *obj.get(image_key(side, r, i, j, 0, 0, seasons))) seasons++;
        }
      }
    }
  }
  return seasons;
}

// Fills `entry` with the height levels of one side of tile (r, i, j) in season
// s. Levels and phases are each taken in an unbroken run from 0; front images
// have only level 0.
void collect_side(const datobj_t& obj, bool front, int r, int i, int j, int s, int seasons,
                  tile_season_images_t& entry) {
  const char* side = front ? "front" : "back";
  for (uint32_t h = 0;; h++) {
    for (int p = 0;; p++) {
      std::string key = image_key(side, r, i, j, static_cast<int>(h), p, s);
      const char* value = obj.get(key);
      if (!*value && seasons == 1) {
        key = image_key_without_season(side, r, i, j, static_cast<int>(h), p);
        value = obj.get(key);
      }
      if (!*value) break;
      if (front && h > 0) {
        message_printf("WARNING: frontimage height MUST be one tile only!\n");
        fflush(nullptr);
        break;
      }
      if (p == MAX_PHASES) {
        refuse_beyond_format(obj, key.c_str(), "more than 255 animation phases in one height level");
      }
      if (p == 0) entry.append();
      entry.back().append(value);
    }
    if (entry.get_count() <= h) break;
  }
}

} // namespace

void building_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);
  write_name_and_copyright(out, node, obj);

  const footprint_t f = read_dims(obj);

  int32_t level = obj.get_int("level", 1) - 1;
  uint8_t flags = 0;
  if (obj.get_int("noinfo", 0) > 0) flags |= 1;
  if (obj.get_int("noconstruction", 0) > 0) flags |= 2;
  if (obj.get_int("needs_ground", 0) > 0) flags |= 4;
  int32_t animation_time = obj.get_int("animation_time", 300);
  // Short values such as "none" or "all" are not climate lists.
  uint16_t climates = 0x00FE;
  const char* climate_list = obj.get("climates");
  if (strlen(climate_list) > 4) climates = get_climates(climate_list);

  building_type_t t = read_type(obj, level);

  // The name first, so that the stop stands at the key it is about.
  const char* name = obj.get("name");
  if (obj.get_int("extension_building", 0) > 0) {
    program_log().fatal(WHERE, "extension_building is obsolete keyword for %s; use stop/extension and waytype!",
                        name);
  }

  uint8_t enables = 0;
  if (obj.get_int("enables_pax", 0) > 0) enables |= 1;
  if (obj.get_int("enables_post", 0) > 0) enables |= 2;
  if (obj.get_int("enables_ware", 0) > 0 || t.kind == KIND_FACTORY) enables |= 4;

  // These kinds store `level` itself, not `level` minus 1.
  switch (t.kind) {
  case KIND_EXTENSION:
  case KIND_STOP:
  case KIND_HARBOUR:
  case KIND_DEPOT:
  case KIND_FACTORY:
    t.level++;
    break;
  default:
    break;
  }

  int32_t chance = obj.get_int("chance", 100);
  uint16_t intro = intro_date(obj);
  uint16_t retire = retire_date(obj);
  uint8_t underground = static_cast<uint8_t>(obj.get_int("allow_underground", 2));
  if (underground > 2) underground = 2;

  const int seasons = count_seasons(obj, f);

  int index = 0;
  for (int r = 0; r < f.layouts; r++) {
    for (int i = 0; i < f.rows(r); i++) {
      for (int j = 0; j < f.columns(r); j++) {
        tile_images_t back;
        tile_images_t front;
        for (int s = 0; s < seasons; s++) {
          collect_side(obj, true, r, i, j, s, seasons, front.append());
          collect_side(obj, false, r, i, j, s, seasons, back.append());
        }
        tile_writer_t::instance.write_tile(out, node, index++, seasons, back, front);
      }
    }
  }

  LAYOUT.write_version(out, node);
  write_field(out, node, CLASS, t.building_class);
  write_field(out, node, KIND, t.kind);
  write_field(out, node, LEVEL, t.level);
  write_field(out, node, EXTRA, t.extra);
  write_field(out, node, SIZE_X, f.x);
  write_field(out, node, SIZE_Y, f.y);
  write_field(out, node, LAYOUTS, f.layouts);
  write_field(out, node, CLIMATES, climates);
  write_field(out, node, ENABLES, enables);
  write_field(out, node, FLAGS, flags);
  write_field(out, node, CHANCE, chance);
  write_field(out, node, INTRO, intro);
  write_field(out, node, RETIRE, retire);
  write_field(out, node, ANIMATION_TIME, animation_time);
  write_field(out, node, UNDERGROUND, underground);

  if (*obj.get("cursor") || *obj.get("icon")) {
    write_cursor_and_icon(out, node, obj);
  }
  node.finish(out);
}
