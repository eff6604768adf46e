/*
 * Holds a table of the object types a definition can describe, with the key patterns each type
 * knows, and answers questions about it. Small builder functions make single keys, key groups
 * shared by several types are joined with operator+, and make_types assembles the whole on the
 * first call of schema_types. A lookup goes from schema_of to match_key, which tries the type's
 * patterns in order and lets fits_from compare key and pattern, taking placeholder words from
 * schema_words. schema_json writes the same tables out as JSON, so an edit to a table changes both
 * matching and export.
 */
#include "definitions/schema.h"

#include <cstring>
#include <deque>

#include "utils/json_text.h"
#include "utils/strformat.h"

namespace {

using K = schema_key_t;
using kind = value_kind_t;

// The default is kept as text, not as a number, so it can also hold a rule such as "level - 1" or
// the marker "required", which schema_json looks for. The bits and the sign describe the range of
// the value; nothing here checks a value against them.
K integer(const char* pattern, int bits, bool is_signed, const char* default_value, const char* description,
          const char* unit = "") {
  K k{pattern, kind::integer};
  k.bits = bits;
  k.is_signed = is_signed;
  k.default_value = default_value;
  k.unit = unit;
  k.description = description;
  return k;
}
// An integer the writer turns into another number before storing it: any
// 32-bit value is read.
K computed(const char* pattern, const char* default_value, const char* description, const char* unit = "") {
  // The range given is that of the number read, not of the number stored. The speed of a citycar,
  // for example, is stored in 16 bits after a multiplication, yet its entry says 32 bits, signed.
  return integer(pattern, 32, true, default_value, description, unit);
}
K flag(const char* pattern, const char* description, const char* default_value = "0") {
  K k{pattern, kind::flag};
  k.default_value = default_value;
  k.description = description;
  return k;
}
K text(const char* pattern, const char* default_value, const char* description) {
  K k{pattern, kind::text};
  k.default_value = default_value;
  k.description = description;
  return k;
}
// The type given here is the name of another entry of make_types, such as "good" or "smoke".
// Renaming a type there means changing the references to it as well, as nothing checks that the
// two agree.
K reference(const char* pattern, const char* type, const char* default_value, const char* description) {
  K k{pattern, kind::reference};
  k.refers_to = type;
  k.default_value = default_value;
  k.description = description;
  return k;
}
// A reference the game may leave unresolved: the object loads without it.
K optional_reference(const char* pattern, const char* type, const char* default_value, const char* description,
                     const char* no_object = "") {
  // The no_object word is a value that stands for "no object" and so must not be looked up as a
  // name. The vehicle constraints pass "none" for it; when it is left empty, schema_json omits the
  // entry.
  K k = reference(pattern, type, default_value, description);
  k.may_be_absent = true;
  k.no_object = no_object;
  return k;
}
// The words are one string separated by spaces, which schema_json splits with split_words, so a
// single word cannot contain a space. An unlisted word is not an error for this kind: a factory's
// location falls back to land, and an engine_type to diesel.
K word(const char* pattern, const char* words, const char* default_value, const char* description) {
  K k{pattern, kind::word};
  k.words = words;
  k.default_value = default_value;
  k.description = description;
  return k;
}
// A word list the writer holds to: any other word stops it.
K strict_word(const char* pattern, const char* words, const char* default_value, const char* description) {
  K k = word(pattern, words, default_value, description);
  k.other_words_stop = true;
  return k;
}
// No word list is attached, because the valid names are those of the way type table and not part
// of this schema.
K waytype(const char* pattern, const char* default_value, const char* description) {
  K k{pattern, kind::waytype};
  k.default_value = default_value;
  k.description = description;
  return k;
}
K climates(const char* default_value, const char* description) {
  K k{"climates", kind::climates};
  k.default_value = default_value;
  k.description = description;
  return k;
}
// The bound_key names the key, or key pattern, that limits the indices, and bounds puts the limit
// into words for a reader. Matching does not apply either of them: a key with an index beyond the
// limit still fits the pattern.
K image(const char* pattern, const char* description, const char* bound_key = "", const char* bounds = "") {
  K k{pattern, kind::image};
  k.description = description;
  k.bound_key = bound_key;
  k.bounds = bounds;
  return k;
}
K of_kind(const char* pattern, value_kind_t value_kind, const char* default_value, const char* description,
          const char* unit = "") {
  K k{pattern, value_kind};
  k.default_value = default_value;
  k.description = description;
  k.unit = unit;
  return k;
}

using keys_t = std::vector<K>;

// Takes the left list by value, so the caller's list stays as it was and the copy is extended and
// returned. The keys of the right list come after those of the left, and that order is kept in
// match_key, where the first fitting pattern wins, and in the JSON output.
keys_t operator+(keys_t a, const keys_t& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

keys_t common() {
  return {
      text("obj", "required", "the object type"),
      text("name", "", "the object's name; other objects refer to it by this name"),
      text("copyright", "", "the author's line, stored with the object"),
  };
}

keys_t dates() {
  return {
      of_kind("intro_year", kind::year, "1900", "year the object becomes available", "year"),
      of_kind("intro_month", kind::month, "1", "month of that year, 1 to 12", "month"),
      of_kind("retire_year", kind::year, "2999", "year the object is retired", "year"),
      of_kind("retire_month", kind::month, "1", "month of that year, 1 to 12", "month"),
  };
}

// The default is descriptive text for the reader of the schema. It differs by type: buildings and
// roadsigns pass "none", while bridges, tunnels, ways and way objects keep "no image".
keys_t cursor_icon(const char* default_value = "no image") {
  K cursor = image("cursor", "the mouse cursor shown while building the object");
  K icon = image("icon", "the icon of the object in the game's menus");
  cursor.default_value = default_value;
  icon.default_value = default_value;
  return {cursor, icon};
}

// The image keys of a way or a way object layer `prefix`, plain and with a season.
keys_t way_layer(const std::string& prefix, bool seasons) {
  // Composed patterns live as long as the schema; a deque keeps them in place.
  static std::deque<std::string> patterns;
  // With the prefix "front" the first pattern becomes "frontimage[<connection>]"; with an empty
  // prefix it is "image[<connection>]". A call adds three patterns, or six with seasons, to the
  // static deque, which is never emptied. That stays bounded because make_types runs only once,
  // from the static in schema_types.
  keys_t keys;
  auto add = [&](const std::string& pattern, const char* description) {
    patterns.push_back(pattern);
    // The key points into the string just stored, so that string must not move afterwards.
    // Appending to a deque leaves existing elements in place; a vector would move them when it
    // grows, and the characters of short strings often lie inside the string object itself.
    K k = image(patterns.back().c_str(), description);
    k.default_value = "no image";
    // The limit is added only to the patterns that have a season index. The plain forms are also
    // made when seasons is true, and a season limit would make no sense for them.
    if (seasons && pattern.find("<season>") != std::string::npos) k.bounds = "<season> is 0 or 1";
    keys.push_back(k);
  };
  add(prefix + "image[<connection>]", "the image for one set of connections");
  add(prefix + "imageup[<slope>]", "the image on one slope (3, 6, 9, 12)");
  add(prefix + "diagonal[<diagonal>]", "the image of one diagonal");
  if (seasons) {
    add(prefix + "image[<connection>][<season>]", "the image for one set of connections in one season");
    add(prefix + "imageup[<slope>][<season>]", "the image on one slope in one season");
    add(prefix + "diagonal[<diagonal>][<season>]", "the image of one diagonal in one season");
  }
  return keys;
}

// Shared by the building and factory types, so a key added or changed here affects both. The image
// patterns come with six indices and with five; as every index has its own brackets, a key can fit
// only one of the two forms.
keys_t building_keys() {
  keys_t keys = {
      strict_word("type", "res com ind cur mon tow hq harbour habour fac stop extension depot any", "any",
                  "what the building is; PAK stops at any other word"),
      integer("level", 16, false, "1", "level; for town buildings and the like stored as level - 1"),
      of_kind("dims", kind::list, "1,1", "size x,y in tiles, optionally x,y,layouts"),
      climates("all but water", "climates the building may stand in"),
      integer("chance", 8, false, "100", "chance to be built", "percent"),
      integer("animation_time", 16, false, "300", "time of one animation phase", "ms"),
      integer("allow_underground", 8, false, "2", "0, 1 or 2; larger values are stored as 2"),
      flag("enables_pax", "accepts passengers"),
      flag("enables_post", "accepts mail"),
      flag("enables_ware", "accepts goods"),
      flag("noinfo", "no info window"),
      flag("noconstruction", "no construction phase shown"),
      flag("needs_ground", "draws the ground under the building"),
      flag("extension_building", "an old key: a value above 0 stops the run"),
      image("backimage[<layout>][<row>][<column>][<height>][<phase>][<season>]",
            "back image of one tile, height level, animation phase and season", "dims",
            "<layout> below the layouts of dims; <row> and <column> within dims (turned for odd layouts)"),
      image("frontimage[<layout>][<row>][<column>][<height>][<phase>][<season>]",
            "front image of one tile, animation phase and season (height 0 only)", "dims",
            "<layout> below the layouts of dims; <row> and <column> within dims (turned for odd layouts)"),
      image("backimage[<layout>][<row>][<column>][<height>][<phase>]",
            "back image of one tile, height level and animation phase, with one season", "dims",
            "<layout> below the layouts of dims; <row> and <column> within dims (turned for odd layouts)"),
      image("frontimage[<layout>][<row>][<column>][<height>][<phase>]",
            "front image of one tile and animation phase, with one season", "dims",
            "<layout> below the layouts of dims; <row> and <column> within dims (turned for odd layouts)"),
  };
  // These keys matter only for some values of "type", as their descriptions say. Matching does not
  // look at that value, so hq_level fits the schema of a building of any type.
  keys = keys + keys_t{
      integer("passengers", 16, false, "level - 1", "for cur, mon, tow and hq: stored instead of the level"),
      integer("build_time", 16, false, "0", "for cur (a value other than 0 makes a timed curiosity) and tow"),
      integer("hq_level", 16, false, "0", "for hq: the headquarters level"),
      waytype("waytype", "none", "for stop and depot (required there) and extension (optional)"),
  };
  return keys + dates() + cursor_icon("none");
}

// The order of the types is the order in the JSON output. Inside a type the order of the keys
// decides which pattern match_key returns when several fit, so a more general pattern belongs
// after a more specific one.
std::vector<type_schema_t> make_types() {
  const char* engines = "steam diesel electric bio sail fuel_cell hydrogene battery unknown";
  std::vector<type_schema_t> types;
  // Both spellings of the length key are listed, so that a definition using the older one still
  // finds a pattern for it. The images likewise have a plain and a seasonal form, told apart by
  // the number of brackets.
  types.push_back({"bridge", "a bridge carrying one way type", common() + keys_t{
      waytype("waytype", "required", "the way it carries"),
      integer("topspeed", 16, false, "999", "top speed", "km/h"),
      integer("cost", 32, false, "0", "building cost"),
      integer("maintenance", 32, false, "1000", "maintenance"),
      integer("pillar_distance", 8, false, "0", "tiles between pillars; 0 means no pillars", "tiles"),
      integer("pillar_asymmetric", 8, false, "0", "pillar placement flag"),
      integer("max_length", 8, false, "0", "greatest length", "tiles"),
      integer("max_lenght", 8, false, "0", "older spelling of max_length; max_length wins", "tiles"),
      integer("max_height", 8, false, "0", "greatest height", "levels"),
      image("backimage[<axis>]", "the middle, back layer"),
      image("frontimage[<axis>]", "the middle, front layer"),
      image("backstart[<side>]", "the start on flat ground, back layer"),
      image("frontstart[<side>]", "the start on flat ground, front layer"),
      image("backramp[<side>]", "the ramp on a slope, back layer"),
      image("frontramp[<side>]", "the ramp on a slope, front layer"),
      image("backpillar[<pillar>]", "a pillar, read only when pillar_distance is not 0"),
      image("backimage[<axis>][<season>]", "the middle in one season, back layer", "backimage[ns][<season>]",
            "seasons run from 0 up to the first missing backimage[ns][<season>]"),
      image("frontimage[<axis>][<season>]", "the middle in one season, front layer"),
      image("backstart[<side>][<season>]", "the start in one season, back layer"),
      image("frontstart[<side>][<season>]", "the start in one season, front layer"),
      image("backramp[<side>][<season>]", "the ramp in one season, back layer"),
      image("frontramp[<side>][<season>]", "the ramp in one season, front layer"),
      image("backpillar[<pillar>][<season>]", "a pillar in one season"),
  } + dates() + cursor_icon()});
  types.push_back({"building", "a building standing on one or more tiles", common() + building_keys()});
  types.push_back({"citycar", "a private car driving in towns", common() + keys_t{
      integer("distributionweight", 16, false, "1", "how often it appears"),
      computed("speed", "80", "speed; stored x 16 in 16 bits", "km/h"),
      image("image[<dir>]", "the car in one direction"),
  } + dates()});
  // The brackets of waytype and speed hold fixed digits, not placeholders, so they are compared
  // character by character: "waytype[1]" fits, while "waytype[2]" fits no key of this type.
  types.push_back({"crossing", "a crossing of two ways", common() + keys_t{
      waytype("waytype[0]", "required", "the first way"),
      waytype("waytype[1]", "required", "the second way; must differ from the first"),
      integer("speed[0]", 16, false, "required", "top speed on the first way; must not be 0", "km/h"),
      integer("speed[1]", 16, false, "required", "top speed on the second way; must not be 0", "km/h"),
      integer("animation_time_open", 32, false, "0", "duration of the opening animation", "ms"),
      integer("animation_time_closed", 32, false, "0", "duration of the closing animation", "ms"),
      of_kind("sound", kind::sound, "no sound", "a sound number, or the name of a sound (at most 237 bytes)"),
      image("openimage[<axis>][<frame>]", "the open crossing, back layer; at least one frame each"),
      image("front_openimage[<axis>][<frame>]", "the open crossing, front layer"),
      image("closedimage[<axis>][<frame>]", "the closed crossing, back layer"),
      image("front_closedimage[<axis>][<frame>]", "the closed crossing, front layer"),
  } + dates()});
  // Starts from all the building keys, since a factory definition also describes its building. The
  // field keys exist in two forms, plain for a single field kind and with <i> for several, and
  // each needs its own entry because a pattern without brackets does not fit an indexed key.
  types.push_back({"factory", "a factory: its building, goods, smoke and fields", common() + building_keys() + keys_t{
      integer("mapcolor", 8, false, "required", "colour on the map; 255 is not allowed"),
      word("location", "land water city", "land", "where it is placed; other values are land"),
      integer("productivity", 16, false, "10", "productivity"),
      integer("range", 16, false, "10", "range", "tiles"),
      integer("distributionweight", 16, false, "1", "how often it is chosen"),
      integer("pax_level", 16, false, "12", "passenger level"),
      integer("expand_probability", 16, false, "0", "chance to expand"),
      integer("expand_minimum", 16, false, "0", "expansion minimum"),
      integer("expand_range", 16, false, "0", "expansion range", "tiles"),
      integer("expand_times", 16, false, "0", "how often it expands"),
      computed("electricity_boost", "1000", "boost by electricity (stored in 256ths, rounded)", "thousandths"),
      computed("passenger_boost", "0", "boost by passengers", "thousandths"),
      computed("mail_boost", "0", "boost by mail", "thousandths"),
      integer("electricity_amount", 16, false, "65535", "electricity needed"),
      integer("passenger_demand", 16, false, "65535", "passengers wanted"),
      integer("mail_demand", 16, false, "65535", "mail wanted"),
      reference("inputgood[<i>]", "good", "none", "good consumed, i from 0 up to the first missing one"),
      integer("inputcapacity[<i>]", 16, false, "0", "storage for it"),
      integer("inputsupplier[<i>]", 16, false, "0", "number of suppliers"),
      computed("inputfactor[<i>]", "100", "consumption (stored in 256ths)", "percent"),
      reference("outputgood[<i>]", "good", "none", "good produced, i from 0 up to the first missing one"),
      integer("outputcapacity[<i>]", 16, false, "0", "storage for it"),
      computed("outputfactor[<i>]", "100", "production (stored in 256ths)", "percent"),
      reference("smoke", "smoke", "none", "name of a smoke object; smoketile, smokeoffset and smokespeed are read only with it"),
      of_kind("smoketile", kind::coord, "0,0", "tile of the building the smoke rises from, x,y"),
      of_kind("smokeoffset", kind::coord, "0,0", "offset of the smoke in that tile, x,y", "pixels"),
      integer("smokespeed", 16, true, "0", "speed of the smoke"),
      reference("fields", "field", "none", "name of one field object: the factory grows fields of that kind"),
      reference("fields[<i>]", "field", "none", "instead of fields: several field kinds, i from 0 up to the first missing one"),
      integer("has_snow", 8, false, "1", "the field has a snow image"),
      integer("has_snow[<i>]", 8, false, "1", "field kind i has a snow image"),
      integer("production_per_field", 16, false, "16", "production per field"),
      integer("production_per_field[<i>]", 16, false, "16", "production per field of kind i"),
      integer("storage_capacity", 16, false, "0", "storage per field"),
      integer("storage_capacity[<i>]", 16, false, "0", "storage per field of kind i"),
      integer("spawn_weight", 16, false, "1000", "how often that kind is chosen"),
      integer("spawn_weight[<i>]", 16, false, "1000", "how often kind i is chosen"),
      integer("probability_to_spawn", 16, false, "10", "chance to grow a field"),
      integer("max_fields", 16, false, "25", "greatest number of fields"),
      integer("min_fields", 16, false, "5", "smallest number of fields"),
      integer("start_fields", 16, false, "5", "fields at the start"),
  }});
  types.push_back({"good", "a good that vehicles carry and factories make", common() + keys_t{
      text("metric", "", "unit in which amounts are shown, such as tonnes"),
      integer("value", 16, false, "0", "value of one unit"),
      integer("catg", 8, false, "0", "category"),
      integer("speed_bonus", 16, false, "0", "bonus for fast delivery"),
      integer("weight_per_unit", 16, false, "100", "weight of one unit", "kg"),
      integer("mapcolor", 8, false, "255", "colour index of the good on the map"),
  }});
  // Neither <set> nor <n> has a word list in schema_words, so both stand for a number. Reading up
  // to the first gap is not checked here: a key behind a gap still fits.
  types.push_back({"ground", "ground images of the landscape", common() + keys_t{
      image("image[<set>][<n>]", "image n of set set; sets and images each run from 0 up to the first gap"),
  }});
  // The two image patterns both have two brackets but cannot be confused: <set> takes digits only
  // and <dir> takes direction words. So "image[0][1]" fits the first and "image[ne][1]" the
  // second. A digit word among the directions would end this separation.
  types.push_back({"ground_obj", "an object lying on the ground, still or moving", common() + keys_t{
      climates("all but arctic", "climates it appears in"),
      integer("distributionweight", 16, false, "3", "how often it appears"),
      integer("seasons", 8, false, "1", "number of seasons; a still object needs at least one"),
      flag("trees_on_top", "trees may stand on it (any value but 0)", "1"),
      integer("speed", 16, false, "0", "speed; 0 for an object that does not move", "km/h"),
      waytype("waytype", "none", "the way it moves on"),
      integer("cost", 32, true, "0", "cost of removing it"),
      image("image[<set>][<season>]", "a still object: image set and season", "seasons",
            "<season> is 0 to seasons - 1; sets run from 0 up to the first missing season 0"),
      image("image[<dir>][<season>]", "a moving object: direction and season", "seasons",
            "<season> is 0 to seasons - 1; every direction needs every season"),
  }});
  types.push_back({"pedestrian", "a pedestrian walking in towns", common() + keys_t{
      integer("distributionweight", 16, false, "1", "how often it appears"),
      image("image[<dir>]", "the pedestrian in one direction"),
  }});
  types.push_back({"roadsign", "a sign or signal standing on a way", common() + keys_t{
      waytype("waytype", "required", "the way it stands on"),
      integer("min_speed", 16, false, "0", "minimum speed", "km/h"),
      computed("cost", "500", "building cost; stored x 100 in 32 bits"),
      flag("single_way", "one-way sign"),
      flag("free_route", "free route sign"),
      flag("is_private", "private way sign"),
      flag("is_signal", "a signal"),
      flag("is_presignal", "a pre-signal"),
      flag("no_foreground", "has no front image"),
      flag("is_longblocksignal", "a long block signal"),
      flag("end_of_choose", "end of a choose block"),
      image("image[<n>]", "the sign's images, in groups of four"),
  } + dates() + cursor_icon("none")});
  // Six types share one key list and differ only in name. "smoke" and "field" are also the targets
  // of references in the factory type, so these names have to stay in step with the refers_to
  // values there.
  for (const char* skin : {"cursor", "field", "menu", "misc", "smoke", "symbol"}) {
    types.push_back({skin, "a set of images", common() + keys_t{
        image("image[<n>]", "image n, from 0 up to the first missing one"),
    }});
  }
  types.push_back({"sound", "a sound", common() + keys_t{
      integer("sound_nr", 16, true, "-1", "sound number (-1 is stored as 65535)"),
      text("sound_name", "", "name of the sound file"),
  }});
  // The limit of five growth stages stands only in the bounds text. <stage> takes any number, so
  // "image[7][0]" fits the pattern although the description allows 0 to 4.
  types.push_back({"tree", "a tree", common() + keys_t{
      climates("all but arctic", "climates it grows in"),
      integer("distributionweight", 8, false, "3", "how often it grows"),
      integer("seasons", 8, false, "1", "number of seasons"),
      image("image[<stage>][<season>]", "growth stage 0 to 4 in one season", "seasons",
            "<stage> is 0 to 4; <season> is 0 to seasons - 1; every stage needs every season"),
  }});
  // The <portal> words include pairs such as "n", "nl" and "nr", where one word begins another.
  // Their order in the list does not matter, because fits_from goes on to the next word when the
  // rest of the key does not fit.
  types.push_back({"tunnel", "a tunnel for one way type", common() + keys_t{
      waytype("waytype", "required", "the way it carries"),
      reference("way", "way", "none", "name of the way laid inside it; optional"),
      integer("topspeed", 32, true, "999", "top speed", "km/h"),
      integer("cost", 32, false, "0", "building cost"),
      integer("maintenance", 32, false, "1000", "maintenance"),
      image("backimage[<portal>]", "the portal, back layer (season 0)"),
      image("frontimage[<portal>]", "the portal, front layer (season 0)"),
      image("backimage[<portal>][<season>]", "the portal in one season, back layer"),
      image("frontimage[<portal>][<season>]", "the portal in one season, front layer"),
  } + dates() + cursor_icon()});
  // The constraint keys have a fixed first bracket and a numbered second one, so match_key reports
  // one part for "constraint[prev][0]", the number 0. The two freightimage forms differ in their
  // number of brackets, and the longer one names the key emptyimage[<dir>] as its bound, since the
  // empty images decide which directions are needed.
  types.push_back({"vehicle", "a vehicle running on one way type", common() + keys_t{
      waytype("waytype", "required", "the way it runs on (electrified_track is stored as track with an electric engine)"),
      reference("freight", "good", "None", "name of the good it carries"),
      integer("payload", 16, false, "0", "how many units it carries"),
      integer("cost", 32, false, "0", "purchase cost"),
      integer("runningcost", 16, false, "0", "running cost"),
      integer("fixed_cost", 16, false, "0", "fixed cost"),
      integer("speed", 16, false, "0", "top speed", "km/h"),
      integer("power", 32, false, "0", "power", "kW"),
      computed("gear", "100", "gear; stored as gear x 64 / 100", "percent"),
      of_kind("weight", kind::decimal, "0", "weight; may have a fraction, stored x 1000, rounded", "t"),
      integer("axle_load", 16, false, "0", "axle load", "t"),
      integer("loading_time", 16, false, "1000", "loading time", "ms"),
      integer("length", 8, false, "8", "length"),
      word("engine_type", engines, "diesel", "the engine; any other word is diesel"),
      of_kind("sound", kind::sound, "no sound", "a sound number, or the name of a sound, at most 127 bytes"),
      optional_reference("smoke", "smoke", "none", "name of a smoke object"),
      optional_reference("constraint[prev][<i>]", "vehicle", "none",
                "vehicles that may be coupled before it, i from 0 up to the first missing one; none for no vehicle",
                "none"),
      optional_reference("constraint[next][<i>]", "vehicle", "none", "vehicles that may be coupled behind it",
                         "none"),
      optional_reference("freightimagetype[<i>]", "good", "none", "with freight image sets: the good shown by set i"),
      image("emptyimage[<dir>]", "the vehicle empty, for 4 directions (s, w, sw, se) or all 8"),
      image("freightimage[<dir>]", "the vehicle loaded: one image for each direction that has an empty image"),
      image("freightimage[<i>][<dir>]", "freight image set i: the load of good freightimagetype[<i>]",
            "emptyimage[<dir>]", "every set needs an image for every direction that has an empty image"),
  } + dates()});
  // The plain layer and the "front" layer are generated from the same code and so accept the same
  // connections, slopes and diagonals. Both come with and without a season index.
  types.push_back({"way", "a road, track, canal or other way", common() + keys_t{
      waytype("waytype", "required", "the way type"),
      integer("system_type", 8, false, "0", "kind of system; with waytype=track, 5 makes a monorail and 7 a tram track"),
      integer("cost", 32, false, "100", "building cost per tile"),
      integer("maintenance", 32, false, "100", "maintenance per tile"),
      integer("topspeed", 32, true, "999", "top speed on it", "km/h"),
      integer("max_weight", 32, false, "999", "maximum weight", "t"),
      computed("draw_as_ding", "0", "drawing flag, stored as 1 only for the value 1"),
  } + way_layer("", true) + way_layer("front", true) + dates() + cursor_icon()});
  // The layers are made without seasons, so "frontimage[ns]" fits here but "frontimage[ns][0]"
  // does not, unlike for a way.
  types.push_back({"way-object", "an object built along a way, such as overhead wires", common() + keys_t{
      waytype("waytype", "required", "the way it is built on"),
      waytype("own_waytype", "required", "its own way type"),
      integer("cost", 32, false, "100", "building cost per tile"),
      integer("maintenance", 32, false, "100", "maintenance per tile"),
      integer("topspeed", 32, true, "999", "top speed", "km/h"),
  } + way_layer("front", false) + way_layer("back", false) + dates() + cursor_icon()});
  return types;
}

// The 26 connection names of ways, as the way images are keyed.
const char* const CONNECTIONS =
    "- n e ne s ns se nse w nw ew new sw nsw sew nsew nse1 new1 nsw1 sew1 nsew1 nse2 new2 nsw2 sew2 nsew2";

// The terminating null is handled like a space, so the last word is stored before the loop ends.
// Empty words are dropped: several spaces in a row, or spaces at either end, add nothing, and an
// empty text gives an empty list.
std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> words;
  std::string w;
  for (const char* p = text;; p++) {
    if (*p == ' ' || !*p) {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (!*p) break;
    } else {
      w += *p;
    }
  }
  return words;
}

// Null is a meaningful answer: fits_from then reads the placeholder as a number, as for <season>
// or <i>. A misspelt word placeholder would therefore quietly accept digits in place of words. The
// pointer leads into the static table of schema_words and needs no freeing.
const std::vector<std::string>* words_of(const std::string& placeholder) {
  for (const schema_words_t& w : schema_words()) {
    if (placeholder == w.placeholder) return &w.words;
  }
  return nullptr;
}

// Tests for the ASCII digits directly, so the result does not depend on the locale, and a negative
// char is simply not a digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Compares literal characters one by one and, at a placeholder, tries a value and calls itself for
// the rest of pattern and key. The collected parts are put back to their earlier length whenever
// an attempt fails, so a false result leaves the list as it was on entry. A null parts pointer
// means that only the answer is wanted.
bool fits_from(const char* pattern, const char* key, std::vector<key_part_t>* parts) {
  while (*pattern) {
    if (*pattern != '<') {
      if (*pattern != *key) return false;
      pattern++;
      key++;
      continue;
    }
    const char* close = strchr(pattern, '>');
    if (!close) return false;
    // The angle brackets stay in the text, because the entries of schema_words are written with
    // them.
    std::string placeholder(pattern, static_cast<size_t>(close - pattern + 1));
    const char* rest = close + 1;
    size_t before = parts ? parts->size() : 0;
    if (const std::vector<std::string>* words = words_of(placeholder)) {
      // A word may fit the start of the key and still be wrong. For "image[ne]" against
      // "image[<dir>]", "n" is tried first, the rest then compares "]" with "e" and fails, the
      // part is removed, and later "ne" succeeds. Stopping at the first word that fits the start
      // would reject such keys.
      for (const std::string& w : *words) {
        if (strncmp(key, w.c_str(), w.size()) != 0) continue;
        if (parts) parts->push_back(key_part_t{placeholder, w});
        if (fits_from(rest, key + w.size(), parts)) return true;
        if (parts) parts->resize(before);
      }
      return false;
    }
    // Takes all digits at once and never retries with fewer, which is enough as long as a pattern
    // has no digit right after a number placeholder. At least one digit is needed, so "image[]"
    // fits nothing. The digits are kept as written: "007" stays "007", and no size limit applies.
    size_t n = 0;
    while (is_digit(key[n])) n++;
    if (n == 0) return false;
    if (parts) parts->push_back(key_part_t{placeholder, std::string(key, n)});
    if (fits_from(rest, key + n, parts)) return true;
    if (parts) parts->resize(before);
    return false;
  }
  // The key has to end together with the pattern; otherwise "cost" would also accept "cost2".
  return *key == '\0';
}

} // namespace

