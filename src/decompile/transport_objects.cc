// decompile/: DECOMPILE: pak files back into definition files, sheets and a Makefile.
//
// The decompilers of goods, vehicles, ways, way objects, bridges, tunnels,
// crossings and road signs: each reads its node with its writer's layout and
// gives back the keys its writer reads.

#include <cstdint>

#include "decompile/object_keys.h"
#include "nodes/pak_format.h"
#include "platform/text.h"
#include "utils/strformat.h"
#include "writers/bridge_writer.h"
#include "writers/crossing_writer.h"
#include "writers/good_writer.h"
#include "writers/roadsign_writer.h"
#include "writers/tunnel_writer.h"
#include "writers/vehicle_writer.h"
#include "writers/way_images.h"
#include "writers/way_obj_writer.h"
#include "writers/way_writer.h"
#include "writers/writer_helpers.h"

void decompile_good(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *good_writer_t::instance.get_layout();
  node.expect_layout(layout);
  node.expect_children(3);
  names(text, node, 0);
  text.field("value", node, layout, "value", 0);
  text.field("catg", node, layout, "catg", 0);
  text.field("speed_bonus", node, layout, "speed_bonus", 0);
  text.field("weight_per_unit", node, layout, "weight_per_unit", 100);
  text.field("mapcolor", node, layout, "mapcolor", 255);
  std::string metric = text.text_of(node.child(2));
  if (!metric.empty()) text.key("metric", metric, node.child(2));
}

namespace {

// The stored weight (thousandths) as the decimal the writer reads.
std::string weight_text(uint32_t thousandths) {
  // 26000 gives "26" and 26500 gives "26.500". The three padded digits matter: without them 7005
  // would come out as 7.5 instead of 7.005.
  if (thousandths % 1000 == 0) return std::to_string(thousandths / 1000);
  return strformat("%u.%03u", thousandths / 1000, thousandths % 1000);
}

// The constraint and freight names: a stored name comes from a key only when
// the writer would not have turned it into another.
void vehicle_images(object_text_t& text, const node_view_t& node, const node_view_t& empty_list,
                    const node_view_t& freight, int64_t sets) {
  std::vector<node_view_t> empty = text.image_list(empty_list);
  size_t directions = empty.size();
  // Lists of 0 to 4 directions or of exactly 8 pass. The length found here is then the direction
  // count the freight images have to match.
  if (directions > 4 && directions != 8) {
    empty_list.fail(strformat("holds %zu directions; this compiler writes 4 or 8 at most", directions));
  }
  text.new_row();
  for (size_t d = 0; d < directions; d++) {
    text.image(strformat("emptyimage[%s]", DIRECTION_NAMES[d]), empty[d], image_key_t::present);
  }
  if (sets > 0) {
    // The node is ordered by direction first and set second, the keys the other way round: entry
    // rows[d][j] becomes freightimage[j][direction d]. With 4 directions and 2 sets, four lists of
    // two images turn into two rows of four.
    std::vector<node_view_t> rows = text.image_list_2d(freight, static_cast<int64_t>(directions));
    for (int64_t j = 0; j < sets; j++) {
      text.new_row();
      for (size_t d = 0; d < directions; d++) {
        std::vector<node_view_t> row = text.image_list(rows[d], sets);
        text.image(strformat("freightimage[%lld][%s]", static_cast<long long>(j), DIRECTION_NAMES[d]),
                   row[static_cast<size_t>(j)], image_key_t::present);
      }
      // Without directions the sets are still counted by their keys.
      if (directions == 0) text.key(strformat("freightimage[%lld][s]", static_cast<long long>(j)), "-", node);
    }
  } else if (freight.type() == node_type::IMG1) {
    std::vector<node_view_t> single = text.image_list(freight, static_cast<int64_t>(directions));
    text.new_row();
    for (size_t d = 0; d < directions; d++) {
      text.image(strformat("freightimage[%s]", DIRECTION_NAMES[d]), single[d], image_key_t::present);
    }
  } else {
    // No freight images at all: the child is then an empty reference. One that names something, or
    // that stands beside an empty list of directions, stops the run.
    std::string none = text.xref_name(freight, node_type::IMG1, false);
    if (!none.empty() || directions == 0) freight.fail("is a reference where this compiler writes no images");
  }
}

} // namespace

