// decompile/: DECOMPILE: pak files back into definition files, sheets and a Makefile.
//
// The decompilers of buildings with their tiles and of factories with their
// parts. A factory's definition holds its building's keys too, as the factory
// writer hands its own definition to the building writer.

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "decompile/object_keys.h"
#include "definitions/name_tables.h"
#include "nodes/pak_format.h"
#include "utils/strformat.h"
#include "writers/building_writer.h"
#include "writers/factory_writer.h"
#include "writers/tile_writer.h"

namespace {

// The building's type and the keys that go with it, from the class, kind,
// extra data and level fields.
void building_type(object_text_t& text, const node_view_t& node, const node_layout_t& layout, bool in_factory) {
  using namespace building_node;
  // Fields are asked for by their whole label, parenthesis included, so the text here has to match
  // the label in the writer's layout.
  const int64_t cls = node.field(layout, "class (res 0, com 1, ind 2, other 3)");
  const int64_t kind = node.field(layout, "kind");
  const int64_t extra = node.field(layout, "extra data");
  const int64_t level = node.field(layout, "level");
  // These checks do not stop the work: a mismatch is handed to text.keep with the odd value in its
  // message, and the keys of the kind are still given.
  auto need_class = [&](int64_t expected) {
    if (cls != expected) text.keep(node, strformat("the class field holds %lld with kind %lld", static_cast<long long>(cls), static_cast<long long>(kind)));
  };
  auto need_extra = [&](int64_t expected) {
    if (extra != expected) text.keep(node, strformat("the extra data field holds %lld, which this kind does not take", static_cast<long long>(extra)));
  };
  auto extra_number = [&](const char* key) {
    // The key only gets the low 16 bits, so anything above them is reported first. An extra of
    // 65537, for example, leads to a message and then to the number 1.
    if (extra > 0xFFFF) text.keep(node, strformat("the extra data field holds %lld, more than %s gives", static_cast<long long>(extra), key));
    text.number(key, extra & 0xFFFF, 0);
  };
  // The types whose level field holds `level` - 1, the passengers, or `level`.
  auto level_minus_one = [&] { text.number("level", level + 1, 1); };
  auto passengers = [&] { text.number("passengers", level, 0); };
  auto level_itself = [&] { text.number("level", level, 1); };
  auto way_of_extra = [&](bool optional) {
    // This test has to come before the cast to 8 bits below: 256 would otherwise turn into 0 and
    // be given as a different way type.
    if (extra > 0xFF) {
      text.keep(node, strformat("the extra data field holds %lld, which is no way type", static_cast<long long>(extra)));
      return;
    }
    way_type(text, node, "waytype", static_cast<uint8_t>(extra), !optional);
  };
  // The kind picks the type key and decides how the extra data and level fields are read. Only
  // town buildings take their type from the class; the other known kinds expect CLASS_OTHER.
  switch (kind) {
  case KIND_TOWN: {
    static const char* const TOWN_TYPES[] = {"res", "com", "ind"};
    // The range check guards the array index; class 0 gives "res", 1 "com" and 2 "ind". Any other
    // class gets no type key, only a message.
    if (cls >= 0 && cls < 3) {
      text.key("type", TOWN_TYPES[cls], node);
    } else {
      text.keep(node, strformat("a town building of class %lld", static_cast<long long>(cls)));
    }
    need_extra(0);
    level_minus_one();
    break;
  }
  case KIND_CURIOSITY_TIMED:
  case KIND_CURIOSITY:
    need_class(CLASS_OTHER);
    text.key("type", "cur", node);
    // Both values tested here differ from 1, so need_extra(1) serves to raise the message. A timed
    // curiosity with an extra of 1 to 65535 passes without one.
    if (kind == KIND_CURIOSITY_TIMED && (extra == 0 || extra > 0xFFFF)) need_extra(1);
    // An untimed curiosity should hold 0, so the build_time below tells the two kinds apart:
    // nonzero for the timed one, 0 for this one.
    if (kind == KIND_CURIOSITY) need_extra(0);
    text.number("build_time", extra & 0xFFFF, 0);
    passengers();
    break;
  case KIND_MONUMENT:
    need_class(CLASS_OTHER);
    text.key("type", "mon", node);
    need_extra(0);
    passengers();
    break;
  case KIND_TOWN_HALL:
    need_class(CLASS_OTHER);
    text.key("type", "tow", node);
    extra_number("build_time");
    passengers();
    break;
  case KIND_HEADQUARTERS:
    need_class(CLASS_OTHER);
    text.key("type", "hq", node);
    extra_number("hq_level");
    passengers();
    break;
  case KIND_HARBOUR:
    need_class(CLASS_OTHER);
    text.key("type", "harbour", node);
    need_extra(3);
    level_itself();
    break;
  case KIND_FACTORY:
    need_class(CLASS_OTHER);
    // The factory writer gives its building this type when it has none.
    if (!in_factory) text.key("type", "fac", node);
    need_extra(0);
    level_itself();
    break;
  case KIND_STOP:
    need_class(CLASS_OTHER);
    text.key("type", "stop", node);
    // The argument says whether the way type is optional: stops and depots pass false, extensions
    // pass true. It reaches way_type negated.
    way_of_extra(false);
    level_itself();
    break;
  case KIND_EXTENSION:
    need_class(CLASS_OTHER);
    text.key("type", "extension", node);
    way_of_extra(true);
    level_itself();
    break;
  case KIND_DEPOT:
    need_class(CLASS_OTHER);
    text.key("type", "depot", node);
    way_of_extra(false);
    level_itself();
    break;
  case KIND_ANY:
    need_class(CLASS_OTHER);
    // Without a type a factory's building would become a factory.
    if (in_factory) text.key("type", "any", node);
    need_extra(0);
    level_minus_one();
    break;
  default:
    // No type key is given for an unknown kind, and its extra data and level are not looked at
    // either.
    text.keep(node, strformat("the kind field holds %lld, which no type gives", static_cast<long long>(kind)));
    break;
  }
}

// One flag key per bit of a flags field; other bits are kept.
struct flag_key_t {
  const char* key;
  uint8_t bit;
};
// Gives a key with the value 1 for each set bit that has one. Bits in `implied` are expected to be
// set and get no key. With keys for 1, 2 and 4 and implied 4, the value 5 gives only the first
// key, while 1 gives the first key and the message about the missing ware flag.
void flag_keys(object_text_t& text, const node_view_t& node, uint8_t value, std::initializer_list<flag_key_t> keys,
               uint8_t implied = 0) {
  uint8_t known = 0;
  for (const flag_key_t& k : keys) {
    known |= k.bit;
    if ((value & k.bit) && !(implied & k.bit)) text.number(k.key, 1);
  }
  // `known` has collected the bits of all keys, whether set or not, so what remains has no key:
  // the value 0B with keys for 1, 2 and 4 leaves 08.
  if (value & ~known) text.keep(node, strformat("flag bits %02X that no key sets", value & ~known));
  if ((implied & ~value) != 0) text.keep(node, "a factory's building without its ware flag");
}

// The indices are layout, row, column, height level, phase and season, in that order. For the
// front side, layout 1, row 0, column 2, height 0, phase 3 and season 1 this gives
// "frontimage[1][0][2][0][3][1]".
std::string image_key(const char* side, int r, int i, int j, size_t h, size_t p, int s) {
  return strformat("%simage[%d][%d][%d][%zu][%zu][%d]", side, r, i, j, h, p, s);
}

} // namespace