// The returned names appear as "kind" in the JSON output, so changing one changes that format. The
// switch has no default label, which lets compilers warn when a new kind lacks a case; the return
// after it serves values outside the enumeration.
const char* value_kind_name(value_kind_t k) {
  switch (k) {
    case kind::integer: return "integer";
    case kind::flag: return "flag";
    case kind::decimal: return "decimal";
    case kind::year: return "year";
    case kind::month: return "month";
    case kind::waytype: return "waytype";
    case kind::climates: return "climates";
    case kind::word: return "word";
    case kind::reference: return "reference";
    case kind::image: return "image";
    case kind::coord: return "coord";
    case kind::list: return "list";
    case kind::text: return "text";
    case kind::sound: return "sound";
  }
  return "text";
}

// Built on the first call and then kept, so the pointers that words_of returns stay valid. Adding
// a placeholder here turns it from a number into a word list in every pattern that uses it.
const std::vector<schema_words_t>& schema_words() {
  static const std::vector<schema_words_t> words = {
      {"<dir>", split_words("s w sw se n e ne nw")},
      {"<connection>", split_words(CONNECTIONS)},
      {"<slope>", split_words("3 6 9 12")},
      {"<diagonal>", split_words("ne se nw sw")},
      {"<axis>", split_words("ns ew")},
      {"<side>", split_words("n s e w")},
      {"<pillar>", split_words("s w")},
      {"<portal>", split_words("n s e w nl sl el wl nr sr er wr nm sm em wm")},
  };
  return words;
}