// The fields are written first, then the children in their stored order. Size and version are
// checked by hand because a named sound may follow the fields, and the child count is checked
// before the children whose number the fields give are read.
void decompile_vehicle(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *vehicle_writer_t::instance.get_layout();
  const uint32_t fixed = layout.size();
  // A named sound follows the fields: its length as a signed byte, then its bytes.
  std::string sound_name;
  if (node.size() != fixed) {
    // The shortest node with a named sound has a length byte and one character after the fields,
    // hence fixed + 2. This test also keeps the read of the length byte inside the data.
    if (node.size() < fixed + 2) node.fail(strformat("has %u bytes of data, where this compiler writes %u or more than %u", node.size(), fixed, fixed + 1));
    uint8_t n = node.byte_at(fixed);
    // The length must account for the data to its last byte: a name of 9 characters needs a node
    // of fixed + 10 bytes. Lengths above 127 would be negative in the signed byte.
    if (n < 1 || n > 127 || node.size() != fixed + 1 + n) node.fail("holds a sound name of a length this compiler does not write");
    sound_name.assign(reinterpret_cast<const char*>(node.data() + fixed + 1), n);
  }
  if (node.word_at(0) != layout.version_word()) {
    node.fail(strformat("is of version %u; DECOMPILE reads version %u", node.word_at(0) & 0x7FFF,
                        layout.version_word() & 0x7FFF));
  }
  names(text, node, 0);
  text.field("cost", node, layout, "cost", 0);
  text.field("payload", node, layout, "payload", 0);
  text.field("loading_time", node, layout, "loading_time", 1000);
  text.field("speed", node, layout, "speed", 0);
  uint32_t weight = static_cast<uint32_t>(node.field(layout, "weight * 1000"));
  if (weight != 0) text.key("weight", weight_text(weight), node);
  text.field("axle_load", node, layout, "axle_load", 0);
  text.field("power", node, layout, "power", 0);
  text.field("runningcost", node, layout, "runningcost", 0);
  text.field("fixed_cost", node, layout, "fixed_cost", 0);
  dates(text, node, layout);

  // The gear is stored as gear * 64 / 100, truncated: the smallest gear that
  // gives the stored value is the one written back.
  uint16_t gear = static_cast<uint16_t>(node.field(layout, "gear * 64 / 100"));
  // Adding 63 rounds the division up. A stored 83 gives (8300 + 63) / 64 = 130, and 130 * 64 / 100
  // is 83 again, where 129 would give 82. A stored 64 gives 100, the default, and no key.
  int32_t g = (int32_t{gear} * 100 + 63) / 64;
  if (static_cast<uint16_t>(g * 64 / 100) == gear) {
    text.number("gear", g, 100);
  } else {
    text.keep(node, strformat("the gear field holds %u, which no gear gives", gear));
  }

  // Electric track vehicles are stored as track vehicles with an electric
  // engine: the engine word says both.
  uint8_t waytype = static_cast<uint8_t>(node.field(layout, "waytype"));
  uint8_t engine = static_cast<uint8_t>(node.field(layout, "engine_type"));
  if (waytype == 4) {
    text.keep(node, "the waytype field holds 4 (electrified_track), which the writer stores as track");
    way_type(text, node, "waytype", 2);
  } else {
    way_type(text, node, "waytype", waytype);
  }
  const char* engine_name = vehicle_engine_name(engine);
  if (!engine_name) {
    text.keep(node, strformat("the engine_type field holds %u, which no engine_type word gives", engine));
  } else if (engine != 1) {
    text.key("engine_type", engine_name, node);
  }
  text.field("length", node, layout, "length", 8);

  uint8_t sound = static_cast<uint8_t>(node.field(layout, "sound number"));
  sound_key(text, node, sound, sound_name);

  // Children: name, copyright, freight, smoke, empty images, freight images,
  // the constraints, the freight image types.
  const int64_t prev = static_cast<uint8_t>(node.field(layout, "constraints prev"));
  const int64_t next = static_cast<uint8_t>(node.field(layout, "constraints next"));
  const int64_t sets = node.field(layout, "freight image types");
  // Six fixed children, the constraints, the freight image types and, when there are sets, the
  // freight named once more. With prev 1, next 2 and 2 sets that is 6 + 1 + 2 + 2 + 1 = 12. The
  // check keeps the child indexes below in range.
  const size_t expected = 6 + static_cast<size_t>(prev + next + sets + (sets > 0 ? 1 : 0));
  node.expect_children(expected);

  std::string freight = text.xref_name(node.child(2), node_type::GOOD, true);
  if (freight.empty()) {
    text.keep(node.child(2), "the freight reference is empty; an absent freight key gives \"None\"");
  } else if (freight != "None") {
    text.key("freight", freight, node.child(2));
  }
  std::string smoke = text.xref_name(node.child(3), node_type::SMOK, false);
  if (!smoke.empty()) text.key("smoke", smoke, node.child(3));

  if (sets >= 127) node.fail("has 127 or more freight image sets, which this compiler refuses");
  vehicle_images(text, node, node.child_of_type(4, node_type::IMG1), node.child(5), sets);

  // `c` runs on through the loops below without restarting. For prev 1, next 2 and 2 sets it
  // passes 6 for prev, 7 and 8 for next, 9 and 10 for the types and ends on 11, the repeated
  // freight.
  size_t c = 6;
  for (const char* side : {"prev", "next"}) {
    const int64_t count = side[0] == 'p' ? prev : next;
    for (int64_t i = 0; i < count; i++, c++) {
      std::string name = text.xref_name(node.child(c), node_type::VHCL, false);
      // A vehicle really named "none", in any case of letters, cannot be written as a constraint,
      // because that word stands for an empty reference. The `continue` still advances both `i`
      // and `c`, so later constraints keep their stored index.
      if (compare_ignoring_case(name.c_str(), "none") == 0) {
        text.keep(node.child(c), "the constraint names \"" + name + "\", which the writer reads as no vehicle");
        continue;
      }
      // An empty name is written as "none" and not left out, which keeps the constraint in its
      // place in the list.
      text.key(strformat("constraint[%s][%lld]", side, static_cast<long long>(i)), name.empty() ? "none" : name,
               node.child(c));
    }
  }
  for (int64_t i = 0; i < sets; i++, c++) {
    std::string good = text.xref_name(node.child(c), node_type::GOOD, false);
    if (good.empty()) {
      text.keep(node.child(c), "the freight image type is empty, which the writer refuses");
      continue;
    }
    text.key(strformat("freightimagetype[%lld]", static_cast<long long>(i)), good, node.child(c));
  }
  if (sets > 0) {
    std::string again = text.xref_name(node.child(c), node_type::GOOD, false);
    // `c` now stands on the last child. An empty freight was reported above and counts as "None"
    // here, the name an absent key gives.
    if (again != (freight.empty() ? "None" : freight)) {
      text.keep(node.child(c), "the freight named after the freight image types differs from the freight");
    }
  }
}

