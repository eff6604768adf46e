// Damaged pak files given to LIST, DUMP, MERGE, EXTRACT and SHOW: every command
// names the file on standard error and ends with status 1, without crashing and
// without leaving any output of the damaged file behind. LIST and DUMP go on
// with the next file first; SHOW reads it too but writes no page.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/pak_craft.h"
#include "support/test_support.h"

namespace {

using bytes_t = std::vector<uint8_t>;

struct command_t {
  const char* word;
  // The arguments for reading `file`; LIST and DUMP also get full.pak behind it.
  std::vector<std::string> args(const std::string& file) const {
    std::string w = word;
    if (w == "MERGE") return {"QUIET", w, "lib.pak", file};
    if (w == "EXTRACT") return {"QUIET", w, file};
    if (w == "SHOW") return {"QUIET", w, file, "full.pak", "page/"};
    return {"QUIET", w, file, "full.pak"};
  }
  bool goes_on() const { return std::string(word) == "LIST" || std::string(word) == "DUMP"; }
};

const command_t COMMANDS[] = {{"LIST"}, {"DUMP"}, {"MERGE"}, {"EXTRACT"}, {"SHOW"}};

void PrintTo(const command_t& c, std::ostream* os) { *os << c.word; }

class PakDamage : public ::testing::TestWithParam<command_t> {
protected:
  // A small valid pak compiled from two goods, kept as full.pak; lib.pak is an
  // older library that MERGE must leave as it was.
  void SetUp() override {
    write_file(dir / "goods.dat", "obj=good\nname=Coal\nmetric=t\n---\nobj=good\nname=Oil\n");
    ASSERT_EQ(run_paksmith({"QUIET", "PAK", "full.pak", "goods.dat"}, dir.path()).status, 0);
    std::remove((dir / "goods.dat").c_str());
    full = read_file(dir / "full.pak");
    old_lib = craft_pak({craft_good("Old")});
    write_bytes(dir / "lib.pak", old_lib);
  }

  // Runs the command on `bytes` as cut.pak and checks that it is rejected cleanly.
  void expect_rejected(const bytes_t& bytes) {
    write_bytes(dir / "cut.pak", bytes);
    const command_t& c = GetParam();
    run_result_t r = run_paksmith(c.args("cut.pak"), dir.path());
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("ERROR: cannot read pak file cut.pak: "), std::string::npos) << r.err;
    if (c.goes_on()) {
      EXPECT_NE(r.out.find("full.pak ("), std::string::npos) << "the next file was not read";
    }
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"cut.pak", "full.pak", "lib.pak"}));
    EXPECT_EQ(read_file(dir / "lib.pak"), old_lib);
  }

  temp_dir_t dir;
  bytes_t full;
  bytes_t old_lib;
};

TEST_P(PakDamage, EveryTruncationIsRejected) {
  for (size_t length = 0; length < full.size(); length++) {
    SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(full.size()));
    expect_rejected(bytes_t(full.begin(), full.begin() + static_cast<long>(length)));
    if (HasFatalFailure()) return;
  }
  // The whole file is fine.
  write_bytes(dir / "cut.pak", full);
  run_result_t r = run_paksmith(GetParam().args("cut.pak"), dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_P(PakDamage, SizesAndCountsPointingPastTheEndAreRejected) {
  struct corruption_t {
    const char* what;
    size_t offset;
    bytes_t bytes;
  };
  // The ROOT header starts at 59, the first GOOD at 67, its name TEXT at 85.
  const corruption_t cases[] = {
      {"data size past the end", 85 + 6, {0xFE, 0xFF}},
      {"long form whose 32-bit size runs past the end", 85 + 6, {0xFF, 0xFF}},
      {"last data size one byte too long", full.size() - 3, {0x02, 0x00}},
      {"root claims more objects than there are", 59 + 4, {0xFF, 0xFF}},
      {"object claims more children than there are", 67 + 4, {0xFF, 0xFF}},
  };
  for (const corruption_t& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_t b = full;
    std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<long>(c.offset));
    expect_rejected(b);
  }
}

TEST_P(PakDamage, DeepTreesAreReadWithoutRecursion) {
  // Far more levels than a stack frame per level would survive.
  const size_t depth = 300000;
  bytes_t deep;
  for (size_t i = 0; i < depth; i++) deep.insert(deep.end(), {'Z', 'N', 'S', 'T', 1, 0, 0, 0});
  deep = concat(deep, encode_subtree(craft_text("leaf")));
  bytes_t objects = concat(deep, encode_subtree(craft_good("Coal")));
  bytes_t pak = concat(concat(pak_header(), {'R', 'O', 'O', 'T', 2, 0, 0, 0}), objects);

  write_bytes(dir / "deep.pak", pak);
  const command_t& c = GetParam();
  run_result_t r = run_paksmith(c.args("deep.pak"), dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  if (c.word == std::string("MERGE")) {
    EXPECT_EQ(read_file(dir / "lib.pak"), pak);
  }
  if (c.word == std::string("EXTRACT")) {
    // Unnamed: its first child at 75 is no TEXT node, whose header ends at 83.
    EXPECT_EQ(read_file(dir / "unknown.p83.pak"),
              concat(concat(pak_header(), {'R', 'O', 'O', 'T', 1, 0, 0, 0}), deep));
    std::remove((dir / "unknown.p83.pak").c_str());
    std::remove((dir / "good.Coal.pak").c_str());
  }
  if (c.word == std::string("SHOW")) {
    EXPECT_NE(read_text(dir / "page/index.html").find("nested more than"), std::string::npos);
    std::filesystem::remove_all(dir / "page");
  }
  std::remove((dir / "deep.pak").c_str());
  write_bytes(dir / "lib.pak", old_lib);

  // The same tree cut short inside its innermost node.
  size_t cut = encode_subtree(craft_good("Coal")).size() + 2;
  expect_rejected(bytes_t(pak.begin(), pak.end() - static_cast<long>(cut)));
}

INSTANTIATE_TEST_SUITE_P(Commands, PakDamage, ::testing::ValuesIn(COMMANDS),
                         [](const ::testing::TestParamInfo<command_t>& param) { return std::string(param.param.word); });

} // namespace
