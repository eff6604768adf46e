// decompile/: DECOMPILE: pak files back into definition files, sheets and a Makefile.

#include "decompile/object_text.h"

#include <algorithm>
#include <cstring>

#include "images/imagelist_writer.h"
#include "images/img_node.h"
#include "images/png_reader.h"
#include "nodes/fourcc.h"
#include "nodes/pak_format.h"
#include "nodes/xref_writer.h"
#include "utils/strformat.h"

namespace {

// The longest definition line the reader takes whole: its buffer holds 4095
// bytes, and a line end that does not fit is read as an empty line after it.
constexpr size_t MAX_LINE = 4095;

// The type's characters are stored lowest byte first, and a zero byte ends a shorter one. A
// damaged pak can hold arbitrary bytes here, hence the pass through printable_text.
std::string type_text(uint32_t type) {
  std::string s;
  for (int i = 0; i < 4; i++) {
    char c = static_cast<char>(type >> (8 * i));
    if (c == 0) break;
    s += c;
  }
  return printable_text(s);
}

std::string hex_bytes(const uint8_t* data, size_t size) {
  std::string s;
  for (size_t i = 0; i < size; i++) s += strformat(i ? " %02X" : "%02X", data[i]);
  return s;
}

const node_field_t& find_field(const node_layout_t& layout, const char* name) {
  for (const node_field_t* f : layout.fields()) {
    if (strcmp(f->name, name) == 0) return *f;
  }
  // A decompiler asking for a field its writer does not declare is a fault
  // of this program, found by the round-trip tests.
  throw decompile_error_t{strformat("internal error: no field '%s' in the layout", name)};
}

} // namespace

std::string node_view_t::describe() const {
  return strformat("%s node at byte %zu", type_text(type()).c_str(), node().offset);
}

// This always throws, so code after a failed check never runs and the checks below need no return
// value.
void node_view_t::fail(const std::string& problem) const { throw decompile_error_t{describe() + ": " + problem}; }

// Places are counted from 0 in the code but from 1 in the messages. A wrong type is reported by
// the child itself, so the message carries the child's offset along with its parent's.
node_view_t node_view_t::child_of_type(size_t i, uint32_t type) const {
  if (i >= children()) fail(strformat("has %zu children; a %s child was expected at place %zu", children(),
                                      type_text(type).c_str(), i + 1));
  node_view_t c = child(i);
  if (c.type() != type) {
    c.fail(strformat("is child %zu of %s, where this compiler writes a %s node", i + 1, describe().c_str(),
                     type_text(type).c_str()));
  }
  return c;
}

// The count must match exactly: surplus children are refused too, because compiling the definition
// would not give them back.
void node_view_t::expect_children(size_t count) const {
  if (children() != count) fail(strformat("has %zu children, where this compiler writes %zu", children(), count));
}

void node_view_t::expect_size(uint32_t expected) const {
  if (size() != expected) fail(strformat("has %u bytes of data, where this compiler writes %u", size(), expected));
}

// The version is compared before the size, so a node of another version is reported as such and
// not as one of the wrong length. A layout whose version word is 0 has none to compare, and only
// its size is checked.
void node_view_t::expect_layout(const node_layout_t& layout) const {
  if (layout.version_word() != 0 && size() >= 2) {
    uint16_t word = word_at(0);
    if (word != layout.version_word()) {
      // The top bit is masked off for the message: word 8003 is shown as version 3. The comparison
      // itself uses the whole word.
      fail(strformat("is of version %u, and DECOMPILE reads version %u of this node (word %04X)",
                     static_cast<unsigned>(word & 0x7FFF), static_cast<unsigned>(layout.version_word() & 0x7FFF),
                     static_cast<unsigned>(word)));
    }
  }
  expect_size(layout.size());
}

int64_t node_view_t::field(const node_layout_t& layout, const char* name) const {
  int64_t value = 0;
  if (!read_field(data(), size(), find_field(layout, name), value)) fail(strformat("ends before its %s", name));
  return value;
}