namespace {

// The three lists of one way layer: connections, slopes, diagonals.
void way_layer(object_text_t& text, const node_view_t& node, size_t first, const char* prefix, int season,
               size_t connections) {
  // A negative season leaves the index off: image[-] for -1, image[-][1] for season 1.
  auto key = [&](const std::string& base) { return season < 0 ? base : base + strformat("[%d]", season); };
  std::vector<node_view_t> images = text.image_list(node.child_of_type(first, node_type::IMG1),
                                                    static_cast<int64_t>(connections));
  text.new_row();
  for (size_t i = 0; i < connections; i++) {
    // The season's image[-] must be there for the seasons to be counted, and
    // image[new2] in season 0 marks the long lists.
    const bool needed = !*prefix && season >= 0 && (i == 0 || (i == 22 && season == 0));
    // The empty prefix is the back layer, so front keys stay optional throughout. In the back
    // layer image[-] is present in each season and also when there is no season index; entry 22 is
    // reached only in the long lists.
    text.image(key(strformat("%simage[%s]", prefix, WAY_DIRECTION_NAMES[i])), images[i],
               needed || (!*prefix && i == 0 && season <= 0) ? image_key_t::present : image_key_t::optional);
  }
  std::vector<node_view_t> slopes = text.image_list(node.child_of_type(first + 1, node_type::IMG1), 4);
  text.new_row();
  for (size_t i = 0; i < 4; i++) {
    // The same table serves twice: its numbers go straight into the imageup keys, and for the
    // diagonals below they pick names from WAY_DIRECTION_NAMES.
    text.image(key(strformat("%simageup[%d]", prefix, WAY_SLOPE_INDICES[i])), slopes[i]);
  }
  std::vector<node_view_t> diagonals = text.image_list(node.child_of_type(first + 2, node_type::IMG1), 4);
  text.new_row();
  for (size_t i = 0; i < 4; i++) {
    text.image(key(strformat("%sdiagonal[%s]", prefix, WAY_DIRECTION_NAMES[WAY_SLOPE_INDICES[i]])), diagonals[i]);
  }
}

size_t connection_count(object_text_t& text, const node_view_t& list) {
  size_t n = text.image_list(list).size();
  if (n != SHORT_CONNECTION_COUNT && n != LONG_CONNECTION_COUNT) {
    list.fail(strformat("holds %zu connection images; this compiler writes 16 or 26", n));
  }
  return n;
}

} // namespace