// The table is built once, on the first call, and never changes, so pointers to its types and keys
// can be kept while the program runs. The pattern strings of way_layer are created during
// make_types, before this table is complete, and are therefore destroyed after it at program end.
const std::vector<type_schema_t>& schema_types() {
  static const std::vector<type_schema_t> types = make_types();
  return types;
}

// The name must match exactly, including case. An unknown type gives null, which the caller has to
// test before passing the type to match_key.
const type_schema_t* schema_of(const std::string& type) {
  for (const type_schema_t& t : schema_types()) {
    if (type == t.type) return &t;
  }
  return nullptr;
}

// The list is cleared first, so results of an earlier match do not mix with the new ones. On
// failure it ends up empty, since fits_from takes back what it added. On success it has one entry
// per placeholder, in pattern order.
bool key_fits(const char* pattern, const std::string& key, std::vector<key_part_t>* parts) {
  if (parts) parts->clear();
  return fits_from(pattern, key.c_str(), parts);
}

// On success the parts belong to the returned key, because each attempt clears those of the one
// before. Comparison is case-sensitive. The returned pointer leads into type.keys and is valid
// only as long as that type is.
const schema_key_t* match_key(const type_schema_t& type, const std::string& key, std::vector<key_part_t>* parts) {
  for (const schema_key_t& k : type.keys) {
    if (key_fits(k.pattern, key, parts)) return &k;
  }
  return nullptr;
}

