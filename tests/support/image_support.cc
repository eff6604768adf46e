/*
 * Moves images between PNG files, compiled IMG data and plain pixel vectors, so that tests can
 * compare what went in with what came out. IMG bytes are split into fields, their words decoded
 * and placed in a square tile. PNG files are read with libpng's simplified API, or row by row
 * where that would alter 16-bit samples, and the RGBA and palette writers share one 8-bit routine.
 * Paks come from running the program on a generated definition or from calling the node writers in
 * memory; the latter changes the global dat_dir for the fixture's lifetime.
 */
#include "support/image_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "compile/root_writer.h"
#include "images/image_decoder.h"
#include "utils/run_settings.h"

img_fields_t parse_img(const std::vector<uint8_t>& data) {
  img_fields_t img;
  EXPECT_GE(data.size(), 10u) << "IMG data too short";
  EXPECT_EQ(data.size() % 2, 0u) << "IMG data of odd length";
  // The expectations above record a failure but do not stop, so this return keeps the fixed
  // offsets below inside the data; the caller gets all-zero fields.
  if (data.size() < 10) return img;
  // Values are little-endian and may start at odd offsets, as h does after the one-byte version:
  // bytes 0x34 0x12 give 0x1234.
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); };
  img.x = static_cast<int16_t>(u16(0));
  img.y = static_cast<int16_t>(u16(2));
  img.w = u16(4);
  img.version = data[6];
  img.h = u16(7);
  img.flag = data[9];
  for (size_t at = 10; at + 1 < data.size(); at += 2) img.words.push_back(u16(at));
  return img;
}

std::string decode_rows(const std::vector<uint16_t>& words, uint16_t w, uint16_t h, std::vector<int32_t>& box) {
  // The pointer and length arguments select the program's decoder; passing the vector itself would
  // call this overload again without end.
  return ::decode_rows(words.data(), words.size(), w, h, box);
}

std::vector<int32_t> img_to_tile(const img_fields_t& img, uint32_t size) {
  std::vector<int32_t> tile(static_cast<size_t>(size) * size, -1);
  std::vector<int32_t> box;
  std::string problem = decode_rows(img.words, img.w, img.h, box);
  EXPECT_EQ(problem, "");
  // An image without rows is valid and gives a wholly transparent tile; malformed rows give the
  // same tile, but with a failure recorded.
  if (!problem.empty() || img.h == 0) return tile;
  EXPECT_TRUE(img.x >= 0 && img.y >= 0 && img.x + img.w <= static_cast<int64_t>(size) &&
              img.y + img.h <= static_cast<int64_t>(size))
      << "box " << img.x << "," << img.y << " " << img.w << "x" << img.h << " outside the tile";
  for (uint32_t r = 0; r < img.h; r++) {
    for (uint32_t c = 0; c < img.w; c++) {
      // The sums are signed and 64 bits wide because x and y may be negative: x = -1 with c = 0
      // must give -1, not a huge unsigned number.
      int64_t tx = int64_t{img.x} + c, ty = int64_t{img.y} + r;
      // A box outside the tile has already failed the test, but the loop still runs, so its stray
      // pixels must be skipped to stay inside the vector.
      if (tx < 0 || ty < 0 || tx >= size || ty >= size) continue;
      // The tile is indexed by its edge and the box by the image width: with size 64, x = 2, y =
      // 1, the code at r = 0, c = 3 goes from box[3] to tile[69].
      tile[static_cast<size_t>(ty) * size + static_cast<size_t>(tx)] = box[r * img.w + c];
    }
  }
  return tile;
}

namespace {

// PNG stores its numbers with the high byte first. The caller must make sure that four bytes are
// present from `at`.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The file without the chunks named in `drop`; chunks are copied whole, so
// their checksums stay valid.
std::vector<uint8_t> without_chunks(const std::vector<uint8_t>& file, const std::vector<std::string>& drop) {
  // The 8-byte PNG signature is no chunk and is copied as it is.
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<long>(std::min<size_t>(8, file.size())));
  size_t at = 8;
  // A chunk has 12 bytes besides its data: length, type and checksum, four each. IHDR with 13 data
  // bytes thus takes 25, and the next chunk starts at 33.
  while (at + 12 <= file.size()) {
    size_t length = be32(file, at);
    // A chunk that claims more bytes than remain ends the copy, leaving out the rest of the file.
    if (at + 12 + length > file.size()) break;
    std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    bool keep = true;
    for (const std::string& d : drop) keep = keep && d != type;
    if (keep) out.insert(out.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 12 + length));
    at += 12 + length;
  }
  return out;
}

