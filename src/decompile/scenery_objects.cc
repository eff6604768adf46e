// decompile/: DECOMPILE: pak files back into definition files, sheets and a Makefile.
//
// The decompilers of trees, ground objects, ground, city cars, pedestrians,
// skins and sounds.

#include "decompile/object_keys.h"
#include "nodes/pak_format.h"
#include "utils/strformat.h"
#include "writers/citycar_writer.h"
#include "writers/groundobj_writer.h"
#include "writers/pedestrian_writer.h"
#include "writers/sound_writer.h"
#include "writers/tree_writer.h"
#include "writers/writer_helpers.h"

namespace {

// image[<row>][<entry>] of every entry of an IMG2's rows, each key present.
void image_rows(object_text_t& text, const std::vector<node_view_t>& rows, size_t count, int64_t entries,
                const std::function<std::string(size_t)>& row_name) {
  // `count` may be smaller than the number of rows, so that a caller can leave out a closing empty
  // row. With `entries` of -1 each row keeps its own length; otherwise a row of another length
  // stops the run.
  for (size_t r = 0; r < count; r++) {
    std::vector<node_view_t> images = text.image_list(rows[r], entries);
    text.new_row();
    for (size_t e = 0; e < images.size(); e++) {
      text.image(strformat("image[%s][%zu]", row_name(r).c_str(), e), images[e], image_key_t::present);
    }
  }
}

std::string number_name(size_t r) { return std::to_string(r); }

// The eight direction images of city cars and pedestrians.
void direction_images(object_text_t& text, const node_view_t& list) {
  // The list must hold exactly eight entries, which keeps the image index below in range. The keys
  // are optional, so an empty direction gets no line.
  std::vector<node_view_t> images = text.image_list(list, 8);
  text.new_row();
  for (size_t d = 0; d < 8; d++) text.image(strformat("image[%s]", DIRECTION_NAMES[d]), images[d]);
}

} // namespace

void decompile_tree(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *tree_writer_t::instance.get_layout();
  node.expect_layout(layout);
  node.expect_children(3);
  names(text, node, 0);
  // Written even for all climates: without the key the writer warns.
  climates(text, node, static_cast<uint16_t>(node.field(layout, "climates")), -1);
  text.field("distributionweight", node, layout, "distributionweight", 3);
  const int64_t seasons = node.field(layout, "seasons");
  text.number("seasons", seasons, 1);
  std::vector<node_view_t> rows = text.image_list_2d(node.child(2), 5);
  // The season count from the fields is the length each of the five rows must have, so a tree of 2
  // seasons gives image[0][0], image[0][1], image[1][0] and so on up to image[4][1].
  image_rows(text, rows, rows.size(), seasons, number_name);
}

void decompile_groundobj(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *groundobj_writer_t::instance.get_layout();
  node.expect_layout(layout);
  node.expect_children(3);
  names(text, node, 0);
  climates(text, node, static_cast<uint16_t>(node.field(layout, "climates")), -1);
  text.field("distributionweight", node, layout, "distributionweight", 3);
  const int64_t seasons = node.field(layout, "seasons");
  text.number("seasons", seasons, 1);
  const int64_t trees = node.field(layout, "trees_on_top");
  if (trees > 1) text.keep(node, strformat("trees_on_top holds %lld; the writer stores 0 or 1", static_cast<long long>(trees)));
  text.number("trees_on_top", trees, 1);
  const int64_t speed = node.field(layout, "speed");
  text.number("speed", speed, 0);
  const int64_t waytype = node.field(layout, "waytype");
  // Checked as a wide number before the cast to a byte: 258, cut to its low byte, would read as
  // way type 2. No waytype key is written for such a value.
  if (waytype > 0xFF) text.keep(node, strformat("the waytype field holds %lld, which is no way type", static_cast<long long>(waytype)));
  else way_type(text, node, "waytype", static_cast<uint8_t>(waytype), false);
  text.field("cost", node, layout, "cost", 0);

  std::vector<node_view_t> rows = text.image_list_2d(node.child(2));
  if (speed != 0) {
    // A moving object: one row per direction.
    if (rows.size() != 8) node.child(2).fail(strformat("holds %zu directions; this compiler writes 8", rows.size()));
    image_rows(text, rows, rows.size(), seasons, [](size_t r) { return std::string(DIRECTION_NAMES[r]); });
  } else {
    // Still: one row per image set, closed by an empty row.
    if (seasons == 0) node.fail("is a still ground object of 0 seasons, which this compiler refuses");
    if (rows.empty() || !text.image_list(rows.back()).empty()) {
      node.child(2).fail("does not end in the empty list this compiler closes the image sets with");
    }
    // The closing row gets no keys: three stored rows give image[0] and image[1]. Since `seasons`
    // is not 0 here, an empty row before the last has the wrong length and stops the run.
    image_rows(text, rows, rows.size() - 1, seasons, number_name);
  }
}

