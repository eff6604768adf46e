/*
 * Checks the judging of numbers in definition values and the helpers that suggest a key or find
 * where an indexed series breaks off. Tables of cases hold the inputs with the exact messages or
 * names expected, so a changed wording fails here too.
 */
#include <gtest/gtest.h>

#include "check/check_keys.h"

namespace {

TEST(CheckKeys, NumbersThatDoNotReadAsTheyLook) {
  struct case_t {
    const char* value;
    key_access_kind_t kind;
    bool error;
    const char* what;  // "" when the value reads as written
  };
  using k = key_access_kind_t;
  // An octal number ends at the first digit above 7: '080' stops after the 0 and '01930' after the
  // 1. '017' is read whole, as 8 + 7 = 15. In lists the message names the faulty part, not the
  // whole value.
  const case_t cases[] = {
      {"60", k::integer, false, ""},
      {" -12 ", k::integer, false, ""},
      {"0x1F", k::integer, false, ""},
      {"0", k::integer, false, ""},
      {"007", k::integer, false, ""},  // octal, but 7 all the same
      {"080", k::integer, true, "'080' has a leading 0, which makes it octal: it reads as 0"},
      {"01930", k::integer, true, "'01930' has a leading 0, which makes it octal: it reads as 1"},
      {"fast", k::integer, true, "'fast' is not a number: it reads as 0"},
      {"50,000", k::integer, true, "'50,000' holds a thousands separator: it reads as 50"},
      {"1.5", k::integer, true, "'1.5' has text after the number: it reads as 1"},
      {"1e3", k::integer, true, "'1e3' has text after the number: it reads as 1"},
      {"60km", k::integer, false, "'60km' has text after the number: it reads as 60"},
      {"1, 0x10 ,7", k::integers, false, ""},
      {"1,017", k::integers, true, "'017' has a leading 0, which makes it octal: it reads as 15"},
      {"1,08", k::integers, true, "'08' has a leading 0, which makes it octal: it reads as 0"},
      {"3 , 4", k::coord, false, ""},
      {"3;4", k::coord, true, "'3;4' is not a pair 'x,y': the default is used"},
      {"3,4,5", k::coord, true, "'3,4,5' holds more than two numbers: only the first two are read"},
      {"3,y", k::coord, true, "'y' is not a number: it reads as 0"},
      {"anything", k::text, false, ""},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.value);
    number_problem_t p = judge_number(c.value, c.kind);
    EXPECT_EQ(p.what, c.what);
    // The error flag is compared just for values that draw a message. '60km' draws one without
    // being an error, '1.5' is an error.
    if (*c.what) {
      EXPECT_EQ(p.error, c.error);
    }
  }
}

TEST(CheckKeys, NearestKeyAndSeriesEnd) {
  const std::set<std::string> keys = {"speed", "payload", "emptyimage[sw]", "cost", "intro_year"};
  struct case_t {
    const char* key;
    const char* nearest;
  };
  const case_t cases[] = {
      {"sped", "speed"},         {"payloda", "payload"},      {"emptyimge[sw]", "emptyimage[sw]"},
      {"cots", "cost"},          {"intro_yaer", "intro_year"}, {"colour", ""},
      {"speed", ""},  // a key is not its own suggestion
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(nearest_key(c.key, keys), c.nearest) << c.key;
  }
  // The distance is 3, one above the limit of 2 given here. The next pair lies within its limit:
  // two letters replaced and one added.
  EXPECT_EQ(key_distance("abc", "abcdef", 2), 3u);
  EXPECT_EQ(key_distance("kitten", "sitting", 5), 3u);

  // The absent key must belong to the same series: image[5] finds image[3], but constraint[next]
  // does not match constraint[prev]. A key without an index gives "".
  const std::vector<std::string> absent = {"image[3]", "constraint[prev][1]"};
  EXPECT_EQ(series_end("image[5]", absent), "image[3]");
  EXPECT_EQ(series_end("constraint[prev][4]", absent), "constraint[prev][1]");
  EXPECT_EQ(series_end("constraint[next][4]", absent), "");
  EXPECT_EQ(series_end("speed", absent), "");
}

} // namespace