// Reaches the error handler through libpng's error pointer, so that the handler can jump back into
// the reading function.
struct raw_read_t {
  jmp_buf jump;
};

// libpng does not allow its error handler to return, so this one leaves by the jump; the value 1
// makes setjmp take its failure branch.
void raw_error(png_structp png, png_const_charp message) {
  ADD_FAILURE() << "libpng: " << message;
  longjmp(static_cast<raw_read_t*>(png_get_error_ptr(png))->jump, 1);
}

// The samples of a 16-bit file exactly as stored, in host byte order. No
// object with a destructor lives in this frame, so the error jump skips nothing.
bool read_raw_16(FILE* f, png_bytep* rows) {
  raw_read_t ctx;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, raw_error, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(ctx.jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Lets png_read_image run every pass of an interlaced file, so the rows end up complete.
  png_set_interlace_handling(png);
  const uint16_t one = 1;
  // PNG samples are big-endian, so a little-endian host needs them swapped. The request must
  // precede png_read_update_info, which puts the transformations into effect.
  if (*reinterpret_cast<const uint8_t*>(&one) == 1) png_set_swap(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

} // namespace

std::vector<uint32_t> read_png_rgba(const std::string& path, uint32_t& width, uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  width = height = 0;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  // The buffer size depends on the format, which therefore has to be set first.
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    png_image_free(&image);
    return {};
  }
  width = image.width;
  height = image.height;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); i++) {
    const uint8_t* p = &bytes[i * 4];
    pixels[i] = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                static_cast<uint32_t>(p[2]) << 8 | p[3];
  }
  return pixels;
}

std::vector<uint32_t> reference_rgb(const std::string& path, uint32_t& width, uint32_t& height) {
  std::vector<uint8_t> file = read_file(path);
  width = height = 0;
  EXPECT_GE(file.size(), 33u) << path;
  // 33 bytes are the signature and the whole IHDR chunk, which covers the fixed offsets read
  // below.
  if (file.size() < 33) return {};
  // IHDR is the first chunk: width, height, bit depth, colour type.
  width = be32(file, 16);
  height = be32(file, 20);
  int bit_depth = file[24];
  int colour_type = file[25];
  size_t count = static_cast<size_t>(width) * height;
  std::vector<uint32_t> rgb(count);

  if (bit_depth == 16 && (colour_type & PNG_COLOR_MASK_ALPHA)) {
    // 16-bit output of the simplified API multiplies colours by alpha, and its
    // 8-bit output rounds instead of cutting; read the stored samples instead.
    int channels = colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 4;
    std::vector<uint16_t> samples(count * static_cast<size_t>(channels));
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; y++) {
      // The row pointers lead straight into `samples`, so reading the rows fills it without
      // another copy.
      rows[y] = reinterpret_cast<png_bytep>(samples.data() + static_cast<size_t>(y) * width * static_cast<size_t>(channels));
    }
    FILE* f = fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return {};
    bool ok = read_raw_16(f, rows.data());
    fclose(f);
    EXPECT_TRUE(ok) << path;
    for (size_t i = 0; i < count; i++) {
      const uint16_t* s = &samples[i * static_cast<size_t>(channels)];
      // Cutting keeps the high byte, so 0x12FF becomes 0x12 where rounding would give 0x13. Grey
      // files repeat their one sample in all three colours.
      uint32_t r = s[0] >> 8, g = (channels == 2 ? s[0] : s[1]) >> 8, b = (channels == 2 ? s[0] : s[2]) >> 8;
      rgb[i] = r << 16 | g << 8 | b;
    }
    return rgb;
  }

  // Without gamma and colour-space chunks the simplified API keeps the stored
  // values: 8-bit output with alpha leaves colours unassociated, and 16-bit
  // input without gamma information is taken as linear, like 16-bit output.
  // A 16-bit transparency chunk would zero its colour in linear output, so it
  // goes too; the compiler ignores it anyway.
  std::vector<std::string> drop = {"gAMA", "cHRM", "sRGB", "iCCP"};
  if (bit_depth == 16) drop.push_back("tRNS");
  std::vector<uint8_t> bytes = without_chunks(file, drop);
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  bool wide = bit_depth == 16;
  // Asking for RGBA keeps the colours of transparent pixels, since plain RGB output would blend
  // them with a background. 16-bit files with alpha have already returned above.
  image.format = wide ? PNG_FORMAT_LINEAR_RGB : PNG_FORMAT_RGBA;
  std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  for (size_t i = 0; i < count; i++) {
    uint32_t r, g, b;
    if (wide) {
      const uint16_t* s = reinterpret_cast<const uint16_t*>(buffer.data()) + i * 3;
      r = s[0] >> 8;
      g = s[1] >> 8;
      b = s[2] >> 8;
    } else {
      const uint8_t* s = &buffer[i * 4];
      r = s[0];
      g = s[1];
      b = s[2];
    }
    rgb[i] = r << 16 | g << 8 | b;
  }
  return rgb;
}

