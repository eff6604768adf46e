#include "writers/building_writer.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "nodes/pak_format.h"
#include "utils/log.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/skin_writer.h"
#include "writers/tile_writer.h"
#include "writers/writer_helpers.h"

building_writer_t building_writer_t::instance;

// BUIL data, 27 bytes:
//   0 u16 version 0x8007      2 u8 class          3 u8 kind
//   4 u16 level               6 u32 extra data (kept to 16 bits)
//  10 u16 size X             12 u16 size Y       14 u8 layouts
//  15 u16 climates           17 u8 enables       18 u8 flags
//  19 u8 chance              20 u16 intro date   22 u16 retire date
//  24 u16 animation time     26 u8 allow_underground (0 to 2)
// Children: TEXT name, TEXT copyright, one TILE per tile of every layout in
// tile index order, and CURS when `cursor` or `icon` is given.
//
// Each tile image is the key "<side>image[r][i][j][h][p][s]" (side back or
// front; layout, row, column, height level, animation phase, season). With a
// single season a missing key is looked up once more without the season.

namespace {

const char WHERE[] = "building_writer_t::write_obj()";

// The building kinds stored at offset 3.
enum : uint8_t {
  KIND_TOWN = 0,
  KIND_CURIOSITY_TIMED = 1,
  KIND_CURIOSITY = 2,
  KIND_MONUMENT = 3,
  KIND_FACTORY = 4,
  KIND_TOWN_HALL = 5,
  KIND_ANY = 6,
  KIND_HEADQUARTERS = 7,
  KIND_HARBOUR = 11,
  KIND_DEPOT = 33,
  KIND_STOP = 34,
  KIND_EXTENSION = 35,
};

// The building class stored at offset 2: res, com, ind, or none of them.
constexpr uint8_t CLASS_OTHER = 3;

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

bool is(const char* type, const char* word) { return strcasecmp(type, word) == 0; }

template <size_t N> bool is_one_of(const char* type, const char* const (&words)[N]) {
  for (const char* word : words) {
    if (is(type, word)) return true;
  }
  return false;
}

// Class, kind, extra data and level from `type`; `level` is the value of
// `level` minus 1. Unknown and obsolete types end the run.
building_type_t read_type(const datobj_t& obj, int32_t level) {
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
    program_log().fatal(WHERE, "%s is obsolete type for %s; use stop/extension and waytype!", type,
                        obj.get("name"));
  } else if (is_one_of(type, OLD_EXTENSION_TYPES)) {
    program_log().fatal(WHERE, "%s is obsolete type for %s; use extension and waytype!", type,
                        obj.get("name"));
  } else {
    program_log().fatal(WHERE, "%s is obsolete type for %s", type, obj.get("name"));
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

std::string image_key(const char* side, int r, int i, int j, int h, int p, int s) {
  return strformat("%simage[%d][%d][%d][%d][%d][%d]", side, r, i, j, h, p, s);
}

std::string image_key_without_season(const char* side, int r, int i, int j, int h, int p) {
  return strformat("%simage[%d][%d][%d][%d][%d]", side, r, i, j, h, p);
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
        printf("WARNING: frontimage height MUST be one tile only!\n");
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
  obj_node_t node(this, 27, &parent);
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

  if (obj.get_int("extension_building", 0) > 0) {
    program_log().fatal(WHERE, "extension_building is obsolete keyword for %s; use stop/extension and waytype!",
                        obj.get("name"));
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

  node.write_uint16(out, 0x8007, 0);
  node.write_uint8(out, t.building_class, 2);
  node.write_uint8(out, t.kind, 3);
  node.write_uint16(out, t.level, 4);
  node.write_uint32(out, t.extra, 6);
  node.write_uint16(out, f.x, 10);
  node.write_uint16(out, f.y, 12);
  node.write_uint8(out, f.layouts, 14);
  node.write_uint16(out, climates, 15);
  node.write_uint8(out, enables, 17);
  node.write_uint8(out, flags, 18);
  node.write_uint8(out, chance, 19);
  node.write_uint16(out, intro, 20);
  node.write_uint16(out, retire, 22);
  node.write_uint16(out, animation_time, 24);
  node.write_uint8(out, underground, 26);

  if (*obj.get("cursor") || *obj.get("icon")) {
    write_cursor_and_icon(out, node, obj);
  }
  node.finish(out);
}
