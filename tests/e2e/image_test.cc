// IMG nodes through the whole program: references, tiles, boxes, colours,
// the sheet cache, the packed-size limit and the failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "images/image_encoding.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// Compiles the references as one skin and returns the hex data of its IMG nodes.
std::vector<std::string> image_hex(const temp_dir_t& dir, const std::vector<std::string>& references,
                                   const std::string& command = "PAK") {
  run_result_t r = compile_skin(dir, references, command);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::vector<std::string> hex;
  if (r.status != 0) return hex;
  for (const pak_node_t& img : skin_images(read_pak(dir / "out.pak"))) hex.push_back(img.hex());
  return hex;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(ImageWriter, RedPixelAndOffsets) {
  temp_dir_t dir;
  write_sheet(dir / "bus.png", 64, 64, {{10, 20, 0xFF0000}});
  const std::string words = " 00 00 01 00 00 7C 00 00";
  std::vector<std::string> expected = {
      "0A 00 14 00 01 00 03 01 00 01" + words,  // bus.0.0
      "05 00 16 00 01 00 03 01 00 01" + words,  // x offset -5, y offset 2
      "0A 00 14 00 01 00 03 01 00 01" + words,  // the one-number form reads no offsets
      "05 00 14 00 01 00 03 01 00 01" + words,  // x offset only
      "05 00 16 00 01 00 03 01 00 01" + words,  // column -1 is the one-number form, offsets still read
      "F6 FF 14 00 01 00 03 01 00 01" + words,  // x becomes negative
      "0A 00 14 00 01 00 03 01 00 01" + words,  // tile 0 counted
  };
  EXPECT_EQ(image_hex(dir, {"bus.0.0", "bus.0.0,-5,2", "bus.0,-5,2", "bus.0.0,-5", "bus.0.-1,-5,2",
                            "bus.0.0,-20", "bus.0"}),
            expected);
}

TEST(ImageWriter, TileSelection) {
  // 256 x 128 at tile size 64: four tiles across, two down. Tile k holds one
  // pixel at (k, k) of the tile, so the box's x names the tile chosen.
  temp_dir_t dir;
  std::vector<sheet_pixel_t> marks;
  for (uint32_t k = 0; k < 8; k++) marks.push_back({(k % 4) * 64 + k, (k / 4) * 64 + k, 0x010203 * (k + 1)});
  write_sheet(dir / "bus.png", 256, 128, marks);
  struct {
    const char* reference;
    uint32_t tile;
  } cases[] = {{"bus.5", 5}, {"bus.1.1", 5}, {"bus.5.-1", 5}, {"bus.0", 0},
               {"bus.7", 7}, {"bus.1.3", 7}, {"bus.0.3", 3}, {"bus.4", 4}};
  std::vector<std::string> references;
  for (const auto& c : cases) references.push_back(c.reference);
  run_result_t r = compile_skin(dir, references);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<pak_node_t> images = skin_images(read_pak(dir / "out.pak"));
  ASSERT_EQ(images.size(), std::size(cases));
  for (size_t i = 0; i < images.size(); i++) {
    img_fields_t img = parse_img(images[i].data);
    EXPECT_EQ(img.x, static_cast<int16_t>(cases[i].tile)) << cases[i].reference;
    EXPECT_EQ(img.y, static_cast<int16_t>(cases[i].tile)) << cases[i].reference;
    EXPECT_EQ(img.words, (std::vector<uint16_t>{0, 1, convert_colour(0x010203 * (cases[i].tile + 1)), 0}))
        << cases[i].reference;
  }
}

TEST(ImageWriter, EmptyReferencesAndTransparentTiles) {
  temp_dir_t dir;
  write_sheet(dir / "bus.png", 64, 64, {});
  EXPECT_EQ(image_hex(dir, {"-", "> -", "bus.0.0", "bus.0.0,3,4", "> bus.0"}),
            (std::vector<std::string>{
                "00 00 00 00 00 00 03 00 00 01",
                "00 00 00 00 00 00 03 00 00 00",
                "01 00 01 00 00 00 03 00 00 01",
                "04 00 05 00 00 00 03 00 00 01",
                "01 00 01 00 00 00 03 00 00 00",
            }));
}

TEST(ImageWriter, ColourCodes) {
  temp_dir_t dir;
  write_sheet(dir / "bus.png", 64, 64, {{0, 0, 0xB0D2FF}, {1, 0, 0xB0D2FE}, {2, 0, 0xFFFFFF}, {3, 0, 0x000000}});
  EXPECT_EQ(image_hex(dir, {"bus.0"}),
            (std::vector<std::string>{"00 00 00 00 04 00 03 01 00 01 00 00 04 00 07 80 5F 5B FF 7F 00 00 00 00"}));
}

TEST(ImageWriter, MarkTakesTheNextCharacterWithIt) {
  temp_dir_t dir;
  write_sheet(dir / "us.png", 64, 64, {{1, 2, 0xFFFFFF}});
  EXPECT_EQ(image_hex(dir, {">bus.0.0"}),
            (std::vector<std::string>{"01 00 02 00 01 00 03 01 00 00 00 00 01 00 FF 7F 00 00"}));
}

TEST(ImageWriter, SheetPathsBehindTheDefinitionDirectory) {
  // Directory names before the last "/" may hold dots; sheets are found
  // behind the directory of the definition file argument.
  temp_dir_t dir;
  std::filesystem::create_directories(dir / "defs/images.v2");
  write_sheet(dir / "defs/images.v2/bus.png", 64, 128, {{0, 0, 0xFFFFFF}, {0, 64, 0x000000}});
  write_file(dir / "defs/x.dat", "obj=menu\nname=m\nimage[0]=images.v2/bus.0.0\nimage[1]=images.v2/bus.1.0\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "defs/x.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::vector<pak_node_t> images = skin_images(read_pak(dir / "out.pak"));
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(parse_img(images[0].data).words, (std::vector<uint16_t>{0, 1, 0x7FFF, 0}));
  EXPECT_EQ(parse_img(images[1].data).words, (std::vector<uint16_t>{0, 1, 0x0000, 0}));
}

TEST(ImageWriter, EachSheetIsDecodedOnceWhateverTheOrderOfReferences) {
  // Each decode of an RGBA sheet prints the alpha warning once.
  temp_dir_t dir;
  std::vector<uint32_t> rgba(64 * 128, 0xE7FFFFFF);
  write_png_rgba(dir / "a.png", 64, 128, rgba);
  write_png_rgba(dir / "b.png", 64, 64, std::vector<uint32_t>(64 * 64, 0xE7FFFFFF));
  write_file(dir / "x.dat",
             "obj=menu\nname=one\nimage[0]=a.0\nimage[1]=a.1\n---\n"
             "obj=smoke\nname=two\nimage[0]=a.1.0\n---\n"
             "obj=symbol\nname=three\nimage[0]=b.0\nimage[1]=a.0\nimage[2]=a.1\n");
  write_file(dir / "y.dat", "obj=misc\nname=four\nimage[0]=a.0\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat", "y.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // a, then b, then a again from the cache, which is kept from one definition
  // file to the next.
  EXPECT_EQ(count_of(r.out, "WARNING: ignoring alpha channel\n"), 2u) << r.out;
  EXPECT_EQ(read_pak(dir / "out.pak").children.size(), 4u);
  EXPECT_EQ(r.err.find("sheet cache"), std::string::npos) << r.err;
  // --stats asks for the cache's figures; the pak stays the same. Without the
  // cache on disk, which holds both sheets by now, they are decoded again.
  std::vector<uint8_t> plain = read_file(dir / "out.pak");
  r = run_paksmith({"--stats", "--no-cache", "QUIET", "PAK", "out.pak", "x.dat", "y.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("sheet cache: 2 decodes of 2 distinct sheets, peak "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" bytes cached, budget 268435456 bytes\n"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir / "out.pak"), plain);
}

TEST(ImageWriter, PackedSizeLimit) {
  // An image is written up to 65535 words of encoded rows. A row of a solid
  // box of width w takes w + 3 words: 257 rows of 252 pixels give exactly
  // 65535 words, 256 rows of 253 pixels one word more.
  auto checkerboard = [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; };
  auto box = [](uint32_t w, uint32_t h) { return [w, h](uint32_t x, uint32_t y) { return x < w && y < h; }; };
  struct {
    uint32_t size;
    std::function<bool(uint32_t, uint32_t)> visible;
    uint32_t words;
  } cases[] = {
      {256, checkerboard, 98560},
      {181, checkerboard, 49324},
      {257, box(252, 257), 65535},
      {257, box(253, 256), 65536},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    temp_dir_t dir;
    std::vector<sheet_pixel_t> pixels;
    for (uint32_t y = 0; y < c.size; y++)
      for (uint32_t x = 0; x < c.size; x++)
        if (c.visible(x, y)) pixels.push_back({x, y, 0x808080});
    write_sheet(dir / "bus.png", c.size, c.size, pixels);
    run_result_t r = compile_skin(dir, {"bus.0"}, "PAK" + std::to_string(c.size));
    if (c.words > 65535) {
      // The run ends at once, leaving nothing behind.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("ERROR: packed image size (" + std::to_string(c.words) + ") exceeded 65535 bytes!\n"),
                std::string::npos)
          << r.out;
      EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bus.png", "x.dat"}));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<pak_node_t> images = skin_images(read_pak(dir / "out.pak"));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].data.size(), 10u + 2 * c.words);
    std::vector<int32_t> tile = img_to_tile(parse_img(images[0].data), c.size);
    for (uint32_t y = 0; y < c.size; y++)
      for (uint32_t x = 0; x < c.size; x++)
        ASSERT_EQ(tile[y * c.size + x], c.visible(x, y) ? convert_colour(0x808080) : -1) << x << "," << y;
  }
}

TEST(ImageWriter, Failures) {
  struct {
    const char* reference;
    const char* out;  // expected part of standard output
    const char* err;  // expected part of standard error
  } cases[] = {
      {"images.old/bus", "", "ERROR IN CLASS image_writer_t: no image number in images.old/bus\n"},
      {"> bus", "", "ERROR IN CLASS image_writer_t: no image number in bus\n"},
      {"nope.0", "", "Error:: No such file or directory\nERROR IN CLASS image_writer_t: cannot open nope.png: No such file or directory\n"},
      {"bus.8", "", "ERROR IN CLASS image_writer_t: invalid image number in bus.png.8\n"},
      {"bus.-1", "", "ERROR IN CLASS image_writer_t: invalid image number in bus.png.-1\n"},
      {"bus.1.-2", "", "ERROR IN CLASS image_writer_t: invalid image number in bus.png.1.-2\n"},
      {"bus.2.0,1,1", "", "ERROR IN CLASS image_writer_t: invalid image number in bus.png.2.0,1,1\n"},
      {"bus.0.4", "", "ERROR IN CLASS image_writer_t: invalid image number in bus.png.0.4\n"},
      {"bus.-1.0", "", "ERROR IN CLASS image_writer_t: invalid image number in bus.png.-1.0\n"},
      {"wide.0", "read_png: Invalid image size.\n", ""},
      {"tall.0", "read_png: Invalid image size.\n", ""},
      {"text.0", "read_png: fatal error.\n", "Not a PNG file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    temp_dir_t dir;
    write_sheet(dir / "bus.png", 256, 128, {{0, 0, 0xFFFFFF}});
    write_sheet(dir / "wide.png", 100, 64, {});
    write_sheet(dir / "tall.png", 64, 100, {});
    write_file(dir / "text.png", "obj=good\nname=not a picture\n");
    // A good object and a good image come first: nothing of them may be left either.
    write_file(dir / "x.dat", std::string("obj=misc\nname=fine\nimage[0]=bus.0\n---\n") +
                                  "obj=menu\nname=bad\nimage[0]=bus.1\nimage[1]=" + c.reference + "\n");
    run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{"bus.png", "tall.png", "text.png", "wide.png", "x.dat"}));
  }
}

TEST(ImageWriter, FailuresNameTheSheetPathWithItsDirectory) {
  temp_dir_t dir;
  std::filesystem::create_directories(dir / "defs");
  write_sheet(dir / "defs/bus.png", 64, 64, {});
  write_file(dir / "defs/x.dat", "obj=menu\nname=m\nimage[0]=bus.0\nimage[1]=bus.1\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "defs/x.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR IN CLASS image_writer_t: invalid image number in defs/bus.png.1\n"), std::string::npos)
      << r.err;
  write_file(dir / "defs/x.dat", "obj=menu\nname=m\nimage[0]=gone.0\n");
  r = run_paksmith({"QUIET", "PAK", "out.pak", "defs/x.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR IN CLASS image_writer_t: cannot open defs/gone.png: No such file or directory\n"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "out.pak"));
}

} // namespace