void decompile_way(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *way_writer_t::instance.get_layout();
  node.expect_layout(layout);
  const int64_t seasons = node.field(layout, "extra season sets (0 or 1)");
  if (seasons > 1) node.fail(strformat("holds %lld extra season sets; this compiler writes 0 or 1", static_cast<long long>(seasons)));
  const size_t per_season = 3;
  node.expect_children(2 + 2 * per_season * static_cast<size_t>(seasons + 1) + 1);
  names(text, node, 0);
  text.field("cost", node, layout, "cost", 100);
  text.field("maintenance", node, layout, "maintenance", 100);
  text.field("topspeed", node, layout, "topspeed", 999);
  text.field("max_weight", node, layout, "max_weight", 999);
  dates(text, node, layout);
  // Monorails and trams may be written as tracks of their system type, or by
  // their own way type; the stored way type names them plainly.
  uint8_t waytype = static_cast<uint8_t>(node.field(layout, "waytype"));
  uint8_t system = static_cast<uint8_t>(node.field(layout, "system_type"));
  // The system type tells such a track apart, so the way type is written as 5 or 7 and the change
  // is reported.
  if (waytype == 2 && (system == 5 || system == 7)) {
    text.keep(node, strformat("a track of system type %u, which the writer stores under way type %u", system, system));
    way_type(text, node, "waytype", system);
  } else {
    way_type(text, node, "waytype", waytype);
  }
  text.number("system_type", system, 0);
  uint8_t ding = static_cast<uint8_t>(node.field(layout, "draw_as_ding"));
  if (ding > 1) text.keep(node, strformat("draw_as_ding holds %u; the writer stores 0 or 1", ding));
  text.number("draw_as_ding", ding, 0);

  // Back layer: season lists, the cursor after season 0's; then the front layer.
  const size_t back = 2, curs = back + per_season, front = curs + 1 + per_season * static_cast<size_t>(seasons);
  size_t back_length = connection_count(text, node.child_of_type(back, node_type::IMG1));
  size_t front_length = connection_count(text, node.child_of_type(front, node_type::IMG1));
  for (int64_t s = 1; s <= seasons; s++) {
    // With one extra season the back layer has children 2 to 4 and 6 to 8 around the cursor at 5,
    // the front layer 9 to 11 and 12 to 14. Here s = 1 gives b = 6 and f = 12.
    size_t b = curs + 1 + per_season * static_cast<size_t>(s - 1);
    size_t f = front + per_season * static_cast<size_t>(s);
    if (connection_count(text, node.child_of_type(b, node_type::IMG1)) != back_length ||
        connection_count(text, node.child_of_type(f, node_type::IMG1)) != front_length) {
      node.fail("has seasons of different lengths, which this compiler does not write");
    }
  }
  cursor(text, node, node.child_of_type(curs, node_type::CURS), false);
  // Keys without a season index, unless there are seasons or both layers are
  // long: one key, image[new2][0], marks long lists in both forms, and in
  // the seasons form it marks both layers at once.
  const bool seasons_form = seasons > 0 || (back_length == LONG_CONNECTION_COUNT && front_length == back_length);
  if (seasons_form && back_length != front_length) {
    node.fail("has seasons with back and front lists of different lengths, which this compiler does not write");
  }
  for (int64_t s = 0; s <= seasons; s++) {
    size_t b = s == 0 ? back : curs + 1 + per_season * static_cast<size_t>(s - 1);
    way_layer(text, node, b, "", seasons_form ? static_cast<int>(s) : -1, back_length);
  }
  for (int64_t s = 0; s <= seasons; s++) {
    way_layer(text, node, front + per_season * static_cast<size_t>(s), "front", seasons_form ? static_cast<int>(s) : -1,
              front_length);
  }
  // At most one layer is long in this form, as two long layers would have taken the seasons form.
  // The marker is written separately because it carries the index 0 even here, and way_layer()
  // adds no index for season -1.
  if (!seasons_form) {
    if (back_length == LONG_CONNECTION_COUNT) text.key("image[new2][0]", "-", node);
    if (front_length == LONG_CONNECTION_COUNT) text.key("frontimage[new2][0]", "-", node);
  }
}

