// decompile/: DECOMPILE: pak files back into definition files, sheets and a Makefile.

#include "decompile/object_keys.h"

#include "definitions/name_tables.h"
#include "nodes/pak_format.h"
#include "utils/strformat.h"
#include "writers/writer_helpers.h"

void names(object_text_t& text, const node_view_t& node, size_t first) {
  const node_view_t name = node.child_of_type(first, node_type::TEXT);
  const node_view_t copyright = node.child_of_type(first + 1, node_type::TEXT);
  std::string n = text.text_of(name), c = text.text_of(copyright);
  if (!n.empty()) text.key("name", n, name);
  if (!c.empty()) text.key("copyright", c, copyright);
}

// A stored date counts months from year 0, with January as 0: 22813 is 1901 * 12 + 1, so it gives
// year 1901 and month 2. Year and month are left out independently when they equal their defaults,
// so 22800 (January 1900) writes no intro key.
void date_pair(object_text_t& text, uint16_t intro, uint16_t retire) {
  text.number("intro_year", intro / 12, 1900);
  text.number("intro_month", intro % 12 + 1, 1);
  text.number("retire_year", retire / 12, 2999);
  text.number("retire_month", retire % 12 + 1, 1);
}

void dates(object_text_t& text, const node_view_t& node, const node_layout_t& layout) {
  date_pair(text, static_cast<uint16_t>(node.field(layout, "intro date")),
            static_cast<uint16_t>(node.field(layout, "retire date")));
}

void way_type(object_text_t& text, const node_view_t& node, const char* key, uint8_t number, bool required) {
  const char* name = waytype_name(number);
  if (!name) {
    text.keep(node, strformat("%s holds way type %u, which no way type name gives", key, number));
    // The file still compiles: the writer stops without a way type.
    if (required) text.key(key, "none", node);
    return;
  }
  if (number == 0 && !required) return;
  text.key(key, name, node);
}

// A stored name becomes the key only if classify_sound turns it back into exactly that name with
// number 254. Any other pairing is kept as a comment, because the key would compile to different
// bytes.
void sound_key(object_text_t& text, const node_view_t& node, uint8_t number, const std::string& name) {
  if (!name.empty()) {
    sound_choice_t choice = classify_sound(name.c_str());
    if (number != 254 || choice.number != 254 || choice.name != name) {
      text.keep(node, "the sound name \"" + name + "\" with sound number " + std::to_string(number) +
                          ", which no sound value gives");
      return;
    }
    text.key("sound", name, node);
    return;
  }
  // Without a name, 255 stands for no sound and needs no key; other numbers are written as digits.
  if (number != 255) text.number("sound", number);
}

void cursor(object_text_t& text, const node_view_t& owner, const node_view_t& curs, bool must_show) {
  curs.expect_children(3);
  curs.expect_size(0);
  // The CURS node repeats its owner's name and copyright.
  for (size_t i = 0; i < 2; i++) {
    if (text.text_of(curs.child_of_type(i, node_type::TEXT)) != text.text_of(owner.child_of_type(i, node_type::TEXT))) {
      text.keep(curs.child(i), i == 0 ? "the cursor's name differs from its object's"
                                      : "the cursor's copyright differs from its object's");
    }
  }
  std::vector<node_view_t> images = text.image_list(curs.child_of_type(2, node_type::IMG1), 2);
  text.new_row();
  const bool both_absent = object_text_t::is_absent_image(images[0]) && object_text_t::is_absent_image(images[1]);
  // With `present`, an absent image is written as "cursor=-". One such key is enough, so the icon
  // can stay optional.
  text.image("cursor", images[0], must_show && both_absent ? image_key_t::present : image_key_t::optional);
  text.image("icon", images[1]);
}

void climates(object_text_t& text, const node_view_t& node, uint16_t set, int32_t default_set) {
  // default_set is wider than set, so a default outside 0 to FFFF never matches and the key is
  // then written for every set.
  if (set == default_set) return;
  if (set > 0xFF) {
    text.keep(node, strformat("the climates field holds %04X; climate names give bits 0 to 7 only", set));
    // The comment above records the whole value; the key then carries what names can express, so
    // 0104 is written as the climates of 04.
    set &= 0xFF;
  }
  std::string names = climate_names(set);
  // Unknown words give no climate; a short value would be read as none given.
  text.key("climates", names.empty() ? std::string("no climate") : names, node);
}