uint8_t node_view_t::byte_at(uint32_t offset) const {
  if (offset >= size()) fail(strformat("ends before byte %u of its data", offset));
  return data()[offset];
}

// The low byte comes first: bytes 34 12 give 1234 hex. Both reads are bounds-checked, so a node
// ending between them fails.
uint16_t node_view_t::word_at(uint32_t offset) const {
  return static_cast<uint16_t>(byte_at(offset) | byte_at(offset + 1) << 8);
}

// The names belong to the run, so objects with the same stem get "a", "a_2", "a_3" and do not
// overwrite each other's sheets. Numbered names are claimed as well: a later object whose own stem
// is "a_2" becomes "a_2_2".
std::string decompile_run_t::claim_sheet_name(const std::string& stem) {
  if (sheet_names.insert(stem).second) return stem;
  for (unsigned n = 2;; n++) {
    std::string name = stem + "_" + std::to_string(n);
    if (sheet_names.insert(name).second) return name;
  }
}

// Writes the value unchanged or, if one definition line cannot carry it, keeps it as a comment.
// The length test counts the key and the equals sign too: "name" leaves 4090 bytes for its value.
void object_text_t::key(const std::string& key, const std::string& value, const node_view_t& node) {
  const char* problem = nullptr;
  if (value.find('\n') != std::string::npos) {
    problem = "holds a line end";
  } else if (value.find('\0') != std::string::npos) {
    problem = "holds a zero byte";
  } else if (key.size() + 1 + value.size() > MAX_LINE) {
    problem = "is longer than a definition line can be";
  }
  if (problem) {
    // The value goes out as hex digits, so a line end or zero byte inside it cannot break the
    // comment line.
    keep(node, strformat("the value of %s %s: %s", key.c_str(), problem,
                         hex_bytes(reinterpret_cast<const uint8_t*>(value.data()), value.size()).c_str()));
    return;
  }
  if (!value.empty() && value.back() == '\r') {
    // The reader cuts carriage returns off a line's end, but its values end at
    // a zero byte: one after the value keeps the carriage return.
    comment("the next value ends in a carriage return, kept by the zero byte behind it");
    // The zero byte is built with a count because the literal "\0" would append nothing.
    lines_.push_back({key + "=" + value + std::string(1, '\0'), -1});
    return;
  }
  // The -1 says that no placed image belongs to this line; only image() stores an index there.
  lines_.push_back({key + "=" + value, -1});
}

void object_text_t::number(const std::string& key, int64_t value, int64_t default_value) {
  if (value != default_value) number(key, value);
}

void object_text_t::number(const std::string& key, int64_t value) {
  lines_.push_back({key + "=" + std::to_string(value), -1});
}

// The four-byte case narrows to a signed number before the default is compared: a stored FFFFFFFF
// becomes -1, so a default of -1 matches and no key is written.
void object_text_t::field(const std::string& key, const node_view_t& node, const node_layout_t& layout,
                          const char* name, int64_t default_value) {
  const node_field_t& f = find_field(layout, name);
  int64_t value = node.field(layout, name);
  // get_int reads a 32-bit signed number and the writer keeps its low bytes.
  if (f.width == 4) value = static_cast<int32_t>(static_cast<uint32_t>(value));
  number(key, value, default_value);
}

// The text is passed on as it is, so it must be a single line; anything after a line end would be
// read as a definition.
void object_text_t::comment(const std::string& text) { lines_.push_back({"# " + text, -1}); }

void object_text_t::keep(const node_view_t& node, const std::string& what) {
  kept_.push_back({node.describe(), what});
  lines_.push_back({"# not compiled back: " + node.describe() + ": " + printable_text(what), -1});
}

// Returns the text without its closing zero byte: four bytes "Bus" and 0 give three characters,
// and a lone zero byte gives an empty string.
std::string object_text_t::text_of(const node_view_t& text) const {
  if (text.type() != node_type::TEXT) text.fail("is where this compiler writes a TEXT node");
  text.expect_children(0);
  const uint8_t* d = text.data();
  uint32_t n = text.size();
  // The test for n == 0 must come first, since d[n - 1] would otherwise read outside the data.
  if (n == 0 || d[n - 1] != 0) text.fail("does not end in a zero byte, as this compiler's texts do");
  const void* zero = memchr(d, 0, n - 1);
  if (zero) text.fail("holds a zero byte before its end, which no definition value can give");
  return std::string(reinterpret_cast<const char*>(d), n - 1);
}