void decompile_ground(object_text_t& text, const node_view_t& node) {
  node.expect_size(0);
  node.expect_children(3);
  names(text, node, 0);
  // Rows up to the first empty one, which closes the list, or 128 rows.
  std::vector<node_view_t> rows = text.image_list_2d(node.child_of_type(2, node_type::IMG2));
  size_t filled = rows.size();
  // Five rows with an empty last one give 4 filled rows. A list without a closing row passes only
  // at the full 128, and a list of no rows at all fails the same test.
  if (!rows.empty() && text.image_list(rows.back()).empty()) filled--;
  else if (rows.size() != 128) node.child(2).fail("does not end in the empty list this compiler closes the rows with");
  // An empty row further up would end the list early when the keys are read back, and the rows
  // after it would be lost.
  for (size_t r = 0; r < filled; r++) {
    if (text.image_list(rows[r]).empty()) rows[r].fail("is an empty row before the last one");
  }
  image_rows(text, rows, filled, -1, number_name);
}

void decompile_citycar(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *citycar_writer_t::instance.get_layout();
  node.expect_layout(layout);
  node.expect_children(3);
  names(text, node, 0);
  text.field("distributionweight", node, layout, "distributionweight", 1);
  const int64_t speed = node.field(layout, "speed * 16");
  // A stored 1290 is 80 * 16 + 10, so it is reported and the remainder dropped: the speed comes
  // back as 80, which is the default and gives no key.
  if (speed % 16 != 0) text.keep(node, strformat("the speed field holds %lld, which is no speed * 16", static_cast<long long>(speed)));
  text.number("speed", speed / 16, 80);
  dates(text, node, layout);
  direction_images(text, node.child_of_type(2, node_type::IMG1));
}

void decompile_pedestrian(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *pedestrian_writer_t::instance.get_layout();
  node.expect_layout(layout);
  node.expect_children(3);
  names(text, node, 0);
  text.field("distributionweight", node, layout, "distributionweight", 1);
  if (node.field(layout, "reserved (0)") != 0) text.keep(node, "the reserved word is not 0");
  direction_images(text, node.child_of_type(2, node_type::IMG1));
}

void decompile_skin(object_text_t& text, const node_view_t& node) {
  node.expect_size(0);
  node.expect_children(3);
  names(text, node, 0);
  std::vector<node_view_t> images = text.image_list(node.child_of_type(2, node_type::IMG1));
  text.new_row();
  // The keys are present even for empty images, because the list is counted up to its first absent
  // key and would otherwise end at the gap.
  for (size_t i = 0; i < images.size(); i++) text.image(strformat("image[%zu]", i), images[i], image_key_t::present);
}

void decompile_sound(object_text_t& text, const node_view_t& node) {
  const node_layout_t& layout = *sound_writer_t::instance.get_layout();
  // The fields, then the sound name and a zero byte.
  const int64_t n = node.size() >= layout.size() ? node.field(layout, "length of sound_name") : 0;
  // The name makes the size vary, so expect_layout() cannot be used: size and version are checked
  // by hand. A node too short for its fields has n = 0 and fails here, before its data is read.
  node.expect_size(layout.size() + static_cast<uint32_t>(n) + 1);
  if (node.word_at(0) != layout.version_word()) {
    node.fail(strformat("is of version %u; DECOMPILE reads version %u", node.word_at(0) & 0x7FFF,
                        layout.version_word() & 0x7FFF));
  }
  node.expect_children(2);
  names(text, node, 0);
  text.field("sound_nr", node, layout, "sound_nr", -1);
  // The name is taken by its stored length and not up to the first zero byte, so that a zero
  // inside it is found below and the name reported instead of cut short.
  std::string name(reinterpret_cast<const char*>(node.data() + layout.size()), static_cast<size_t>(n));
  if (node.data()[layout.size() + static_cast<uint32_t>(n)] != 0 || name.find('\0') != std::string::npos) {
    text.keep(node, "the sound name holds a zero byte or does not end in one");
  } else if (!name.empty()) {
    text.key("sound_name", name, node);
  }
}
