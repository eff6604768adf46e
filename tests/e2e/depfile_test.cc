// --depfile: the make rules PAK writes for the files it read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/test_support.h"

namespace {

// pack/ holds a good without images, two menus drawing on two sheets, and a
// sheet no object uses.
void write_pack(const temp_dir_t& dir) {
  mkdir((dir / "pack").c_str(), 0777);
  // No image key, so the rule for this object's pak must name its definition file and nothing
  // else.
  write_file(dir / "pack/goods.dat", "obj=good\nname=Coal\n");
  // Menu A draws on one.png twice, which must still give a single entry in its rule. Both menus
  // draw on two.png, so that sheet has to appear in the rules of both paks.
  write_file(dir / "pack/menus.dat",
             "obj=menu\nname=A\nimage[0]=one.0.0\nimage[1]=two.0.0\nimage[2]=one.0.0\n---\n"
             "obj=menu\nname=B\nimage[0]=two.0.0\n");
  // The third sheet lies in the same folder as the others, so a depfile that listed the folder's
  // contents instead of the files read would fail the comparisons.
  for (const char* sheet : {"one", "two", "unused"}) {
    write_png_rgb(dir / ("pack/" + std::string(sheet) + ".png"), 64, 64, transparent_sheet(64, 64));
  }
}

// A rule with neither prerequisites nor recipe keeps make from stopping when a listed file has
// since been deleted or renamed: it treats the target as updated and rebuilds what depends on it.
const char PHONY_RULES[] = "pack/goods.dat:\npack/menus.dat:\npack/one.png:\npack/two.png:\n";

TEST(Depfile, NamesEveryDefinitionFileAndSheetTheRunRead) {
  temp_dir_t dir;
  write_pack(dir);
  // The output is given as `out`, but the rule has to name the file really written, out.pak, or
  // make would never match it to its target.
  run_result_t r = run_paksmith({"--depfile", "out.pak.d", "QUIET", "PAK", "out", "pack/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_text(dir / "out.pak.d"),
            std::string("out.pak: pack/goods.dat pack/menus.dat pack/one.png pack/two.png\n") + PHONY_RULES);

  // One file per object: one rule per written pak, with only what its object used.
  mkdir((dir / "per").c_str(), 0777);
  // This run also covers the `--depfile=` spelling. The rules without prerequisites are expected
  // once, after the three pak rules, and not repeated for each pak.
  r = run_paksmith({"--depfile=per.d", "QUIET", "PAK", "per/", "pack/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_text(dir / "per.d"), std::string("per/good.Coal.pak: pack/goods.dat\n"
                                                  "per/menu.A.pak: pack/menus.dat pack/one.png pack/two.png\n"
                                                  "per/menu.B.pak: pack/menus.dat pack/two.png\n") +
                                          PHONY_RULES);
  // The exact listing also shows that neither run left a temporary file behind.
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"out.pak", "out.pak.d", "pack", "per", "per.d"}));
}

TEST(Depfile, WrittenOnlyWhenTheRunSucceeds) {
  struct case_t {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err;  // a line of standard error
  };
  // The first two runs fail while compiling and end with status 1; the other two fail over the
  // depfile option itself and end with status 3.
  const case_t cases[] = {
      {"sheet missing", {"--depfile", "deps.d", "QUIET", "PAK", "out.pak", "bad.dat"}, 1,
       "ERROR IN CLASS image_writer_t: cannot open missing.png: No such file or directory\n"},
      {"input matching nothing", {"--depfile", "deps.d", "QUIET", "PAK", "out.pak", "none.dat"}, 1,
       "ERROR: no definition file found for none.dat\n"},
      {"depfile directory missing", {"--depfile", "nodir/deps.d", "QUIET", "PAK", "out.pak", "pack/"}, 3,
       "ERROR: cannot create dependency file nodir/deps.d: No such file or directory\n"},
      {"command other than PAK", {"--depfile", "deps.d", "QUIET", "LIST", "old.pak"}, 3,
       "ERROR: option --depfile is for PAK only\n"},
  };
  for (const case_t& c : cases) {
    temp_dir_t dir;
    write_pack(dir);
    write_file(dir / "bad.dat", "obj=menu\nname=M\nimage[0]=missing.0.0\n");
    // Rules from an earlier run: a failed run must neither empty nor replace them, or make would
    // lose the dependencies it still needs.
    write_file(dir / "deps.d", "old rules\n");
    // The file exists, so a missing input cannot be what makes the LIST case fail.
    write_file(dir / "old.pak", "");
    run_result_t r = run_paksmith(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(read_text(dir / "deps.d"), "old rules\n") << c.name;
    // No out.pak may appear, not even in the third case, where the definitions in pack/ are good
    // and the depfile alone cannot be created.
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bad.dat", "deps.d", "old.pak", "pack"})) << c.name;
  }
}

} // namespace
