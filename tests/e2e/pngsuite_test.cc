// Sheets from outside the project: every PNG format of the standard suite
// must compile to the colours the image really has, and damaged files must be
// refused cleanly.

#include <gtest/gtest.h>

#include <filesystem>

#include "images/image_encoding.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

const std::string SUITE_DIR = PAKSMITH_TESTDATA_DIR "/pngsuite";
const std::string BROKEN_DIR = PAKSMITH_TESTDATA_DIR "/broken-png";

std::vector<std::string> png_files(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& name : list_dir(dir)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") names.push_back(name);
  }
  return names;
}

std::string stem(const std::string& name) { return name.substr(0, name.size() - 4); }

// Compiles `source` copied as sheet.png, referenced as image[0]=sheet.0, and
// checks that it is refused: a message, exit status 1 (no crash) and nothing
// left in the directory but the inputs.
void expect_refused(const std::string& source, const std::string& tile_command) {
  SCOPED_TRACE(source + " at " + tile_command);
  temp_dir_t dir;
  std::filesystem::copy_file(source, dir / "sheet.png");
  write_file(dir / "x.dat", "obj=menu\nname=broken\nimage[0]=sheet.0\n");
  run_result_t r = run_paksmith({"QUIET", tile_command, "out.pak", "x.dat"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(r.out.find("read_png: fatal error.\n") != std::string::npos ||
              r.out.find("read_png: Invalid image size.\n") != std::string::npos)
      << r.out;
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"sheet.png", "x.dat"}));
}

TEST(PngSuite, EveryFormatCompilesToItsColours) {
  std::vector<std::string> names = png_files(SUITE_DIR);
  ASSERT_GE(names.size(), 50u) << SUITE_DIR;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (name[0] == 'x') {
      // Deliberately corrupt members of the suite.
      expect_refused(SUITE_DIR + "/" + name, "PAK32");
      continue;
    }
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> expected = reference_rgb(SUITE_DIR + "/" + name, width, height);
    temp_dir_t dir;
    std::filesystem::copy_file(SUITE_DIR + "/" + name, dir / name);
    write_file(dir / "x.dat", "obj=menu\nname=suite\nimage[0]=" + stem(name) + ".0\n");
    run_result_t r = run_paksmith({"QUIET", "PAK32", "out.pak", "x.dat"}, dir.path());
    if (width % 32 != 0 || height % 32 != 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("read_png: Invalid image size.\n"), std::string::npos) << r.out;
      EXPECT_FALSE(file_exists(dir / "out.pak"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Only the sheets with an alpha channel are warned about, not those with a transparency chunk.
    uint8_t colour_type = read_file(SUITE_DIR + "/" + name)[25];
    EXPECT_EQ(r.out.find("WARNING: ignoring alpha channel\n") != std::string::npos, (colour_type & 4) != 0);
    std::vector<pak_node_t> images = skin_images(read_pak(dir / "out.pak"));
    ASSERT_EQ(images.size(), 1u);
    std::vector<int32_t> tile = img_to_tile(parse_img(images[0].data), 32);
    int wrong = 0;
    for (uint32_t y = 0; y < 32; y++) {
      for (uint32_t x = 0; x < 32; x++) {
        uint32_t rgb = expected[y * width + x];
        int32_t want = rgb == TRANSPARENT_COLOUR ? -1 : convert_colour(rgb);
        int32_t got = tile[y * 32 + x];
        if (got != want && wrong++ < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " of colour " << std::hex << rgb << ": code " << got
                        << ", expected " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PngSuite, BrokenFilesAreRefused) {
  std::vector<std::string> names = png_files(BROKEN_DIR);
  ASSERT_GE(names.size(), 20u) << BROKEN_DIR;
  for (const std::string& name : names) {
    // The smallest tile size, so that the size rule stops as few files as possible.
    expect_refused(BROKEN_DIR + "/" + name, "PAK16");
    expect_refused(BROKEN_DIR + "/" + name, "PAK");
  }
}

} // namespace