// A reference is a head holding the type and the required flag, followed by a name ending in a
// zero byte. Type and flag must be what the caller expects, because the definition's key gives
// only the name.
std::string object_text_t::xref_name(const node_view_t& xref, uint32_t type, bool required) {
  if (xref.type() != node_type::XREF) xref.fail("is where this compiler writes an XREF node");
  xref.expect_children(0);
  const uint32_t head = xref_node::NAME;
  // At least the head and one zero byte must be there. This keeps the reads below in range and
  // lets n be at least 1; a name of just that byte comes back empty.
  if (xref.size() < head + 1) xref.fail("is shorter than a reference");
  int64_t stored_type = 0;
  read_field(xref.data(), xref.size(), xref_node::TYPE, stored_type);
  if (stored_type != type) {
    xref.fail(strformat("refers to a %s node, where this compiler refers to a %s node",
                        type_text(static_cast<uint32_t>(stored_type)).c_str(), type_text(type).c_str()));
  }
  uint8_t flag = xref.byte_at(xref_node::REQUIRED.offset);
  // The flag must be exactly 0 or 1: a 2 counts as set but would compile back as 1, so it is
  // refused.
  if (flag != (required ? 1 : 0)) {
    xref.fail(strformat("is marked %s (%u), where this compiler writes it %s", flag ? "required" : "optional", flag,
                        required ? "required" : "optional"));
  }
  const uint8_t* d = xref.data() + head;
  uint32_t n = xref.size() - head;
  if (d[n - 1] != 0) xref.fail("does not end in a zero byte, as this compiler's references do");
  if (memchr(d, 0, n - 1)) xref.fail("holds a zero byte inside its name, which no definition value can give");
  return std::string(reinterpret_cast<const char*>(d), n - 1);
}

// Checks an IMG node and decodes its head only; the pixel data is not examined beyond its length,
// which must be a whole number of two-byte words.
decoded_image_t image_head(const node_view_t& img) {
  if (img.type() != node_type::IMG) img.fail("is where this compiler writes an IMG node");
  img.expect_children(0);
  decoded_image_t head;
  if (!read_image_head(img.data(), img.size(), head)) img.fail("is shorter than an image's head");
  if (head.version != img_node::FORMAT_VERSION) {
    img.fail(strformat("is an image of format %u; DECOMPILE reads format %u", head.version, img_node::FORMAT_VERSION));
  }
  if ((img.size() - img_node::layout().size()) % 2 != 0) img.fail("has image data of odd length");
  return head;
}

// Flag 1 with an all-zero head and no data is what an omitted optional key stands for. An empty
// image with flag 0 does not count, as it needs the text "> -" to keep its flag.
bool object_text_t::is_absent_image(const node_view_t& img) {
  decoded_image_t head = image_head(img);
  return head.flag == 1 && head.x == 0 && head.y == 0 && head.w == 0 && head.h == 0 &&
         img.size() == img_node::layout().size();
}

// Returns the images in stored order after checking that the node's own count agrees with its
// children. A negative `count` accepts a list of any length.
std::vector<node_view_t> object_text_t::image_list(const node_view_t& list, int64_t count) const {
  if (list.type() != node_type::IMG1) list.fail("is where this compiler writes an IMG1 node");
  const node_layout_t& layout = imagelist_node::layout();
  list.expect_layout(layout);
  int64_t stored = list.field(layout, "count");
  if (stored != static_cast<int64_t>(list.children())) {
    list.fail(strformat("counts %lld images but has %zu children", static_cast<long long>(stored), list.children()));
  }
  if (list.field(layout, "reserved (0)") != 0) list.fail("has a reserved word other than 0");
  if (count >= 0 && static_cast<int64_t>(list.children()) != count) {
    list.fail(strformat("holds %zu images, where this compiler writes %lld", list.children(),
                        static_cast<long long>(count)));
  }
  std::vector<node_view_t> images;
  for (size_t i = 0; i < list.children(); i++) images.push_back(list.child_of_type(i, node_type::IMG));
  return images;
}

