/*
 * Checks the lookups that turn way type and climate names into numbers: an unknown way type ends
 * in a fatal error, while unknown text in a climate list just adds no bit.
 */
#include <gtest/gtest.h>

#include "definitions/name_tables.h"
#include "support/test_support.h"

namespace {

TEST(NameTables, WayTypes) {
  struct {
    const char* name;
    int number;
  } cases[] = {
      {"none", 0},   {"road", 1},  {"ROAD", 1},          {"track", 2},        {"electrified_track", 4},
      {"maglev_track", 6},         {"monorail_track", 5}, {"narrowgauge_track", 8}, {"water", 3},
      {"air", 16},   {"schiene_tram", 7},                 {"TRAM_TRACK", 7},   {"power", 128},
  };
  for (const auto& c : cases) EXPECT_EQ(get_waytype(c.name), c.number) << c.name;
}

TEST(NameTables, UnknownWayTypeIsFatal) {
  // Searching backwards from position 0 can match only at the very start, so nothing may precede
  // the message. The leading blank is not trimmed, which makes " road" an unknown name.
  EXPECT_EQ(stderr_of_fatal([] { get_waytype(" road"); }).rfind("FATAL ERROR: get_waytype()\ninvalid waytype \" road\"", 0), 0u);
  EXPECT_NE(stderr_of_fatal([] { get_waytype(""); }).find("invalid waytype \"\""), std::string::npos);
}

TEST(NameTables, Climates) {
  // The bits of the named climates are or-ed: temperate 0x10 and arctic 0x80 give 0x90, and naming
  // one twice changes nothing.
  struct {
    const char* text;
    unsigned expected;
  } cases[] = {
      {"temperate, arctic", 0x90}, {"Desert,TROPIC", 0x06}, {"", 0},
      {"water #coast", 0x01},      {"temperate,temperate", 0x10}, {"arctic,,  water", 0x81},
      {"temperate;arctic", 0},     {"desert\xC3\xA9,arctic", 0x02}, {"rocky\ttundra", 0x60},
      {"mediterran\x01water", 0x09},
  };
  for (const auto& c : cases) EXPECT_EQ(get_climates(c.text), c.expected) << c.text;
}

} // namespace
