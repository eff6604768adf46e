#ifndef PAKSMITH_DECOMPILE_OBJECT_TEXT_H
#define PAKSMITH_DECOMPILE_OBJECT_TEXT_H

// What the decompilers of the object types build from one object node: the
// lines of its definition file and the images it places on its sheets. Each
// type's decompiler reads its node through `node_view_t`, checks that the node
// has the shape its writer gives it and turns every stored value back into the
// key an author writes. A node of another shape stops the run
// (decompile_error_t); a value no key can produce is kept as a comment and
// reported, and everything else is still written.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "images/image_decoder.h"
#include "nodes/node_layout.h"
#include "nodes/pak_tree.h"

class obj_writer_t;

// A node DECOMPILE cannot read back into a definition: a shape no writer
// gives, an unknown type or version. `what` names the node.
struct decompile_error_t {
  std::string what;
};

// One node of a pak tree, with what a message needs to name it.
class node_view_t {
public:
  node_view_t(const pak_tree_t& tree, uint32_t index) : tree_(&tree), index_(index) {}

  const pak_tree_node_t& node() const { return tree_->nodes[index_]; }
  uint32_t index() const { return index_; }
  uint32_t type() const { return node().type; }
  uint32_t size() const { return node().size; }
  const uint8_t* data() const { return node().data; }
  size_t children() const { return node().children.size(); }
  node_view_t child(size_t i) const { return node_view_t(*tree_, node().children[i]); }

  // "VHCL node at byte 1234": its type and where its data begins in the file.
  std::string describe() const;
  // Throws decompile_error_t naming this node: "<describe>: <problem>".
  [[noreturn]] void fail(const std::string& problem) const;

  // The child `i`, which must exist and be of `type`.
  node_view_t child_of_type(size_t i, uint32_t type) const;
  // Requires exactly `count` children.
  void expect_children(size_t count) const;
  // Requires exactly `size` bytes of data.
  void expect_size(uint32_t size) const;
  // Requires the data to be of `layout`: its size exactly, and its version
  // word where it has one.
  void expect_layout(const node_layout_t& layout) const;
  // The value of the field called `name` in `layout` (the writer's own
  // declaration, so no offset is written down twice).
  int64_t field(const node_layout_t& layout, const char* name) const;
  // A byte or a little-endian 16-bit word at `offset`, which must be in the data.
  uint8_t byte_at(uint32_t offset) const;
  uint16_t word_at(uint32_t offset) const;

private:
  const pak_tree_t* tree_;
  uint32_t index_;
};

// How an image key may be written: left out when the image is empty, or
// always present (a list counted up to its first absent key), or present
// with at least three characters (a bridge's front pieces).
enum class image_key_t { optional, present, long_text };

// One image placed on a sheet: the IMG node, its row and column on the
// object's sheets and where its box lies in the tile. The pixels are decoded
// from the node again when the sheet is drawn.
struct placed_image_t {
  uint32_t pak = 0;       // index of the pak among the run's
  uint32_t node = 0;      // index in the pak's tree
  uint32_t sheet = 0;     // index among its object's sheets
  uint32_t row = 0, column = 0;
  int32_t left = 0, top = 0;  // the box's place in the tile
  int16_t x_offset = 0, y_offset = 0;  // the reference's offsets
  bool blank = false;         // a tile without visible pixels
  std::string problem;        // set when the tile does not encode back to the node
};

// A sheet of one object: rows of tiles, as many columns as its longest row.
struct sheet_plan_t {
  std::string name;  // the file name without ".png"
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<uint32_t> images;  // indexes of its placed images among its object's
};

// A stored value no key can produce, kept as a comment and reported.
struct kept_value_t {
  std::string node;  // describe() of the node
  std::string what;
};

// One line of a definition file; `image` is the placed image an image key
// refers to (-1 for other lines): its reference is added to the text once the
// object's images are laid out, and a tile which does not encode back to its
// node is reported beside its key once the sheets are checked.
struct definition_line_t {
  std::string text;
  int64_t image = -1;
};

// Sheets are cut into another one past this many pixels, so that PAK never
// decodes a sheet larger than it accepts.
constexpr uint64_t SHEET_CUT_PIXELS = uint64_t(24) << 20;

