/*
 * Checks how stored text is read as integers, coordinates and lists of numbers, and that a table
 * of keys and texts keeps its promises over repeated filling and clearing. A conversion case puts
 * one text under "k" in a fresh table and compares the typed getter's result with a number worked
 * out by hand. The last test instead drives a single table through three rounds, with a std::map
 * and vectors beside it as the model to compare against.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "definitions/datobj.h"
#include "definitions/parse_number.h"

namespace {

// A leading 0x means hexadecimal and a leading 0 octal, and reading stops at the first character
// that is no digit of the base: "037" is 3 * 8 + 7 = 31, while "08" is 0 because 8 is no octal
// digit. Values outside int32_t are clamped to its limits, not wrapped.
TEST(Values, GetIntSyntax) {
  struct {
    const char* value;
    int32_t expected;
  } cases[] = {
      {"0x1F", 31},  {"0X1f", 31},   {" 31", 31},          {"31 km", 31},  {"+31", 31},
      {"037", 31},   {"-0x10", -16}, {"08", 0},            {"1e3", 1},     {"- 5", 0},
      {"4294967295", 2147483647},    {"-4294967295", INT32_MIN},           {"  ", 0},
      {"\t\x01 7", 7}, {"0x", 0},    {"0xg", 0},           {"abc", 0},     {"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) {
    datobj_t o;
    o.put("k", c.value);
    // The default 10 is no case's expected value, so falling back to it by mistake shows up. Blank
    // text gives 0, not the default.
    EXPECT_EQ(o.get_int("k", 10), c.expected) << "value '" << c.value << "'";
  }
  datobj_t o;
  o.put("empty", "");
  EXPECT_EQ(o.get_int("empty", 10), 10);
  EXPECT_EQ(o.get_int("absent", 10), 10);
}

TEST(Values, DecimalIgnoresBases) {
  EXPECT_EQ(read_decimal("010"), 10);
  EXPECT_EQ(read_decimal("0x10"), 0);
  EXPECT_EQ(read_decimal(" -12,3"), -12);
}

TEST(Values, GetCoord) {
  struct {
    const char* value;
    // Coordinates wrap to 16 bits where get_int clamps: 70000 - 65536 = 4464. Without a comma the
    // default is returned whole.
    int16_t x, y;
  } cases[] = {
      {"3,4", 3, 4}, {" 3 , 4", 3, 4}, {",7", 0, 7}, {"3;4", -1, -2}, {"3", -1, -2},
      {"70000,1", 4464, 1}, {"0x10,1", 0, 1}, {"", -1, -2},
  };
  for (const auto& c : cases) {
    datobj_t o;
    o.put("k", c.value);
    coord_t r = o.get_coord("k", coord_t{-1, -2});
    EXPECT_EQ(r.x, c.x) << c.value;
    EXPECT_EQ(r.y, c.y) << c.value;
  }
}

TEST(Values, GetInts) {
  struct {
    const char* value;
    // The first element is the count of the numbers after it. A trailing comma still opens a
    // number, read as 0, so "1,2," gives 3, 1, 2, 0.
    std::vector<int32_t> expected;
  } cases[] = {
      {"1, 0x10 ,017", {3, 1, 16, 15}},
      {"5", {1, 5}},
      {"1,,2", {3, 1, 0, 2}},
      {"1,2,", {3, 1, 2, 0}},
      {"7, ,\t8", {3, 7, 0, 8}},
  };
  for (const auto& c : cases) {
    datobj_t o;
    o.put("k", c.value);
    EXPECT_EQ(o.get_ints("k"), c.expected) << c.value;
  }
  datobj_t o;
  EXPECT_EQ(o.get_ints("absent"), std::vector<int32_t>{0});
}

TEST(Values, GetNeverNull) {
  datobj_t o;
  o.put("name", " Bus ");
  EXPECT_STREQ(o.get("name"), " Bus ");
  EXPECT_STREQ(o.get("other"), "");
}

// Many keys, some sharing long prefixes or differing only at the end, long
// values and a key given twice, filled into one table three times over (each
// fill after a clear reuses its memory): every text handed out stays right
// until the table is cleared, the first value of a key wins, and nothing of an
// earlier fill is found after a clear.
TEST(Values, ManyKeysAcrossClears) {
  datobj_t o;
  for (int round = 0; round < 3; round++) {
    std::map<std::string, std::string> model;
    std::vector<std::pair<const char*, std::string>> handed_out;
    std::vector<std::string> order;
    // The small second round follows a large one, so entries left over from the first would be
    // noticed.
    int keys = round == 1 ? 40 : 3000;
    for (int i = 0; i < keys; i++) {
      std::string key = "backimage[" + std::to_string(i % 7) + "][" + std::to_string(i) + "]";
      if (i % 5 == 0) key = std::string(200, 'k') + std::to_string(i);
      std::string value = "images/sheet_" + std::to_string(round) + "." + std::to_string(i);
      if (i == 17) value.assign(70000, 'v');
      EXPECT_TRUE(o.put(key.c_str(), value.c_str(), i + 1));
      EXPECT_FALSE(o.put(key.c_str(), "second", i + 1)) << key;
      model.emplace(key, value);
      order.push_back(key);
      // The pointer is kept while later puts grow the table, and is read again after the last one.
      handed_out.push_back({o.get(key.c_str()), value});
    }
    EXPECT_EQ(o.get_count(), static_cast<uint32_t>(keys));
    for (const auto& [text, value] : handed_out) EXPECT_EQ(text, value);
    for (const auto& [key, value] : model) EXPECT_STREQ(o.get(key.c_str()), value.c_str()) << key;
    ASSERT_EQ(o.entries().size(), order.size());
    for (size_t i = 0; i < order.size(); i++) {
      EXPECT_EQ(o.entries()[i].key, order[i]);
      EXPECT_EQ(o.line_of(order[i].c_str()), static_cast<int>(i) + 1);
    }
    EXPECT_EQ(o.entry_of("backimage[0][0"), nullptr);
    EXPECT_STREQ(o.get("backimage[0][0]x"), "");
    // A get that finds nothing still sets the last key, so this check has to follow the get
    // directly.
    EXPECT_STREQ(o.last_key(), "backimage[0][0]x");
    o.clear();
    EXPECT_EQ(o.get_count(), 0u);
    EXPECT_STREQ(o.get(order.back().c_str()), "");
    EXPECT_EQ(o.entry_of(order.front().c_str()), nullptr);
  }
}

} // namespace
