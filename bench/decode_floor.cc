// The decoding floor of a pack: decodes every distinct sheet once with libpng,
// with the conversions the compiler's PNG input asks for and read the way the
// compiler reads them (row by row into a reused buffer of one row of tiles;
// interlaced sheets whole), and does nothing else. What the compiler spends
// beyond this time is its own overhead.
//
//   decode_floor [--tile N] PACK_DIR      the sheets listed in PACK_DIR/MANIFEST
//   decode_floor [--tile N] SHEET.png...  the sheets given
//
// N is the tile size, 64 unless given.
//
// Prints one line: the number of sheets, their pixels and a checksum of the
// decoded bytes (so the decoding cannot be optimised away).

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void on_error(png_structp png, png_const_charp message) {
  fprintf(stderr, "decode_floor: %s\n", message);
  longjmp(png_jmpbuf(png), 1);
}

void on_warning(png_structp, png_const_charp) {}

// Decodes one sheet into `pixels` (resized to width x height x 3). False on
// any error.
bool decode(const char* path, uint32_t tile, std::vector<uint8_t>& pixels, uint64_t& pixel_count) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    perror(path);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    fclose(file);
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t row_bytes = size_t(w) * 3;
  if (png_get_rowbytes(png, info) != row_bytes) {
    fprintf(stderr, "decode_floor: %s: unexpected row size\n", path);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return false;
  }
  if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
    pixels.resize(row_bytes * tile);
    for (png_uint_32 y = 0; y < h; y++) png_read_row(png, pixels.data() + row_bytes * (y % tile), nullptr);
  } else {
    pixels.resize(row_bytes * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; y++) rows[y] = pixels.data() + row_bytes * y;
    png_read_image(png, rows.data());
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  pixel_count += uint64_t(w) * h;
  return true;
}

std::vector<std::string> manifest_sheets(const std::string& dir) {
  std::vector<std::string> sheets;
  std::ifstream in(dir + "/MANIFEST");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if (kind == "png") sheets.push_back(dir + "/" + name);
  }
  return sheets;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sheets;
  uint32_t tile = 64;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--tile" && i + 1 < argc) {
      tile = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
      if (tile == 0) tile = 64;
      continue;
    }
    if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".png") == 0) {
      sheets.push_back(arg);
    } else {
      std::vector<std::string> listed = manifest_sheets(arg);
      if (listed.empty()) {
        fprintf(stderr, "decode_floor: no sheets listed in %s/MANIFEST\n", arg.c_str());
        return 2;
      }
      sheets.insert(sheets.end(), listed.begin(), listed.end());
    }
  }
  if (sheets.empty()) {
    fprintf(stderr, "usage: decode_floor [--tile N] PACK_DIR | SHEET.png...\n");
    return 2;
  }
  std::vector<uint8_t> pixels;
  uint64_t pixel_count = 0;
  uint32_t checksum = 0;
  for (const std::string& sheet : sheets) {
    if (!decode(sheet.c_str(), tile, pixels, pixel_count)) return 1;
    // A few bytes of the last band keep every decode observable.
    for (size_t i = 0; i < pixels.size(); i += 4096) checksum = checksum * 31 + pixels[i];
  }
  printf("decode_floor: %zu sheets, %llu pixels, checksum %08x\n", sheets.size(),
         static_cast<unsigned long long>(pixel_count), checksum);
  return 0;
}