// The state of a run shared by all objects: the pak being read, the tile
// size and the sheet names taken. Only the thread that decompiles the objects
// uses it; each object keeps its own images and sheets.
struct decompile_run_t {
  uint32_t pak = 0;      // the pak being read, its index among the run's
  uint32_t tile_size = 64;
  // Where sheets are cut (SHEET_CUT_PIXELS).
  uint64_t max_sheet_pixels = SHEET_CUT_PIXELS;

  // A sheet name no other sheet of the run has: `stem`, else stem_2, stem_3, ...
  std::string claim_sheet_name(const std::string& stem);

private:
  std::unordered_set<std::string> sheet_names;
};

// The definition of one object being decompiled.
class object_text_t {
public:
  object_text_t(decompile_run_t& shared, std::string sheets) : run(shared), sheet_name(std::move(sheets)) {}

  // key=value. A value a definition line cannot hold (a line end, a zero
  // byte, a line too long) is kept as a comment instead.
  void key(const std::string& key, const std::string& value, const node_view_t& node);
  // key=number, left out when it equals `default_value`.
  void number(const std::string& key, int64_t value, int64_t default_value);
  void number(const std::string& key, int64_t value);
  // The field read back as the integer a definition gives it: fields of four
  // bytes as signed 32-bit numbers (get_int's range), others as stored.
  void field(const std::string& key, const node_view_t& node, const node_layout_t& layout, const char* name,
             int64_t default_value);
  // A comment line.
  void comment(const std::string& text);
  // A stored value no key produces: a comment naming the node, and a report.
  void keep(const node_view_t& node, const std::string& what);

  // The text of a TEXT node (which must be a TEXT node of exactly its text
  // and one zero byte).
  std::string text_of(const node_view_t& text) const;
  // The referenced name of an XREF node of `type`, which must be required
  // (`required` true) or optional as given.
  std::string xref_name(const node_view_t& xref, uint32_t type, bool required);

  // The images: each call starts a new image list. Lists are laid out in
  // their order, each on a row of its own or, when it fits, on the rest of
  // the row before it; the rows are as long as the longest list.
  void new_row() { list_started = false; }
  // image key for an IMG node; nothing is written for an empty image that
  // may be left out.
  void image(const std::string& key, const node_view_t& img, image_key_t how = image_key_t::optional);
  // The mark and, for an image without a tile, the whole reference of an
  // IMG node ("" for an empty image that may be left out); `placed` is the
  // index of the image in images() when it takes a tile, else -1.
  std::string image_reference(const node_view_t& img, image_key_t how, int64_t& placed);
  // Lays the object's images out on its sheets, once all are known.
  void lay_out();
  // The reference of a placed image: "sheet.R.C", with offsets when it has them.
  std::string tile_reference(const placed_image_t& placed) const;
  // The object's images that take a tile, and its sheets.
  std::vector<placed_image_t>& images() { return images_; }
  const std::vector<sheet_plan_t>& sheets() const { return sheets_; }
  // An IMG1 node of `count` entries (any count when -1); its children.
  std::vector<node_view_t> image_list(const node_view_t& list, int64_t count = -1) const;
  // An IMG2 node of `count` rows (any when -1), each an IMG1.
  std::vector<node_view_t> image_list_2d(const node_view_t& list, int64_t count = -1) const;
  // Whether an IMG node is the empty image of an absent key ("-" or nothing).
  static bool is_absent_image(const node_view_t& img);

  const std::vector<definition_line_t>& lines() const { return lines_; }
  const std::vector<kept_value_t>& kept() const { return kept_; }
  decompile_run_t& run;

private:
  std::string sheet_name;
  std::vector<definition_line_t> lines_;
  std::vector<kept_value_t> kept_;
  bool list_started = false;
  std::vector<std::vector<uint32_t>> lists;  // indexes in images_, list by list
  std::vector<placed_image_t> images_;
  std::vector<sheet_plan_t> sheets_;
};

// The decompiler of one object type: fills `text` from the object node
// (after obj, name and copyright, which the caller writes).
using object_decompiler_t = void (*)(object_text_t& text, const node_view_t& node);

// The decompiler for an object node type; null for a type that is no object.
object_decompiler_t decompiler_for(uint32_t type);

// The name of an object as EXTRACT knows it: its first TEXT child, a
// factory's building's; empty when it has none.
std::string object_name(const node_view_t& node);

// The head of an IMG node (its box and flag, without decoding the rows);
// stops the run for a node that is no IMG node of this compiler's format.
decoded_image_t image_head(const node_view_t& img);

#endif