// Applies the same checks one level up. The IMG1 rows are returned unopened, so each still has to
// go through image_list to be checked.
std::vector<node_view_t> object_text_t::image_list_2d(const node_view_t& list, int64_t count) const {
  if (list.type() != node_type::IMG2) list.fail("is where this compiler writes an IMG2 node");
  const node_layout_t& layout = imagelist_node::layout();
  list.expect_layout(layout);
  int64_t stored = list.field(layout, "count");
  if (stored != static_cast<int64_t>(list.children())) {
    list.fail(strformat("counts %lld lists but has %zu children", static_cast<long long>(stored), list.children()));
  }
  if (list.field(layout, "reserved (0)") != 0) list.fail("has a reserved word other than 0");
  if (count >= 0 && static_cast<int64_t>(list.children()) != count) {
    list.fail(strformat("holds %zu lists, where this compiler writes %lld", list.children(),
                        static_cast<long long>(count)));
  }
  std::vector<node_view_t> rows;
  for (size_t i = 0; i < list.children(); i++) rows.push_back(list.child_of_type(i, node_type::IMG1));
  return rows;
}

// Gives each placed image its sheet, row and column. It has to run after the last image has been
// referenced, since the width comes from the longest list, and the tile size must already be other
// than 0 because it divides here.
void object_text_t::lay_out() {
  const uint64_t t = run.tile_size;
  // PAK reads no sheet of more than MAX_SHEET_EDGE pixels a side.
  const uint64_t most = std::max<uint64_t>(1, MAX_SHEET_EDGE / t);
  size_t width = 1;
  for (const std::vector<uint32_t>& list : lists) width = std::max(width, list.size());
  // A list longer than the widest permitted sheet is not refused; it wraps onto further rows
  // below.
  width = static_cast<size_t>(std::min<uint64_t>(width, most));
  int64_t sheet = -1;
  uint32_t column = 0;
  // Opens a row, on a new sheet if the current one would exceed its edge or pixel limit. With
  // 64-pixel tiles and 8 columns, each row adds 64 * 64 * 8 = 32768 pixels. A fresh sheet takes
  // its first row without a test, so the layout always moves on.
  auto next_row = [&] {
    // A new sheet when the rows would pass the sheet's limits.
    const bool full = sheet >= 0 && (sheets_[size_t(sheet)].rows + 1 > most ||
                                     (uint64_t(sheets_[size_t(sheet)].rows) + 1) * width * t * t >
                                         run.max_sheet_pixels);
    if (sheet < 0 || full) {
      sheet_plan_t s;
      // The name is claimed only once a row is needed, so an object without placed images uses up
      // none.
      s.name = run.claim_sheet_name(sheet_name);
      s.columns = static_cast<uint32_t>(width);
      sheets_.push_back(std::move(s));
      sheet = static_cast<int64_t>(sheets_.size() - 1);
    }
    sheets_[size_t(sheet)].rows++;
    column = 0;
  };
  // With a width of 5, lists of 3, 2 and 4 images share two rows: the first takes columns 0 to 2,
  // the second 3 and 4, and the third starts row 1.
  for (const std::vector<uint32_t>& list : lists) {
    if (list.empty()) continue;
    // A list goes on the rest of the row when it fits, else on rows of its
    // own; one longer than a row goes on over the next.
    if (sheet < 0 || column + list.size() > width) next_row();
    for (uint32_t index : list) {
      // This wraps a list longer than a row: at width 4, six images fill one row and two columns
      // of the next, and a following list of two can use the rest.
      if (column == width) next_row();
      sheet_plan_t& s = sheets_[size_t(sheet)];
      placed_image_t& placed = images_[index];
      placed.sheet = static_cast<uint32_t>(sheet);
      placed.row = s.rows - 1;
      placed.column = column++;
      s.images.push_back(index);
    }
  }
}