// The building of `node`; `in_factory` when it is the BUIL child of a factory.
void decompile_building_keys(object_text_t& text, const node_view_t& node, bool in_factory) {
  using namespace building_node;
  // The layout comes from the writer's own instance, so reading and writing share one description
  // of the fields.
  const node_layout_t& layout = *building_writer_t::instance.get_layout();
  node.expect_layout(layout);
  names(text, node, 0);
  building_type(text, node, layout, in_factory);

  const int64_t x = node.field(layout, "dims x");
  const int64_t y = node.field(layout, "dims y");
  const int64_t layouts = node.field(layout, "layouts");
  if (layouts == 0) text.keep(node, "the layouts field holds 0, which the writer never stores");
  // The layout count is spelled out only when it differs from what the size implies: 1 for a
  // square, 2 otherwise. So 2 by 3 with 2 layouts gives "2,3", 2 by 2 with 2 layouts gives
  // "2,2,2", and 1 by 1 with 1 layout gives no key.
  if (layouts != (x == y ? 1 : 2)) {
    text.key("dims", strformat("%lld,%lld,%lld", static_cast<long long>(x), static_cast<long long>(y), static_cast<long long>(layouts)), node);
  } else if (x != 1 || y != 1) {
    text.key("dims", strformat("%lld,%lld", static_cast<long long>(x), static_cast<long long>(y)), node);
  }
  climates(text, node, static_cast<uint16_t>(node.field(layout, "climates")), 0x00FE);
  // The implied ware bit depends on the kind field, not on `in_factory`, so a KIND_ANY building
  // inside a factory still gets an enables_ware key when the bit is set.
  flag_keys(text, node, static_cast<uint8_t>(node.field(layout, "enables (pax 1, post 2, ware 4)")),
            {{"enables_pax", 1}, {"enables_post", 2}, {"enables_ware", 4}},
            node.field(layout, "kind") == KIND_FACTORY ? 4 : 0);
  flag_keys(text, node, static_cast<uint8_t>(node.field(layout, "flags (noinfo 1, noconstruction 2, needs_ground 4)")),
            {{"noinfo", 1}, {"noconstruction", 2}, {"needs_ground", 4}});
  text.field("chance", node, layout, "chance", 100);
  dates(text, node, layout);
  text.field("animation_time", node, layout, "animation_time", 300);
  const int64_t underground = node.field(layout, "allow_underground");
  if (underground > 2) text.keep(node, strformat("allow_underground holds %lld; the writer stores 0 to 2", static_cast<long long>(underground)));
  text.number("allow_underground", underground, 2);

  // The tiles of every layout in index order, then CURS when there is one.
  struct tile_place_t {
    int r, i, j;
  };
  std::vector<tile_place_t> places;
  for (int r = 0; r < layouts; r++) {
    // Odd layouts are turned, so rows and columns swap. A 2 by 3 building has 3 rows of 2 in
    // layout 0 and 2 rows of 3 in layout 1; with 2 layouts that makes 12 tiles, and tile 7 is
    // layout 1, row 0, column 1.
    const int64_t rows = r % 2 == 0 ? y : x, columns = r % 2 == 0 ? x : y;
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) places.push_back({r, i, j});
    }
  }
  const size_t tiles = places.size();
  // Two children come before the tiles and at most one after them, so a building with a single
  // tile has 3 or 4.
  if (node.children() != 2 + tiles && node.children() != 3 + tiles) {
    node.fail(strformat("has %zu children; its %zu tiles need %zu or %zu", node.children(), tiles, tiles + 2, tiles + 3));
  }
  const node_layout_t& tile_layout = *tile_writer_t::instance.get_layout();
  // -1 means that no tile has been read yet. The first tile sets the number, and the others must
  // hold the same.
  int64_t seasons = -1;
  // present[t][side][s]: the key of level 0, phase 0 of season s is given.
  std::vector<std::vector<std::vector<bool>>> present(tiles, std::vector<std::vector<bool>>(2));
  for (size_t t = 0; t < tiles; t++) {
    const node_view_t tile = node.child_of_type(2 + t, node_type::TILE);
    tile.expect_layout(tile_layout);
    // The position among the children picks the entry in `places`, and so the indices of the image
    // keys. A tile stored out of order would have its images given under another tile's keys.
    if (tile.field(tile_layout, "tile index") != static_cast<int64_t>(t)) tile.fail("holds a tile index out of order");
    const int64_t s = tile.field(tile_layout, "seasons");
    if (seasons < 0) seasons = s;
    if (s != seasons || s < 1 || s > 12) tile.fail(strformat("holds %lld seasons, where its building's tiles hold %lld (1 to 12)", static_cast<long long>(s), static_cast<long long>(seasons)));
    // Each season has two image lists, back and then front, so a list sits at twice the season
    // plus the side: the front of season 1 is child 3.
    tile.expect_children(2 * static_cast<size_t>(s));
    size_t most = 0;
    for (int season = 0; season < s; season++) {
      for (int side = 0; side < 2; side++) {
        const char* name = side == 0 ? "back" : "front";
        std::vector<node_view_t> levels = text.image_list_2d(tile.child(2 * static_cast<size_t>(season) + static_cast<size_t>(side)));
        if (side == 1 && levels.size() > 1) tile.fail("has front images above height level 0, which this compiler does not write");
        // One entry is added per season, in season order, so the season can serve as the index
        // later. Since a level without phases is refused below, a list with any level also has the
        // image of level 0, phase 0.
        present[t][static_cast<size_t>(side)].push_back(!levels.empty());
        for (size_t h = 0; h < levels.size(); h++) {
          std::vector<node_view_t> phases = text.image_list(levels[h]);
          if (phases.empty() || phases.size() > 255) levels[h].fail(strformat("holds %zu phases; this compiler writes 1 to 255", phases.size()));
          // The maximum runs over both sides, all seasons and all height levels of the tile: 2
          // back phases and 4 front phases give 4. A tile without images keeps 0.
          most = std::max(most, phases.size());
          text.new_row();
          for (size_t p = 0; p < phases.size(); p++) {
            text.image(image_key(name, places[t].r, places[t].i, places[t].j, h, p, season), phases[p], image_key_t::present);
          }
        }
      }
    }
    if (tile.field(tile_layout, "phase count") != static_cast<int64_t>(most)) {
      text.keep(tile, strformat("the phase count is %lld, where the tile's images have %zu", static_cast<long long>(tile.field(tile_layout, "phase count")), most));
    }
  }
  // The writer counts seasons by probing tile by tile, front then back, for
  // the next season's first image; a season it cannot reach is lost.
  int64_t found = 1;
  // `found` is not reset between tiles, so one tile can supply season 1 and a later one season 2.
  // Tiles already passed are not probed again: if tile 0 has only season 2 beyond the first and
  // tile 1 only season 1, the search over 3 seasons ends at 2. The limit `found < seasons` also
  // keeps the index inside `present`.
  for (size_t t = 0; t < tiles; t++) {
    for (int side : {1, 0}) {
      while (found < 12 && found < seasons && present[t][static_cast<size_t>(side)][static_cast<size_t>(found)]) found++;
    }
  }
  // With one season there is nothing to search for, as `found` starts at 1.
  if (seasons > 1 && found != seasons) {
    text.keep(node, strformat("the tiles hold %lld seasons, but the writer would only find %lld of them",
                              static_cast<long long>(seasons), static_cast<long long>(found)));
  }
  if (node.children() == 3 + tiles) cursor(text, node, node.child_of_type(2 + tiles, node_type::CURS), true);
}