// "image[ne][0]" gives "ne" and "0", and "image[]" gives one empty part. A bracket that is never
// closed ends the search, and the parts found before it are kept. Fixed brackets count too:
// "constraint[prev][0]" gives two parts although its pattern has a single placeholder.
std::vector<std::string> bracket_parts(const std::string& key) {
  std::vector<std::string> parts;
  size_t open = key.find('[');
  while (open != std::string::npos) {
    size_t close = key.find(']', open);
    if (close == std::string::npos) break;
    parts.push_back(key.substr(open + 1, close - open - 1));
    open = key.find('[', close);
  }
  return parts;
}

// The parts replace the placeholders from left to right: "backimage[<axis>][<season>]" with "ns"
// and "1" becomes "backimage[ns][1]". Too few parts, too many, or an unclosed placeholder give an
// empty string, which callers can take as failure. The parts are not compared with the allowed
// words.
std::string fill_pattern(const char* pattern, const std::vector<std::string>& parts) {
  std::string out;
  size_t used = 0;
  for (const char* p = pattern; *p; p++) {
    if (*p != '<') {
      out += *p;
      continue;
    }
    const char* close = strchr(p, '>');
    if (!close || used == parts.size()) return std::string();
    out += parts[used++];
    // Moves to the closing ">", and the loop's own increment then steps past it.
    p = close;
  }
  return used == parts.size() ? out : std::string();
}