// Each layer has its three lists at alternating children: connections at 2 and 3, slopes at 4 and
// 5, diagonals at 6 and 7, with the cursor at 8. Every list has a fixed length, so empty images
// can be left out without changing a count.
void decompile_way_obj(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *way_obj_writer_t::instance.get_layout();
  node.expect_layout(layout);
  node.expect_children(9);
  names(text, node, 0);
  text.field("cost", node, layout, "cost", 100);
  text.field("maintenance", node, layout, "maintenance", 100);
  text.field("topspeed", node, layout, "topspeed", 999);
  dates(text, node, layout);
  way_type(text, node, "waytype", static_cast<uint8_t>(node.field(layout, "waytype")));
  way_type(text, node, "own_waytype", static_cast<uint8_t>(node.field(layout, "own_waytype")));
  // Front and back alternate: connections, slopes, diagonals.
  const char* const layers[2] = {"front", "back"};
  for (int l = 0; l < 2; l++) {
    std::vector<node_view_t> images = text.image_list(node.child_of_type(2 + static_cast<size_t>(l), node_type::IMG1), SHORT_CONNECTION_COUNT);
    text.new_row();
    for (int i = 0; i < SHORT_CONNECTION_COUNT; i++) {
      text.image(strformat("%simage[%s]", layers[l], WAY_DIRECTION_NAMES[i]), images[static_cast<size_t>(i)]);
    }
  }
  for (int l = 0; l < 2; l++) {
    std::vector<node_view_t> images = text.image_list(node.child_of_type(4 + static_cast<size_t>(l), node_type::IMG1), 4);
    text.new_row();
    for (size_t i = 0; i < 4; i++) {
      text.image(strformat("%simageup[%d]", layers[l], WAY_SLOPE_INDICES[i]), images[i]);
    }
  }
  for (int l = 0; l < 2; l++) {
    std::vector<node_view_t> images = text.image_list(node.child_of_type(6 + static_cast<size_t>(l), node_type::IMG1), 4);
    text.new_row();
    for (size_t i = 0; i < 4; i++) {
      text.image(strformat("%sdiagonal[%s]", layers[l], WAY_DIRECTION_NAMES[WAY_SLOPE_INDICES[i]]), images[i]);
    }
  }
  cursor(text, node, node.child_of_type(8, node_type::CURS), false);
}