namespace {

// Each row must hold the full width in the byte layout of the colour type. An empty palette writes
// no PLTE chunk, as for RGBA.
void write_png(const std::string& path, uint32_t width, uint32_t height, int colour_type,
               const std::vector<uint32_t>& palette, const std::vector<std::vector<png_byte>>& rows) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (uint32_t c : palette) {
    entries.push_back(png_color{static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
  }
  // The palette has to be set before png_write_info, which writes the chunks that precede the
  // pixels.
  if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  for (const auto& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

} // namespace

void write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(width * 4));
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint32_t p = pixels[y * width + x];
      // The highest byte goes first: 0x11223344 is stored as red 0x11, green 0x22, blue 0x33 and
      // alpha 0x44.
      for (int k = 0; k < 4; k++) rows[y][x * 4 + static_cast<uint32_t>(k)] = static_cast<png_byte>(p >> (24 - 8 * k));
    }
  }
  write_png(path, width, height, PNG_COLOR_TYPE_RGB_ALPHA, {}, rows);
}

void write_png_palette(const std::string& path, uint32_t width, uint32_t height,
                       const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indexes) {
  std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(width));
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) rows[y][x] = indexes[y * width + x];
  }
  write_png(path, width, height, PNG_COLOR_TYPE_PALETTE, palette, rows);
}

std::vector<pak_node_t> skin_images(const pak_node_t& root) {
  EXPECT_EQ(root.children.size(), 1u);
  if (root.children.empty()) return {};
  const pak_node_t& skin = root.children[0];
  EXPECT_EQ(skin.child_types(), "TEXT TEXT IMG1");
  // Expectations do not stop the function, so a skin of another shape returns no images here
  // instead of indexing a missing child.
  if (skin.children.size() != 3) return {};
  const pak_node_t& list = skin.children[2];
  EXPECT_EQ(list.type, "IMG1");
  for (const pak_node_t& img : list.children) {
    EXPECT_EQ(img.type, "IMG");
    EXPECT_TRUE(img.children.empty());
  }
  return list.children;
}

run_result_t compile_skin(const temp_dir_t& dir, const std::vector<std::string>& references,
                          const std::string& command) {
  std::string dat = "obj=menu\nname=images\n";
  // The position in the vector becomes the image number: references {"a", "b"} give the lines
  // image[0]=a and image[1]=b.
  for (size_t i = 0; i < references.size(); i++) dat += "image[" + std::to_string(i) + "]=" + references[i] + "\n";
  write_file(dir / "x.dat", dat);
  return run_paksmith({"QUIET", command, "out.pak", "x.dat"}, dir.path());
}

void write_sheet(const std::string& path, uint32_t width, uint32_t height, const std::vector<sheet_pixel_t>& pixels) {
  std::vector<uint32_t> sheet = transparent_sheet(width, height);
  // Coordinates must lie inside the sheet, as they are not checked here. If a pixel is listed
  // twice, the later colour stays.
  for (const sheet_pixel_t& p : pixels) sheet[size_t(p.y) * width + p.x] = p.rgb;
  write_png_rgb(path, width, height, sheet);
}

// The old directory is saved before the body replaces it. ROOT sits in an optional so that it can
// be built after the header, which has to come first in the output.
memory_pak_t::memory_pak_t() : saved_dat_dir(dat_dir) {
  dat_dir = scratch.path() + "/";
  root_writer_t::write_header(output);
  root_node.emplace(fourcc("ROOT"), 0, nullptr);
}

// Restores the global for later tests; fixtures whose lifetimes overlap must end in reverse order,
// as locals do.
memory_pak_t::~memory_pak_t() { dat_dir = saved_dat_dir; }

// Call this last, once all objects below ROOT are complete, because the bytes are parsed as they
// stand after ROOT is finished.
pak_node_t memory_pak_t::finish() {
  root_node->finish(output);
  output.write_at(obj_node_t::free_offset, nullptr, 0);
  return parse_pak(output.bytes());
}