// Builds sheet.row.column, with the offsets added as a pair if either is not 0, as in
// "bus.0.3,-2,0". It is usable only after lay_out, which creates the sheets and sets the
// positions.
std::string object_text_t::tile_reference(const placed_image_t& placed) const {
  std::string ref = sheets_[placed.sheet].name + strformat(".%u.%u", placed.row, placed.column);
  if (placed.x_offset != 0 || placed.y_offset != 0) ref += strformat(",%d,%d", placed.x_offset, placed.y_offset);
  return ref;
}

// The tile's position is unknown until lay_out runs, so the result is only the part known now: the
// flag's mark, "-" or nothing. placed_index tells these apart: -1 means no tile is used, otherwise
// it is the image's index in images_.
std::string object_text_t::image_reference(const node_view_t& img, image_key_t how, int64_t& placed_index) {
  placed_index = -1;
  decoded_image_t head = image_head(img);
  std::string mark;
  if (head.flag == 0) {
    mark = "> ";
  } else if (head.flag != 1) {
    // The image is still written after this, without a mark, as if its flag were 1.
    keep(img, strformat("the image's flag is %u; a reference gives 1, or 0 when marked with >", head.flag));
  }
  const bool no_words = img.size() == img_node::layout().size();
  // An all-zero head without data needs no tile. The exception is flag 1 under long_text, which
  // goes on to be placed as a blank tile.
  if (head.x == 0 && head.y == 0 && head.w == 0 && head.h == 0 && no_words &&
      (head.flag == 0 || how != image_key_t::long_text)) {
    // Flag 0 is written whatever `how` says, because leaving the key out would lose the flag.
    if (head.flag == 0) return mark + "-";
    return how == image_key_t::optional ? std::string() : std::string("-");
  }
  placed_image_t placed;
  placed.pak = run.pak;
  placed.node = img.index();
  const int32_t t = static_cast<int32_t>(run.tile_size);
  int32_t left = 0, top = 0;
  if (head.w == 0 || head.h == 0) {
    // A tile without visible pixels encodes as x 1, y 1 and no rows.
    placed.blank = true;
    // The stored position is reached through the offsets: an all-zero head placed as a blank tile
    // gets 0 - 1, so its reference ends in ",-1,-1".
    left = 1;
    top = 1;
  } else {
    // An image that fits the tile at its stored position stays there with offset 0; otherwise it
    // is shifted inside and the offset holds the difference. With 64-pixel tiles and width 20, x
    // -5 gives left 0 and offset -5, while x 50 gives left 44 and offset 6.
    left = head.x >= 0 && head.x + head.w <= t ? head.x : std::max(0, std::min<int32_t>(head.x, t - head.w));
    top = head.y >= 0 && head.y + head.h <= t ? head.y : std::max(0, std::min<int32_t>(head.y, t - head.h));
  }
  placed.left = left;
  placed.top = top;
  placed.x_offset = static_cast<int16_t>(static_cast<uint16_t>(head.x - left));
  placed.y_offset = static_cast<int16_t>(static_cast<uint16_t>(head.y - top));
  // The list is opened by its first placed image, so a row of absent images adds no list.
  if (!list_started) {
    lists.emplace_back();
    list_started = true;
  }
  // The index is taken before the image is appended. The list and the definition line both refer
  // to the image by it, so images_ must keep its order.
  placed_index = static_cast<int64_t>(images_.size());
  lists.back().push_back(static_cast<uint32_t>(placed_index));
  images_.push_back(std::move(placed));
  return mark;
}

// An empty text alone does not mean the key is dropped: with a placed image the line is stored
// along with its index, since the tile's position is settled later.
void object_text_t::image(const std::string& key, const node_view_t& img, image_key_t how) {
  int64_t placed = -1;
  std::string ref = image_reference(img, how, placed);
  if (ref.empty() && placed < 0) return;
  lines_.push_back({key + "=" + ref, placed});
}