void decompile_bridge(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *bridge_writer_t::instance.get_layout();
  node.expect_layout(layout);
  const int64_t seasons = node.field(layout, "extra season sets");
  if (seasons > 2) node.fail(strformat("holds %lld extra season sets; this compiler writes 0 to 2", static_cast<long long>(seasons)));
  // An extra season adds two lists, so a bridge has 5, 7 or 9 children.
  node.expect_children(2 + 2 * static_cast<size_t>(seasons + 1) + 1);
  names(text, node, 0);
  text.field("topspeed", node, layout, "topspeed", 999);
  text.field("cost", node, layout, "cost", 0);
  text.field("maintenance", node, layout, "maintenance", 1000);
  way_type(text, node, "waytype", static_cast<uint8_t>(node.field(layout, "waytype")));
  const int64_t pillar_distance = node.field(layout, "pillar_distance");
  text.number("pillar_distance", pillar_distance, 0);
  text.field("max_length", node, layout, "max_length", 0);
  dates(text, node, layout);
  text.field("pillar_asymmetric", node, layout, "pillar_asymmetric", 0);
  text.field("max_height", node, layout, "max_height", 0);

  const size_t back_count = pillar_distance != 0 ? 12 : 10;
  for (int64_t s = 0; s <= seasons; s++) {
    // Season 0's pair, the cursor, then the other seasons' pairs.
    size_t first = s == 0 ? 2 : 5 + 2 * static_cast<size_t>(s - 1);
    const int season = seasons > 0 ? static_cast<int>(s) : -1;
    auto key = [&](const char* layer, const char* group, const char* direction) {
      return season < 0 ? strformat("%s%s[%s]", layer, group, direction)
                         : strformat("%s%s[%s][%d]", layer, group, direction, season);
    };
    std::vector<node_view_t> back = text.image_list(node.child_of_type(first, node_type::IMG1), static_cast<int64_t>(back_count));
    text.new_row();
    for (size_t i = 0; i < back_count; i++) {
      const bool pillar = i >= 10;
      // Entries 0 to 9 take their group and direction from BRIDGE_PIECES; 10 and 11 are the
      // pillars, numbered from 0 in a table of their own.
      std::string k = pillar ? key("back", "pillar", BRIDGE_PILLAR_DIRECTIONS[i - 10])
                             : key("back", BRIDGE_PIECES[i].group, BRIDGE_PIECES[i].direction);
      // backimage[ns] of every season with an index counts the seasons.
      text.image(k, back[i], season >= 0 && i == 0 ? image_key_t::present : image_key_t::optional);
    }
    // The front list holds the pieces that were given, in piece order; which
    // pieces those were is not stored, so they come back as the first ones.
    std::vector<node_view_t> front = text.image_list(node.child_of_type(first + 1, node_type::IMG1));
    // The loop below looks up one of the ten pieces for each entry, so a longer list has no names
    // left to give.
    if (front.size() > 10) node.child(first + 1).fail("holds more than the ten pieces of a layer");
    text.new_row();
    for (size_t i = 0; i < front.size(); i++) {
      // Three stored images come back under the first three pieces. Each is written as text of at
      // least three characters, the form asked of a bridge's front pieces.
      text.image(key("front", BRIDGE_PIECES[i].group, BRIDGE_PIECES[i].direction), front[i], image_key_t::long_text);
    }
  }
  cursor(text, node, node.child_of_type(4, node_type::CURS), false);
}

