// Threads decoding sheets ahead of the writer change nothing a pack author
// sees: the same pak bytes, messages, exit status and files for every job
// count, also when a sheet in the middle of a pack is damaged.

#include <gtest/gtest.h>

#include "support/image_support.h"
#include "support/test_support.h"

namespace {

const std::string EXAMPLES = std::string(PAKSMITH_SOURCE_DIR) + "/examples/";

TEST(Jobs, ExamplePackIsTheSameForEveryJobCount) {
  temp_dir_t dir;
  run_result_t r = expect_same_for_job_counts({"PAK", "demo.pak", EXAMPLES}, dir.path(), "demo.pak");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_GT(read_pak(dir / "demo.pak").children.size(), 20u);
}

// Eight menus m0 ... m7, each with the one tile of its own sheet s0 ... s7
// (m5 takes s1's again, from the cache); s6 has an alpha channel. The sheet
// of m3 is replaced by the case's.
void write_pack(const temp_dir_t& dir) {
  std::string definitions;
  for (uint32_t i = 0; i < 8; i++) {
    std::vector<uint32_t> pixels = transparent_sheet(64, 64);
    pixels[i * 64 + 3 * i] = 0x102030 * (i + 1);
    if (i == 6) {
      std::vector<uint32_t> rgba;
      for (uint32_t p : pixels) rgba.push_back(p << 8 | 0xFF);
      write_png_rgba(dir / "s6.png", 64, 64, rgba);
    } else {
      write_png_rgb(dir / ("s" + std::to_string(i) + ".png"), 64, 64, pixels);
    }
    std::string sheet = i == 5 ? "s1" : "s" + std::to_string(i);
    definitions += "obj=menu\nname=m" + std::to_string(i) + "\nimage[0]=" + sheet + ".0\n---\n";
  }
  write_file(dir / "x.dat", definitions);
}

TEST(Jobs, DamagedSheetInTheMiddleOfAPack) {
  const std::string m3 = "      packing menu.m3\n";
  const std::string alpha_out = "WARNING: ignoring alpha channel\n";
  const std::string alpha_err = "s6.png: warning: the sheet's alpha channel is ignored; only 0xE7FFFF is transparent\n";
  struct {
    const char* name;
    void (*replace)(const std::string& path);
    int status;
    std::string out_after_m3;  // standard output from m3's packing line on
    std::string err;
  } cases[] = {
      {"intact", [](const std::string&) {}, 0,
       m3 + "      packing menu.m4\n      packing menu.m5\n      packing menu.m6\n" + alpha_out +
           "      packing menu.m7\n",
       alpha_err},
      {"truncated",
       [](const std::string& path) {
         std::vector<uint8_t> bytes = read_file(path);
         write_file(path, std::string(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
       },
       1, m3 + "read_png: fatal error.\n", "libpng error: s3.png: "},
      {"not a PNG", [](const std::string& path) { write_file(path, "obj=good\n"); }, 1,
       m3 + "read_png: fatal error.\n", "libpng error: s3.png: Not a PNG file\n"},
      {"wrong size", [](const std::string& path) { write_png_rgb(path, 64, 100, transparent_sheet(64, 100)); }, 1,
       m3 + "read_png: Invalid image size.\n",
       "s3.png: error: the sheet is 64 x 100 pixels, not a multiple of the tile size 64\n"},
      {"missing", [](const std::string& path) { std::remove(path.c_str()); }, 1, m3,
       "Error:: No such file or directory\nERROR IN CLASS image_writer_t: cannot open s3.png: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir_t dir;
    write_pack(dir);
    c.replace(dir / "s3.png");
    run_result_t r = expect_same_for_job_counts({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path(), "out.pak");
    EXPECT_EQ(r.status, c.status);
    size_t at = r.out.find(m3);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at), c.out_after_m3);
    // The program log's banner comes first on standard error.
    const std::string err = r.err.substr(r.err.find('\n') + 1);
    if (c.status == 0) {
      EXPECT_EQ(err, c.err);
      EXPECT_EQ(read_pak(dir / "out.pak").children.size(), 8u);
    } else {
      // Sheets decoded ahead but never used say nothing (s6's warning).
      EXPECT_EQ(err.rfind(c.err, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find("alpha"), std::string::npos) << r.err;
      EXPECT_FALSE(file_exists(dir / "out.pak"));
    }
  }
}

} // namespace