std::string schema_json() {
  std::string out = "{\n  \"version\": 1,\n  \"placeholders\": {";
  bool first = true;
  for (const schema_words_t& w : schema_words()) {
    // The separator is written before each entry except the first, so no comma is left after the
    // last one, which JSON would not allow. The type and key loops below work the same way.
    out += first ? "\n" : ",\n";
    first = false;
    out += "    " + json_text(w.placeholder) + ": [";
    for (size_t i = 0; i < w.words.size(); i++) out += (i ? ", " : "") + json_text(w.words[i]);
    out += "]";
  }
  out += "\n  },\n  \"types\": [";
  bool first_type = true;
  for (const type_schema_t& t : schema_types()) {
    out += first_type ? "\n" : ",\n";
    first_type = false;
    out += "    {\n      \"type\": " + json_text(t.type) + ",\n      \"description\": " + json_text(t.description) +
           ",\n      \"keys\": [";
    bool first_key = true;
    for (const schema_key_t& k : t.keys) {
      out += first_key ? "\n" : ",\n";
      first_key = false;
      out += "        {\"pattern\": " + json_text(k.pattern) + ", \"kind\": " + json_text(value_kind_name(k.kind));
      // Width and sign are written for integers only; for the other kinds, flags and years
      // included, the builders leave them unset.
      if (k.kind == kind::integer) {
        out += ", \"bits\": " + std::to_string(k.bits) + ", \"signed\": " + (k.is_signed ? "true" : "false");
      }
      out += ", \"default\": " + json_text(k.default_value);
      // There is no separate field for a required key: the default text "required" is the marker
      // and must be spelled exactly so. The text itself is also written as the default. The
      // std::string is needed because two character pointers cannot be added.
      out += ", \"required\": " + std::string(strcmp(k.default_value, "required") == 0 ? "true" : "false");
      out += ", \"unit\": " + json_text(k.unit);
      if (k.kind == kind::reference) {
        out += ", \"refers_to\": " + json_text(k.refers_to);
        out += ", \"may_be_absent\": " + std::string(k.may_be_absent ? "true" : "false");
        if (*k.no_object) out += ", \"no_object\": " + json_text(k.no_object);
      }
      // Only keys made by word and strict_word have a list here. The words of placeholders are not
      // repeated for each key, since they stand once under "placeholders" at the top.
      if (*k.words) {
        out += ", \"words\": [";
        std::vector<std::string> words = split_words(k.words);
        for (size_t i = 0; i < words.size(); i++) out += (i ? ", " : "") + json_text(words[i]);
        out += "]";
        out += ", \"other_words_stop\": " + std::string(k.other_words_stop ? "true" : "false");
      }
      // These two are left out when empty, so a reader of the JSON has to treat them as optional,
      // unlike "default" and "unit", which are present for every key.
      if (*k.bound_key) out += ", \"bound_key\": " + json_text(k.bound_key);
      if (*k.bounds) out += ", \"bounds\": " + json_text(k.bounds);
      out += ", \"description\": " + json_text(k.description) + "}";
    }
    out += "\n      ]\n    }";
  }
  out += "\n  ]\n}\n";
  return out;
}