void decompile_tunnel(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *tunnel_writer_t::instance.get_layout();
  node.expect_layout(layout);
  const int64_t seasons = node.field(layout, "extra season sets (0, 1)");
  const int64_t has_way = node.field(layout, "way reference");
  const int64_t broad = node.field(layout, "broad portals");
  // The three flags shape what follows: the number of children, the length of the lists and
  // whether a way reference is read. They are checked before being used in a count.
  if (seasons < 0 || seasons > 1 || has_way < 0 || has_way > 1 || broad < 0 || broad > 1) {
    node.fail("holds flags other than 0 and 1, which this compiler does not write");
  }
  // From 5 children, with no flag set, to 8 with an extra season and a way reference. Broad
  // portals lengthen the lists and add no child.
  node.expect_children(2 + 2 * static_cast<size_t>(seasons + 1) + 1 + static_cast<size_t>(has_way));
  names(text, node, 0);
  text.field("topspeed", node, layout, "topspeed", 999);
  text.field("cost", node, layout, "cost", 0);
  text.field("maintenance", node, layout, "maintenance", 1000);
  way_type(text, node, "waytype", static_cast<uint8_t>(node.field(layout, "waytype")));
  dates(text, node, layout);

  const int variants = broad ? 4 : 1;
  for (int64_t s = 0; s <= seasons; s++) {
    size_t first = s == 0 ? 2 : 5;
    const char* const layers[2] = {"back", "front"};
    for (int l = 0; l < 2; l++) {
      // Each list holds the four directions of a variant together, so broad portals need 16
      // entries and others 4. Variant 1, direction 2 is entry 4 * 1 + 2 = 6.
      std::vector<node_view_t> images = text.image_list(node.child_of_type(first + static_cast<size_t>(l), node_type::IMG1), 4 * variants);
      text.new_row();
      for (int v = 0; v < variants; v++) {
        for (int d = 0; d < 4; d++) {
          std::string base = strformat("%simage[%s%s]", layers[l], TUNNEL_PORTAL_DIRECTIONS[d], TUNNEL_PORTAL_VARIANTS[v]);
          std::string k = seasons > 0 ? base + strformat("[%lld]", static_cast<long long>(s)) : base;
          // frontimage[n][1] counts the second season, frontimage[nl] marks broad portals.
          const bool needed = l == 1 && ((d == 0 && v == 0 && s == 1) || (d == 0 && v == 1 && s == 0));
          // Back images may all be left out. A front key is kept for an empty image only where the
          // key itself carries information: `s == 1` arises only with an extra season, `v == 1`
          // only with broad portals.
          text.image(k, images[static_cast<size_t>(4 * v + d)], needed ? image_key_t::present : image_key_t::optional);
        }
      }
    }
  }
  cursor(text, node, node.child_of_type(4, node_type::CURS), false);
  if (has_way) {
    const node_view_t way = node.child(node.children() - 1);
    std::string name = text.xref_name(way, node_type::WAY, true);
    if (name.empty()) text.keep(way, "the way reference names no way, which the writer leaves out");
    else text.key("way", name, way);
  }
}

void decompile_crossing(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *crossing_writer_t::instance.get_layout();
  const uint32_t fixed = layout.size();
  // The fields, an optional sound name (its length in a byte, then its
  // bytes), then the two dates.
  std::string sound_name;
  uint32_t dates_at = fixed;
  // The two dates take 4 bytes and are there in either form, so fixed + 4 means there is no sound
  // name.
  if (node.size() != fixed + 4) {
    uint8_t n = node.byte_at(fixed);
    // The length must match the whole size: a name of 8 characters makes fixed + 1 + 8 + 4 bytes
    // and puts the dates at fixed + 9.
    if (n == 0 || node.size() != fixed + 1 + n + 4) node.fail("has a size this compiler does not write");
    sound_name.assign(reinterpret_cast<const char*>(node.data() + fixed + 1), n);
    dates_at = fixed + 1 + n;
  }
  if (node.word_at(0) != layout.version_word()) {
    node.fail(strformat("is of version %u; DECOMPILE reads version %u", node.word_at(0) & 0x7FFF,
                        layout.version_word() & 0x7FFF));
  }
  node.expect_children(10);
  names(text, node, 0);
  uint8_t way0 = static_cast<uint8_t>(node.field(layout, "waytype[0]"));
  uint8_t way1 = static_cast<uint8_t>(node.field(layout, "waytype[1]"));
  way_type(text, node, "waytype[0]", way0);
  way_type(text, node, "waytype[1]", way1);
  if (way0 == way1) text.keep(node, "both way types are the same, which the writer refuses");
  // The string is both the name of the field and the key. A speed of 0 is reported and written as
  // well, since number() without a default leaves nothing out.
  for (const char* speed : {"speed[0]", "speed[1]"}) {
    int64_t v = node.field(layout, speed);
    if (v == 0) text.keep(node, std::string(speed) + " is 0, which the writer refuses");
    text.number(speed, v);
  }
  text.field("animation_time_open", node, layout, "animation_time_open", 0);
  text.field("animation_time_closed", node, layout, "animation_time_closed", 0);
  uint8_t sound = static_cast<uint8_t>(node.field(layout, "sound number (254: named)"));
  sound_key(text, node, sound, sound_name);
  // The dates lie behind a name of varying length, so they are read by offset and not through the
  // layout.
  date_pair(text, node.word_at(dates_at), node.word_at(dates_at + 2));

  for (size_t i = 0; i < 8; i++) {
    const node_view_t list = node.child(2 + i);
    // A list without images is stored as an empty reference. The first two lists are required, so
    // for them it is reported; for the other six nothing is written.
    if (list.type() == node_type::XREF) {
      if (!text.xref_name(list, node_type::IMG1, false).empty()) list.fail("names an image list, which this compiler does not write");
      if (i < 2) text.keep(list, std::string(CROSSING_IMAGE_LISTS[i]) + " has no images, which the writer refuses");
      continue;
    }
    std::vector<node_view_t> images = text.image_list(node.child_of_type(2 + i, node_type::IMG1));
    if (images.empty()) list.fail("is an empty image list, where this compiler writes an empty reference");
    text.new_row();
    for (size_t k = 0; k < images.size(); k++) {
      text.image(strformat("%s[%zu]", CROSSING_IMAGE_LISTS[i], k), images[k], image_key_t::present);
    }
  }
}