// A building of its own, not a factory's: KIND_FACTORY gets its type key here, and KIND_ANY gets
// none.
void decompile_building(object_text_t& text, const node_view_t& node) { decompile_building_keys(text, node, false); }

namespace {

// The definition value whose conversion gives `stored` in 16 bits, nearest
// `guess`, preferring round numbers: the conversions lose precision, so
// several values compile alike.
bool inverse_of(uint16_t stored, const std::function<int32_t(int32_t)>& forward, int32_t guess, int32_t& value) {
  bool found = false;
  // Starts below zero so that a match without trailing zeros is still taken.
  int best_zeros = -1;
  // With the scale 0.256 used for boosts, one stored step spans about 3.9 definition values, so
  // the search looks 4 to either side of the guess.
  for (int32_t v = guess - 4; v <= guess + 4; v++) {
    // The result is cut to 16 bits as the stored value was, so a negative one can match too: -256
    // compares equal to 65280.
    if (static_cast<uint16_t>(forward(v)) != stored) continue;
    int zeros = 0;
    for (int32_t a = std::abs(v); a != 0 && a % 10 == 0; a /= 10) zeros++;
    // Zero would count no trailing zeros in the loop above. 10 is more than any other 32-bit
    // number can have, so 0 wins whenever it matches.
    if (v == 0) zeros = 10;
    // If 998 to 1002 all match, 1000 wins with its three zeros. Among equally round values the
    // lowest stays, as the loop counts upwards. `value` is written only when there is a match.
    if (zeros > best_zeros) {
      best_zeros = zeros;
      value = v;
      found = true;
    }
  }
  return found;
}

void converted(object_text_t& text, const node_view_t& node, const char* key, uint16_t stored, int32_t default_value,
               const std::function<int32_t(int32_t)>& forward, double scale) {
  // The default is compared after conversion, so the key is left out for any stored value the
  // default itself would produce.
  if (static_cast<uint16_t>(forward(default_value)) == stored) return;
  int32_t value = 0;
  // The 16 bits are read as an unsigned number first, and as a negative one only if no value near
  // that guess converts back. At scale 0.256 a stored 65280 is tried around 255000 and then, as
  // -256, around -1000.
  for (int64_t target : {int64_t(stored), int64_t(stored) - 65536}) {
    if (inverse_of(stored, forward, static_cast<int32_t>(static_cast<double>(target) / scale), value)) {
      text.number(key, value);
      return;
    }
  }
  text.keep(node, strformat("%s is stored as %u, which no %s gives", key, stored, key));
}

void boost(object_text_t& text, const node_view_t& node, const node_layout_t& layout, const char* key,
           const char* field, int32_t default_value) {
  // The scale only places the guess, while factory_boost_256ths decides what matches. A stored 256
  // divided by 0.256 starts the search at 1000.
  converted(text, node, key, static_cast<uint16_t>(node.field(layout, field)), default_value, factory_boost_256ths,
            0.256);
}

void factor(object_text_t& text, const node_view_t& node, const char* key, uint16_t stored) {
  // Here a stored 256 starts the search at 100, which is also the default.
  converted(text, node, key, stored, 100, factory_factor_256ths, 2.56);
}

// Serves every part whose single child is a reference, so it reads smokes and fields as well as
// goods, depending on `type`. The callers check for an empty name themselves.
std::string good_of(object_text_t& text, const node_view_t& part, uint32_t type) {
  part.expect_children(1);
  return text.xref_name(part.child(0), type, true);
}

// The pair 0,0 gives no key; if either number is nonzero, both are written.
void coord_key(object_text_t& text, const node_view_t& node, const char* key, int64_t x, int64_t y) {
  if (x != 0 || y != 0) text.key(key, strformat("%lld,%lld", static_cast<long long>(x), static_cast<long long>(y)), node);
}

} // namespace

