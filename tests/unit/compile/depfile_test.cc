#include <gtest/gtest.h>

#include "compile/depfile.h"

namespace {

constexpr depfile_format_t MAKE = depfile_format_t::make;
constexpr depfile_format_t NINJA = depfile_format_t::ninja;

// Whether make and ninja really read these back is tested end to end with
// the programs themselves (tests/e2e/depfile_test.cc); this table pins the
// text for each.
TEST(Depfile, NamesAreEscapedAsEachReaderReadsThem) {
  struct case_t {
    const char* name;
    depfile_format_t format;
    const char* head;   // as a rule's target; null: refused
    const char* input;  // among a rule's inputs
  };
  const case_t cases[] = {
      {"sheets/bus.png", MAKE, "sheets/bus.png", "sheets/bus.png"},
      {"my pack/bus.png", MAKE, "my\\ pack/bus.png", "my\\ pack/bus.png"},
      // Backslashes count only in front of a blank, "#" or ":", where make halves them.
      {"dir\\ name", MAKE, "dir\\\\\\ name", "dir\\\\\\ name"},
      {"dir\\\\ name", MAKE, "dir\\\\\\\\\\ name", "dir\\\\\\\\\\ name"},
      {"back\\slash", MAKE, "back\\slash", "back\\slash"},
      {"a\\#b", MAKE, "a\\\\\\#b", "a\\\\\\#b"},
      {"#1.png", MAKE, "\\#1.png", "\\#1.png"},
      {"$(HOME).png", MAKE, "$$(HOME).png", "$$(HOME).png"},
      {"a:b", MAKE, "a\\:b", "a\\:b"},
      {"50%.png", MAKE, "50\\%.png", "50%.png"},
      {"a=b.png", MAKE, "a$(firstword =)b.png", "a$(firstword =)b.png"},
      {"a|b.png", MAKE, "a|b.png", "a\\|b.png"},
      {"a*b?[c].png", MAKE, "a*b?[c].png", "a\\*b\\?\\[c].png"},
      {"rock & roll.png", MAKE, "rock\\ &\\ roll.png", "rock\\ &\\ roll.png"},
      {"\"it's\".png", MAKE, "\"it's\".png", "\"it's\".png"},
      {"a;b.png", MAKE, nullptr, nullptr},
      {"tab\there", MAKE, nullptr, nullptr},
      {"trailing\\", MAKE, nullptr, nullptr},
      {"a\\%b", MAKE, nullptr, nullptr},
      {"and&", MAKE, nullptr, nullptr},
      {"two\nlines", MAKE, nullptr, nullptr},

      {"my pack/bus.png", NINJA, "my\\ pack/bus.png", "my\\ pack/bus.png"},
      {"dir\\ name", NINJA, "dir\\\\\\ name", "dir\\\\\\ name"},
      {"a\\#b:c", NINJA, "a\\\\#b\\:c", "a\\\\#b\\:c"},
      {"$x.png", NINJA, "$$x.png", "$$x.png"},
      {"50%=[1]{2}(3)!@~+,-.png", NINJA, "50%=[1]{2}(3)!@~+,-.png", "50%=[1]{2}(3)!@~+,-.png"},
      {"caf\xc3\xa9.png", NINJA, "caf\xc3\xa9.png", "caf\xc3\xa9.png"},
      {"back\\slash", NINJA, "back\\slash", "back\\slash"},
      {"tab\there", NINJA, nullptr, nullptr},
      {"a;b", NINJA, nullptr, nullptr},
      {"a*b", NINJA, nullptr, nullptr},
      {"rock&roll", NINJA, nullptr, nullptr},
      {"it's", NINJA, nullptr, nullptr},
      {"bell\x07", NINJA, nullptr, nullptr},
      {"trailing\\", NINJA, nullptr, nullptr},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.format == MAKE ? "make: " : "ninja: ") + c.name);
    std::string out, why;
    EXPECT_EQ(depfile_t::escape(c.name, c.format, true, out, why), c.head != nullptr) << out;
    if (c.head) {
      EXPECT_EQ(out, c.head);
      EXPECT_TRUE(depfile_t::escape(c.name, c.format, false, out, why)) << why;
      EXPECT_EQ(out, c.input);
    } else {
      EXPECT_NE(why, "");
    }
  }
}

// On Windows a path may begin with a drive, whose colon make and ninja for
// Windows read as part of the name; everywhere else it is a colon like any.
TEST(Depfile, LeadingDrivesAreWrittenAsTheyAreForWindowsReaders) {
  struct case_t {
    const char* name;
    depfile_format_t format;
    bool drive_letters;
    const char* written;
  };
  const case_t cases[] = {
      {"C:/packs/bus.png", MAKE, true, "C:/packs/bus.png"},
      {"d:\\packs\\bus.png", MAKE, true, "d:\\packs\\bus.png"},
      {"C:/my pack/$1#a:b.png", MAKE, true, "C:/my\\ pack/$$1\\#a\\:b.png"},
      {"C:/my pack/$1#a:b.png", NINJA, true, "C:/my\\ pack/$$1\\#a\\:b.png"},
      // A drive with no separator after it names the drive's current folder:
      // no reader takes its colon as a drive's.
      {"C:bus.png", MAKE, true, "C\\:bus.png"},
      {"1:/bus.png", NINJA, true, "1\\:/bus.png"},
      {"C:/packs/bus.png", MAKE, false, "C\\:/packs/bus.png"},
      {"C:/packs/bus.png", NINJA, false, "C\\:/packs/bus.png"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.format == MAKE ? "make: " : "ninja: ") + c.name + (c.drive_letters ? " (Windows)" : ""));
    for (bool head : {true, false}) {
      std::string out, why;
      EXPECT_TRUE(depfile_t::escape(c.name, c.format, head, out, why, c.drive_letters)) << why;
      EXPECT_EQ(out, c.written);
    }
  }
}

TEST(Depfile, OneRulePerTargetThenAnEmptyRulePerInput) {
  depfile_t d;
  d.add_input("before.dat");  // no rule yet: not recorded
  d.begin_target("out/a.pak");
  d.add_input("x.dat");
  d.add_input("s.png");
  d.add_input("s.png");
  d.begin_target("out/b.pak");
  d.add_input("x.dat");
  d.add_input("t u.png");
  d.begin_target("out/a.pak");  // named again: its rule goes on
  d.add_input("v.png");
  d.add_input("x.dat");
  d.begin_target("out/empty.pak");
  EXPECT_EQ(d.render(),
            "out/a.pak: x.dat s.png v.png\n"
            "out/b.pak: x.dat t\\ u.png\n"
            "out/empty.pak:\n"
            "x.dat:\ns.png:\nv.png:\nt\\ u.png:\n");
  std::string why;
  EXPECT_EQ(d.bad_name(why), "");
}

TEST(Depfile, TheFirstNameTheFormatCannotExpressIsKept) {
  for (bool in_target : {true, false}) {
    depfile_t d(NINJA);
    d.begin_target(in_target ? "a;b.pak" : "out.pak");
    d.add_input("fine.dat");
    d.add_input(in_target ? "fine.png" : "two\nlines.png");
    d.add_input("a*b.png");
    std::string why;
    EXPECT_EQ(d.bad_name(why), in_target ? "a;b.pak" : "two\nlines.png");
    EXPECT_EQ(why, in_target ? "it holds ';', which ninja reads as the end of a name" : "it holds a line end");
  }
}

} // namespace