void decompile_roadsign(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *roadsign_writer_t::instance.get_layout();
  node.expect_layout(layout);
  if (node.children() != 3 && node.children() != 4) node.fail(strformat("has %zu children, where this compiler writes 3 or 4", node.children()));
  names(text, node, 0);
  text.field("min_speed", node, layout, "min_speed", 0);
  // cost * 100 in the low 32 bits. A hundredfold that wrapped is undone with
  // the inverse of 25 modulo 2^30; of the costs that give the stored value,
  // the one nearest 0 is written.
  uint32_t stored = static_cast<uint32_t>(node.field(layout, "cost * 100"));
  bool found = false;
  int64_t cost = 0;
  // cost * 100 is a multiple of 4, and stays one when it wraps at 2^32, so any other stored value
  // comes from no cost.
  if (stored % 4 == 0) {
    uint32_t inverse = 1;
    // Each step doubles the number of correct low bits. The start value 1 is right to three bits,
    // because 25 is 3 * 8 + 1; the steps reach 6, 12, 24 and then more than 32.
    for (int i = 0; i < 5; i++) inverse *= 2 - 25 * inverse;
    // Dividing by 4 leaves cost * 25 modulo 2^30, and the inverse removes the 25. A stored 50000
    // gives 12500 and then k = 500.
    const int64_t k = ((stored / 4) * inverse) & ((1u << 30) - 1);
    // Costs 2^30 apart store the same value, so a 32-bit cost has four candidates. For 4294967196,
    // k is 2^30 - 1 and the candidate for j = -1 is -1, whose hundredfold wraps to the stored
    // value.
    for (int64_t j = -2; j <= 1; j++) {
      int64_t c = k + j * (int64_t(1) << 30);
      if (c < INT32_MIN || c > INT32_MAX || static_cast<uint32_t>(c * 100) != stored) continue;
      // Of two costs equally far from 0 the first one found stays, which is the negative one as
      // `j` counts upwards.
      if (!found || (c < 0 ? -c : c) < (cost < 0 ? -cost : cost)) cost = c;
      found = true;
    }
  }
  if (found) {
    text.number("cost", cost, 500);
  } else {
    text.keep(node, strformat("the cost field holds %u, which is no cost * 100", stored));
  }
  uint8_t flags = static_cast<uint8_t>(node.field(layout, "flags"));
  for (const roadsign_flag_t& flag : ROADSIGN_FLAGS) {
    if (flags & flag.bit) text.number(flag.key, 1);
  }
  way_type(text, node, "waytype", static_cast<uint8_t>(node.field(layout, "waytype")));
  dates(text, node, layout);

  std::vector<node_view_t> images = text.image_list(node.child_of_type(2, node_type::IMG1));
  if (images.size() % 4 != 0 || images.size() > 24) {
    node.child(2).fail(strformat("holds %zu images; this compiler writes groups of four, at most 24", images.size()));
  }
  text.new_row();
  for (size_t i = 0; i < images.size(); i++) {
    // The first image of each group of four has its key even when it is empty; the other three may
    // be left out, since the images come in whole groups.
    text.image(strformat("image[%zu]", i), images[i], i % 4 == 0 ? image_key_t::present : image_key_t::optional);
  }
  if (node.children() == 4) cursor(text, node, node.child_of_type(3, node_type::CURS), true);
}
