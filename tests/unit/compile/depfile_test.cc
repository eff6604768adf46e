#include <gtest/gtest.h>

#include "compile/depfile.h"

namespace {

TEST(Depfile, NamesAreEscapedAsMakeReadsThem) {
  struct case_t {
    const char* name;
    const char* escaped;
  };
  const case_t cases[] = {
      {"sheets/bus.png", "sheets/bus.png"},
      {"my pack/bus.png", "my\\ pack/bus.png"},
      {"tab\there", "tab\\\there"},
      // Backslashes count only in front of a blank, where make halves them.
      {"dir\\ name", "dir\\\\\\ name"},
      {"dir\\\\ name", "dir\\\\\\\\\\ name"},
      {"back\\slash", "back\\slash"},
      {"trailing\\", "trailing\\"},
      {"#1.png", "\\#1.png"},
      {"$(HOME).png", "$$(HOME).png"},
      {"a:b", "a:b"},
  };
  for (const case_t& c : cases) EXPECT_EQ(depfile_t::escape(c.name), c.escaped) << c.name;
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
  std::string text, bad;
  ASSERT_TRUE(d.render(text, bad));
  EXPECT_EQ(text,
            "out/a.pak: x.dat s.png v.png\n"
            "out/b.pak: x.dat t\\ u.png\n"
            "out/empty.pak:\n"
            "x.dat:\ns.png:\nv.png:\nt\\ u.png:\n");
  EXPECT_EQ(bad, "");
}

TEST(Depfile, ANameWithALineEndCannotBeWritten) {
  for (bool in_target : {true, false}) {
    depfile_t d;
    d.begin_target(in_target ? "two\nlines.pak" : "out.pak");
    d.add_input("fine.dat");
    d.add_input(in_target ? "fine.png" : "two\nlines.png");
    std::string text, bad;
    EXPECT_FALSE(d.render(text, bad));
    EXPECT_EQ(bad, in_target ? "two\nlines.pak" : "two\nlines.png");
  }
}

} // namespace
