// docs/definitions.md stays true: every example definition compiles into the
// object it shows, and its tables of names and colours are the program's own.

#include <gtest/gtest.h>

#include <filesystem>

#include "definitions/name_tables.h"
#include "images/image_encoding.h"
#include "support/docs_support.h"
#include "support/test_support.h"

namespace {

// The 22 object types of definitions and their node types.
const std::map<std::string, std::string> OBJECT_NODES = {
    {"bridge", "BRDG"},     {"building", "BUIL"},  {"citycar", "CCAR"},   {"crossing", "CRSS"},
    {"cursor", "CURS"},     {"factory", "FACT"},   {"field", "FIEL"},     {"good", "GOOD"},
    {"ground", "GRND"},     {"ground_obj", "GOBJ"}, {"menu", "MENU"},     {"misc", "MISC"},
    {"pedestrian", "PASS"}, {"roadsign", "SIGN"},  {"smoke", "SMOK"},     {"sound", "SOUN"},
    {"symbol", "SYMB"},     {"tree", "TREE"},      {"tunnel", "TUNL"},    {"vehicle", "VHCL"},
    {"way", "WAY"},         {"way-object", "WYOB"},
};

// Read once and kept for the whole run, so returning a reference is sound.
const std::string& definitions_doc() {
  static const std::string text = read_text(source_path("docs/definitions.md"));
  return text;
}

std::vector<doc_block_t> examples() { return fenced_blocks(definitions_doc(), "dat"); }

// Examples name their image sheets by bare file name, so the PNG files are copied flat into the
// directory where the program runs.
void copy_example_sheets(const temp_dir_t& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(source_path("docs/examples"))) {
    if (entry.path().extension() == ".png") {
      std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
  }
}

// Checks both directions: a type the program lists must be in OBJECT_NODES, and each type there
// needs an example and a section. An example with several objects counts for each of them.
TEST(DefinitionsDoc, HasASectionAndAnExampleForEveryObjectType) {
  ASSERT_FALSE(definitions_doc().empty()) << "docs/definitions.md is missing";
  for (const std::string& type : built_capabilities()) {
    EXPECT_TRUE(OBJECT_NODES.count(type)) << "CAPABILITIES lists " << type << ", which the docs do not describe";
  }
  std::map<std::string, int> shown;
  for (const doc_block_t& block : examples()) {
    std::vector<std::string> types = object_types(block.text);
    EXPECT_FALSE(types.empty()) << "the example at line " << block.line << " holds no object";
    for (const std::string& type : types) {
      EXPECT_TRUE(OBJECT_NODES.count(type)) << "the example at line " << block.line << " has obj=" << type;
      shown[type]++;
    }
  }
  for (const auto& [type, node] : OBJECT_NODES) {
    // Indexing the map creates a 0 for a type never counted, so a missing example fails here
    // instead of throwing.
    EXPECT_GT(shown[type], 0) << "no example definition of " << type;
    // The newline ends the match at the full name, so "## way" is not satisfied by "##
    // way-object".
    std::string heading = "## " + type + "\n";
    // These six types share one section, so their own headings are not looked for.
    bool skin = type == "menu" || type == "cursor" || type == "symbol" || type == "field" || type == "smoke" ||
                type == "misc";
    EXPECT_TRUE(skin ? definitions_doc().find("## Skins: menu, cursor, symbol, field, smoke, misc\n") !=
                           std::string::npos
                     : definitions_doc().find(heading) != std::string::npos)
        << "no section for " << type;
  }
}

class DefinitionExamples : public testing::TestWithParam<std::string> {};

// Compiles the examples whose first object has the type under test. An example with several
// objects is therefore compiled under one type only, but the nodes of all its objects are checked.
TEST_P(DefinitionExamples, CompileIntoTheirObjects) {
  const std::string& type = GetParam();
  ASSERT_TRUE(built_capabilities().count(type)) << "CAPABILITIES does not list " << type;
  int compiled = 0;
  for (const doc_block_t& block : examples()) {
    std::vector<std::string> types = object_types(block.text);
    if (types.empty() || types.front() != type) continue;
    // Adds the line of the example to any failure below, as several examples may run in one test.
    SCOPED_TRACE("example at docs/definitions.md:" + std::to_string(block.line));
    temp_dir_t dir;
    copy_example_sheets(dir);
    write_file(dir / "x.dat", block.text);
    // Whatever the number of threads decoding sheets, the same pak and messages.
    run_result_t r = expect_same_for_job_counts({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path(), "out.pak");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("skipping"), std::string::npos) << r.out;
    pak_node_t root = read_pak(dir / "out.pak");
    // Each object gives one child of the root, in the order of the definition. The sizes must
    // match before the loop indexes the children.
    ASSERT_EQ(root.children.size(), types.size());
    for (size_t i = 0; i < types.size(); i++) {
      EXPECT_EQ(root.children[i].type, OBJECT_NODES.at(types[i]));
    }
    compiled++;
  }
  // Without this count, a type whose examples all begin with another object would pass with
  // nothing compiled.
  EXPECT_GT(compiled, 0) << "no example begins with obj=" << type;
}

TEST(DefinitionsDoc, ExamplesTogetherCheckClean) {
  // Each example in a file of its own, all checked in one run, so that the
  // references of one example find the objects of another.
  temp_dir_t dir;
  copy_example_sheets(dir);
  std::vector<std::string> args = {"QUIET", "CHECK"};
  for (const doc_block_t& block : examples()) {
    // The line number keeps the file names apart.
    std::string name = "example_" + std::to_string(block.line) + ".dat";
    write_file(dir / name, block.text);
    args.push_back(name);
  }
  run_result_t r = run_paksmith(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find(": warning: "), std::string::npos) << r.out;
  // The summary must be present as well, so that a run which printed nothing does not count as
  // free of warnings.
  EXPECT_NE(r.out.find("0 errors, 0 warnings in "), std::string::npos) << r.out;
}

std::vector<std::string> all_types() {
  std::vector<std::string> types;
  for (const auto& entry : OBJECT_NODES) types.push_back(entry.first);
  return types;
}

INSTANTIATE_TEST_SUITE_P(EveryObjectType, DefinitionExamples, testing::ValuesIn(all_types()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           // Test names take letters, digits and underscores, so "way-object"
                           // becomes "way_object".
                           std::string name = param.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Base 0 lets the prefix decide: "0x10" is 16 and "16" is 16, but a leading zero means octal, so
// "010" is 8. A cell that does not start with a number throws and fails the test.
unsigned long number(const std::string& cell) { return std::stoul(cell, nullptr, 0); }

// Each row holds index, RGB value, red, green, blue and code. The parts are checked against the
// RGB value, and the code against convert_colour: row 3 must have the code 0x8003.
TEST(DefinitionsDoc, SpecialColourTableIsTheProgramsTable) {
  auto rows = table_after(definitions_doc(), "### Colours and the special colours");
  ASSERT_EQ(rows.size(), 31u);
  for (size_t i = 0; i < rows.size(); i++) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 6u) << "row " << i;
    uint32_t rgb = static_cast<uint32_t>(number(row[1]));
    EXPECT_EQ(number(row[0]), i);
    // For 0x244B67 the three parts are 0x24, 0x4B and 0x67. A value with more than 24 bits would
    // give a red above 255.
    EXPECT_EQ(number(row[2]), rgb >> 16) << "red of " << row[1];
    EXPECT_EQ(number(row[3]), (rgb >> 8) & 0xFF) << "green of " << row[1];
    EXPECT_EQ(number(row[4]), rgb & 0xFF) << "blue of " << row[1];
    EXPECT_EQ(number(row[5]), 0x8000 + i);
    EXPECT_EQ(convert_colour(rgb), 0x8000 + i) << row[1] << " is not special colour " << i;
  }
}

TEST(DefinitionsDoc, SwatchImageShowsEachSpecialColourInOrder) {
  // Compiled at tile size 48, square i of the swatch sheet is coded with its
  // special colour, apart from its black or white label; the 32nd square is
  // the transparent colour in a frame of an ordinary colour.
  temp_dir_t dir;
  std::filesystem::copy_file(source_path("docs/colour_swatches.png"), dir / "colour_swatches.png");
  std::string def = "obj=misc\nname=swatches\n";
  // Image i takes square i of the sheet, so list position and colour index are the same number
  // below.
  for (int i = 0; i < 32; i++) def += "image[" + std::to_string(i) + "]=colour_swatches." + std::to_string(i) + "\n";
  pak_node_t root = compile_definition(dir, def, {"QUIET", "PAK48", "out.pak", "x.dat"});
  ASSERT_EQ(root.children.size(), 1u);
  // The image list is the third child of the object; at() throws if the object has fewer.
  const pak_node_t& list = root.children[0].children.at(2);
  ASSERT_EQ(list.children.size(), 32u);
  for (size_t i = 0; i < 32; i++) {
    std::vector<uint16_t> codes = visible_codes(list.children[i]);
    size_t own = 0;
    for (uint16_t code : codes) {
      // Square 31 has no special colour, so 0x8000 + 31 must not count as its own.
      if (i < 31 && code == 0x8000 + i) {
        own++;
      } else {
        EXPECT_TRUE(code == 0x0000 || code == 0x7FFF || (i == 31 && code < 0x8000))
            << "square " << i << " holds the code " << std::hex << code;
      }
    }
    if (i < 31) {
      // A square has 48 * 48 = 2304 pixels and 9/10 of that is 2073 in whole numbers, so at least
      // 2074 must have the special colour. The rest leaves room for the label.
      EXPECT_GT(own, 48u * 48u * 9 / 10) << "square " << i;
    } else {
      // A frame one pixel wide has four sides of 48 pixels with the corners shared: 4 * 47 = 188.
      // Transparent pixels are not among the visible codes.
      EXPECT_EQ(codes.size(), 4u * 47u) << "the transparent square shows its frame only";
    }
  }
}

TEST(DefinitionsDoc, WayTypeAndClimateTablesAreTheProgramsNames) {
  auto waytypes = table_after(definitions_doc(), "## Way types");
  ASSERT_EQ(waytypes.size(), 11u);
  for (const std::vector<std::string>& row : waytypes) {
    // "`tram_track`, also `schiene_tram`": every name in backquotes.
    std::string cell = row.at(0);
    int names = 0;
    // Each pass takes one pair of backquotes, b opening and e closing. Setting b to e makes the
    // next search start after the closing quote, so the text between two names is not read as a
    // name. The quotes in a cell must be paired.
    for (size_t b = cell.find('`'); b != std::string::npos; b = cell.find('`', b + 1)) {
      size_t e = cell.find('`', b + 1);
      std::string name = cell.substr(b + 1, e - b - 1);
      EXPECT_EQ(get_waytype(name.c_str()), number(row.at(1))) << name;
      names++;
      b = e;
    }
    // A cell without backquotes would otherwise pass with no name checked.
    EXPECT_GT(names, 0) << cell;
  }
  auto climates = table_after(definitions_doc(), "## Climates");
  ASSERT_EQ(climates.size(), 8u);
  for (const std::vector<std::string>& row : climates) {
    // Cuts the first and last character, so the cell must be exactly one name in backquotes, with
    // no aliases.
    std::string name = row.at(0).substr(1, row.at(0).size() - 2);
    EXPECT_EQ(get_climates(name.c_str()), number(row.at(1))) << name;
  }
}

} // namespace