void decompile_factory(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *factory_writer_t::instance.get_layout();
  node.expect_layout(layout);
  // The building's keys go into the same text as the factory's, ahead of them. Passing true
  // changes how its type is given.
  decompile_building_keys(text, node.child_of_type(0, node_type::BUIL), true);

  const int64_t location = node.field(layout, "location (land 0, water 1, city 2)");
  // Land, stored as 0, gets no key.
  if (location == 1) text.key("location", "water", node);
  if (location == 2) text.key("location", "city", node);
  if (location > 2) text.keep(node, strformat("the location field holds %lld, which no location gives", static_cast<long long>(location)));
  text.field("productivity", node, layout, "productivity", 10);
  text.field("range", node, layout, "range", 10);
  text.field("distributionweight", node, layout, "distributionweight", 1);
  const int64_t mapcolor = node.field(layout, "mapcolor");
  // 255 gives only the message and no mapcolor key.
  if (mapcolor == 255) text.keep(node, "the map colour is 255, which the writer refuses");
  else text.number("mapcolor", mapcolor);
  text.field("pax_level", node, layout, "pax_level", 12);
  text.field("expand_probability", node, layout, "expand_probability", 0);
  text.field("expand_minimum", node, layout, "expand_minimum", 0);
  text.field("expand_range", node, layout, "expand_range", 0);
  text.field("expand_times", node, layout, "expand_times", 0);
  boost(text, node, layout, "electricity_boost", "electricity_boost (256ths)", 1000);
  boost(text, node, layout, "passenger_boost", "passenger_boost (256ths)", 0);
  boost(text, node, layout, "mail_boost", "mail_boost (256ths)", 0);
  text.field("electricity_amount", node, layout, "electricity_amount", 65535);
  text.field("passenger_demand", node, layout, "passenger_demand", 65535);
  text.field("mail_demand", node, layout, "mail_demand", 65535);

  // Children: the building, the smoke, the inputs, the outputs, the fields.
  const int64_t inputs = node.field(layout, "inputs");
  const int64_t outputs = node.field(layout, "outputs");
  const int64_t has_fields = node.field(layout, "fields flag");
  // The flag is added to the child count below, so it has to be 0 or 1 for that sum to hold.
  if (has_fields > 1) node.fail("holds a fields flag other than 0 and 1");
  // The building and the smoke slot are always there, hence the 2. With 2 inputs, 1 output and
  // fields there are 6 children: inputs at 2 and 3, the output at 4 and the fields at 5.
  node.expect_children(2 + static_cast<size_t>(inputs + outputs + has_fields));

  const node_view_t smoke = node.child(1);
  // A factory without smoke still fills this slot, with a reference whose name is empty, so the
  // positions of the parts after it do not shift.
  if (smoke.type() == node_type::XREF) {
    if (!text.xref_name(smoke, node_type::SMOK, false).empty()) smoke.fail("names a smoke, where this compiler writes an FSMO node");
  } else {
    const node_layout_t& smoke_layout = *factory_smoke_writer_t::instance.get_layout();
    const node_view_t fsmo = node.child_of_type(1, node_type::FSMO);
    fsmo.expect_layout(smoke_layout);
    std::string name = good_of(text, fsmo, node_type::SMOK);
    if (name.empty()) text.keep(fsmo, "the factory smoke names no smoke, which the writer leaves out");
    else text.key("smoke", name, fsmo);
    coord_key(text, fsmo, "smoketile", fsmo.field(smoke_layout, "smoketile x"), fsmo.field(smoke_layout, "smoketile y"));
    coord_key(text, fsmo, "smokeoffset", fsmo.field(smoke_layout, "smokeoffset x"), fsmo.field(smoke_layout, "smokeoffset y"));
    text.field("smokespeed", fsmo, smoke_layout, "smokespeed", 0);
  }

  const node_layout_t& supplier = *factory_supplier_writer_t::instance.get_layout();
  for (int64_t i = 0; i < inputs; i++) {
    const node_view_t fsup = node.child_of_type(2 + static_cast<size_t>(i), node_type::FSUP);
    fsup.expect_layout(supplier);
    const long long n = static_cast<long long>(i);
    std::string good = good_of(text, fsup, node_type::GOOD);
    // Only the good's key is left out when the name is empty; the supplier, capacity and factor of
    // this input are still given under its index.
    if (good.empty()) text.keep(fsup, "an input names no good, which would end the inputs");
    else text.key(strformat("inputgood[%lld]", n), good, fsup);
    text.field(strformat("inputsupplier[%lld]", n), fsup, supplier, "inputsupplier", 0);
    text.field(strformat("inputcapacity[%lld]", n), fsup, supplier, "inputcapacity", 0);
    // The temporary string lives until the call has ended, so handing on its pointer is enough as
    // long as the callee does not store it.
    factor(text, fsup, strformat("inputfactor[%lld]", n).c_str(), static_cast<uint16_t>(fsup.field(supplier, "inputfactor (256ths)")));
    if (fsup.field(supplier, "reserved (0)") != 0) text.keep(fsup, "the reserved word is not 0");
  }
  const node_layout_t& product = *factory_product_writer_t::instance.get_layout();
  for (int64_t i = 0; i < outputs; i++) {
    // The outputs follow the inputs, so their position is shifted by the number of inputs, while
    // the index in their keys starts again at 0.
    const node_view_t fpro = node.child_of_type(2 + static_cast<size_t>(inputs + i), node_type::FPRO);
    fpro.expect_layout(product);
    const long long n = static_cast<long long>(i);
    std::string good = good_of(text, fpro, node_type::GOOD);
    if (good.empty()) text.keep(fpro, "an output names no good, which would end the outputs");
    else text.key(strformat("outputgood[%lld]", n), good, fpro);
    text.field(strformat("outputcapacity[%lld]", n), fpro, product, "outputcapacity", 0);
    factor(text, fpro, strformat("outputfactor[%lld]", n).c_str(), static_cast<uint16_t>(fpro.field(product, "outputfactor (256ths)")));
  }
  if (has_fields) {
    const node_layout_t& group = *factory_field_group_writer_t::instance.get_layout();
    const node_layout_t& cls = *factory_field_class_writer_t::instance.get_layout();
    // The child count was checked above, so the last child is the one right after the outputs.
    const node_view_t ffie = node.child_of_type(node.children() - 1, node_type::FFIE);
    ffie.expect_layout(group);
    const int64_t classes = ffie.field(group, "field classes");
    ffie.expect_children(static_cast<size_t>(classes));
    if (classes == 0) text.keep(ffie, "a field group without field classes, which no fields key gives");
    text.field("probability_to_spawn", ffie, group, "probability_to_spawn", 10);
    text.field("max_fields", ffie, group, "max_fields", 25);
    text.field("min_fields", ffie, group, "min_fields", 5);
    text.field("start_fields", ffie, group, "start_fields", 5);
    for (int64_t i = 0; i < classes; i++) {
      const node_view_t ffcl = ffie.child_of_type(static_cast<size_t>(i), node_type::FFCL);
      ffcl.expect_layout(cls);
      // One class is written with the plain keys, several with indexed ones.
      auto key = [&](const char* base) {
        // A single class gives "fields" and "has_snow"; with three classes the last gives
        // "fields[2]" and "has_snow[2]". The choice depends on the number of classes, so all keys
        // of a group take the same form.
        return classes == 1 ? std::string(base) : strformat("%s[%lld]", base, static_cast<long long>(i));
      };
      std::string field = good_of(text, ffcl, node_type::FIEL);
      if (field.empty()) text.keep(ffcl, "a field class names no field, which would end the classes");
      else text.key(key("fields"), field, ffcl);
      text.field(key("has_snow"), ffcl, cls, "has_snow", 1);
      text.field(key("production_per_field"), ffcl, cls, "production_per_field", 16);
      text.field(key("storage_capacity"), ffcl, cls, "storage_capacity", 0);
      text.field(key("spawn_weight"), ffcl, cls, "spawn_weight", 1000);
    }
  }
}
