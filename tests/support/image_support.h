#ifndef PAKSMITH_TESTS_SUPPORT_IMAGE_SUPPORT_H
#define PAKSMITH_TESTS_SUPPORT_IMAGE_SUPPORT_H

// Helpers for image tests: reading IMG nodes back into pixels, decoding PNG
// files independently of the compiler, and writing sheets in more formats.

#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include "nodes/obj_node.h"
#include "nodes/pak_output.h"
#include "support/test_support.h"

// The fields of one IMG node.
struct img_fields_t {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t w = 0;
  uint8_t version = 0;
  uint16_t h = 0;
  uint8_t flag = 0;
  std::vector<uint16_t> words;
};

// Splits IMG data into its fields; fails the test when the data is shorter
// than 10 bytes or has an odd length.
img_fields_t parse_img(const std::vector<uint8_t>& data);

// Decodes run-length rows into `box` (w * h codes, -1 for transparent pixels)
// with the program's own decoder, which checks the row structure strictly.
// Returns "" or what is wrong.
std::string decode_rows(const std::vector<uint16_t>& words, uint16_t w, uint16_t h, std::vector<int32_t>& box);

// An IMG drawn into a tile of edge `size`: codes at (x + column, y + row) of
// the box, -1 elsewhere. Fails the test when the rows are malformed or the
// box leaves the tile.
std::vector<int32_t> img_to_tile(const img_fields_t& img, uint32_t size);

// Pixels 0xRRGGBB of a PNG file as the game sees them: palette and grey
// expanded to RGB, 16-bit samples cut to their high byte, alpha and
// transparency chunks ignored, no gamma or colour-space correction. Decoded
// with libpng's simplified API where that gives those values; fails the test
// when the file cannot be decoded.
std::vector<uint32_t> reference_rgb(const std::string& path, uint32_t& width, uint32_t& height);

// Pixels 0xRRGGBBAA of an 8-bit RGBA PNG file as stored; fails the test when
// the file cannot be decoded.
std::vector<uint32_t> read_png_rgba(const std::string& path, uint32_t& width, uint32_t& height);

// Writes an 8-bit RGBA PNG; pixels are 0xRRGGBBAA.
void write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
// Writes an 8-bit palette PNG; `palette` holds 0xRRGGBB entries, `indexes` one per pixel.
void write_png_palette(const std::string& path, uint32_t width, uint32_t height,
                       const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indexes);

// The IMG nodes of the only object of a compiled pak, a skin (its children
// TEXT, TEXT, IMG1); fails the test when the tree has another shape.
std::vector<pak_node_t> skin_images(const pak_node_t& root);

// Writes x.dat in `dir` with one menu skin listing `references` as image[0],
// image[1], ... and runs "QUIET <command> out.pak x.dat" there.
run_result_t compile_skin(const temp_dir_t& dir, const std::vector<std::string>& references,
                          const std::string& command = "PAK");

struct sheet_pixel_t {
  uint32_t x, y, rgb;
};
// Writes an RGB sheet of the transparent colour with the given pixels set.
void write_sheet(const std::string& path, uint32_t width, uint32_t height, const std::vector<sheet_pixel_t>& pixels);

// A pak built in memory by calling writers directly: the header and a ROOT
// node are written on construction, and image sheets are looked up in the
// fixture's own directory (`dat_dir` points there until destruction).
class memory_pak_t {
public:
  memory_pak_t();
  ~memory_pak_t();
  const temp_dir_t& dir() const { return scratch; }
  pak_output_t& out() { return output; }
  obj_node_t& root() { return *root_node; }
  // Closes ROOT and reads the whole pak back.
  pak_node_t finish();

private:
  temp_dir_t scratch;
  pak_output_t output;
  std::optional<obj_node_t> root_node;
  std::string saved_dat_dir;
};

#endif
