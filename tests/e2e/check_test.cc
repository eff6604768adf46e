// CHECK runs every definition through its writer and reports what PAK would
// accept in silence or stop at, in the compilers' form, sorted by file and
// line, then a summary; it writes no file.

#include <gtest/gtest.h>

#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// lorry.png: 2 x 1 tiles with a visible pixel in each; glass.png: 2 x 1 tiles
// of RGBA whose second tile holds three pixels of alpha 0 that are not the
// transparent colour; odd.png: 100 x 64 pixels.
void write_fixture_sheets(const temp_dir_t& dir) {
  // The pixels are laid out row by row, so pixel (x, y) is at y * 128 + x. Index 0 therefore falls
  // in tile 0.0 and index 64 in tile 0.1, the two tiles the definitions below refer to.
  std::vector<uint32_t> lorry = transparent_sheet(128, 64);
  lorry[0] = 0x102030;
  lorry[64] = 0x405060;
  write_png_rgb(dir / "lorry.png", 128, 64, lorry);
  // These values are RGBA with alpha in the low byte: 0xE7FFFF00 is the transparent colour #E7FFFF
  // at alpha 0, which draws no finding.
  std::vector<uint32_t> glass(128 * 64, 0xE7FFFF00);
  glass[0] = 0x102030FF;
  // Columns 70 to 72 of row 10 lie in the second tile, which spans columns 64 to 127. Alpha 0 over
  // the grey 808080 is what the "3 pixels of alpha 0 ... (tiles 0.1)" finding counts.
  for (uint32_t x = 70; x < 73; x++) glass[10 * 128 + x] = 0x80808000;
  write_png_rgba(dir / "glass.png", 128, 64, glass);
  // 100 is not a multiple of 64, so no whole number of tiles fills the width.
  write_png_rgb(dir / "odd.png", 100, 64, transparent_sheet(100, 64));
}

// Puts QUIET ahead of the caller's arguments, so the command word itself must come from the
// caller. The program runs inside the temporary folder, which lets the tests name inputs by
// relative path and expect the same short paths in the findings.
run_result_t check(const temp_dir_t& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"QUIET"};
  all.insert(all.end(), args.begin(), args.end());
  return run_paksmith(all, dir.path());
}

// Drops the trailing newlines first, since otherwise the text after the last '\n' would be empty:
// "a\nb\n" gives "b". Empty text gives an empty string.
std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  // Text without any newline is already a single line and is returned whole.
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

const char VEHICLES[] =
    "\xEF\xBB\xBF# a byte-order mark before this comment\n"
    "obj=good\n"
    "name=Grain\n"
    "value=fast\n"
    "---\n"
    "obj=vehicle\n"
    "name=Lorry\n"
    "waytype=road\n"
    "freight=Grian\n"
    "sped=60\n"
    "cost=50,000\n"
    "intro_year=01930\n"
    "speed =60\n"
    "  weight=3\n"
    "length=300\n"
    "name=Truck\n"
    "emptyimage[s]=lorry.0.0\n"
    "emptyimage[w]=lorry.0.1\n"
    "emptyimage[sw]=lorry.0.0\n"
    "emptyimage[se]=lorry.0.1\n"
    "obj=vehicle\n"
    "name=Van\n";

// One mistake per object here, apart from the first Glass, which has a sheet finding, a gap at
// image[2] and a namesake further down. Its image[0] uses tile 0.0 while the odd pixels are in
// tile 0.1: the sheet is judged as a whole, not just the tile referred to.
const char SKINS[] =
    "obj=menu\n"
    "name=Spelled\n"
    "image[0]=lorry.png.0.1\n"
    "---\n"
    "obj=menu\n"
    "name=Cased\n"
    "image[0]=Lorry.0.0\n"
    "---\n"
    "obj=menu\n"
    "name=Outside\n"
    "image[0]=lorry.0.5\n"
    "---\n"
    "obj=menu\n"
    "name=Odd\n"
    "image[0]=odd.0.0\n"
    "---\n"
    "obj=menu\n"
    "name=Glass\n"
    "image[0]=glass.0.0\n"
    "image[1]=lorry.0.0\n"
    "image[3]=lorry.0.1\n"
    "---\n"
    "obj=menu\n"
    "name=Glass\n"
    "---\n"
    "obj=vehicel\n"
    "name=Typo\n";

// The whole output is compared, so an extra finding, a lost one or a changed order fails the test
// just as a changed wording does.
TEST(Check, FixturePackGivesOneFindingPerMistake) {
  temp_dir_t dir;
  write_fixture_sheets(dir);
  write_file(dir / "vehicles.dat", VEHICLES);
  write_file(dir / "skins.dat", SKINS);
  // vehicles.dat is named first and its findings come first, although skins.dat precedes it in the
  // alphabet: the files keep the order of the command line.
  run_result_t r = check(dir, {"CHECK", "vehicles.dat", "skins.dat"});
  // Positions are line:column, counted from 1. In "value=fast" the value starts at column 7, hence
  // 4:7, while a finding about the key itself points at column 1. The numbers quoted are what the
  // reader makes of the text: 01930 is octal and ends at the 9, leaving 1, and 300 in one byte is
  // 300 - 256 = 44. The summary counts 9 objects: Grain, Lorry and the seven in skins.dat, with
  // Typo included and the dropped Van not.
  EXPECT_EQ(r.out,
            "vehicles.dat:1:1: warning: the file begins with a UTF-8 byte-order mark; save it without one\n"
            "vehicles.dat:4:7: error: good.Grain: value: 'fast' is not a number: it reads as 0\n"
            "vehicles.dat:9:9: error: vehicle.Lorry: freight: no good object named 'Grian' in the inputs or the "
            "given pak files; did you mean 'Grain'?\n"
            "vehicles.dat:10:1: warning: vehicle.Lorry: sped: not a key of vehicle objects, so it is ignored; did you mean 'speed'?\n"
            "vehicles.dat:11:6: error: vehicle.Lorry: cost: '50,000' holds a thousands separator: it reads as 50\n"
            "vehicles.dat:12:12: error: vehicle.Lorry: intro_year: '01930' has a leading 0, which makes it octal: "
            "it reads as 1\n"
            "vehicles.dat:13:1: warning: speed: blank or tab before '='\n"
            "vehicles.dat:14:1: error: weight: the line begins with a blank, so it is read as a comment and its key "
            "is lost\n"
            "vehicles.dat:15:8: error: vehicle.Lorry: length: 300 does not fit its field of 1 byte and is stored as "
            "44; give a value from 0 to 255\n"
            "vehicles.dat:16:1: warning: name: given again; the value of line 7 is used\n"
            "vehicles.dat:21:1: error: a second 'obj=' inside the object of line 6: the separator line ('-') is "
            "missing, and this object's keys are dropped\n"
            "skins.dat:3:10: error: menu.Spelled: image[0]: image reference 'lorry.png.0.1' spells out '.png', which "
            "is read as image number 'png.0.1' of lorry.png; leave '.png' out\n"
            "skins.dat:7:10: error: menu.Cased: image[0]: sheet Lorry.png does not exist (there is 'lorry.png', in "
            "another letter case)\n"
            "skins.dat:11:10: error: menu.Outside: image[0]: image 0.5 lies outside sheet lorry.png, which has 2 x 1 "
            "tiles (columns x rows)\n"
            "skins.dat:15:10: error: menu.Odd: image[0]: sheet odd.png is 100 x 64 pixels, not a multiple of the tile "
            "size 64\n"
            "skins.dat:19:10: warning: menu.Glass: image[0]: sheet glass.png: 3 pixels of alpha 0 are not the "
            "transparent colour #E7FFFF, so they are drawn visible (tiles 0.1)\n"
            "skins.dat:21:1: warning: menu.Glass: image[3]: not read: the numbered keys end at 'image[2]', which is "
            "missing\n"
            "skins.dat:23:1: warning: menu.Glass: another menu object of this name is at skins.dat:17; one replaces "
            "the other\n"
            "skins.dat:26:5: error: obj: unknown object type 'vehicel'; PAK skips this object\n"
            "12 errors, 7 warnings in 9 objects of 2 files\n");
  EXPECT_EQ(r.status, 1);
  // The decoder's lines on the odd and the glass sheet are in the findings only.
  EXPECT_EQ(r.err, "Paksmith version 55 for Ferrovane 112.0 and higher\n");
  // Sheets decoded ahead by several threads or by none: the same findings.
  for (const char* jobs : {"1", "4"}) {
    // Calls run_paksmith directly because check() would put QUIET in front of -j.
    EXPECT_EQ(run_paksmith({"-j", jobs, "QUIET", "CHECK", "vehicles.dat", "skins.dat"}, dir.path()).out, r.out);
  }
  // CHECK has left the folder with just the three sheets and two definition files the test put
  // there. The comparison is ordered, so the expected names are listed alphabetically.
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"glass.png", "lorry.png", "odd.png", "skins.dat", "vehicles.dat"}));
}

// Each of these objects except Last holds something that would end a PAK run. Last has a mere
// misspelled key, and its warning, along with the findings on the objects behind it, proves that
// checking went on past the stops.
TEST(Check, StopsOfPakAreFindingsAndTheNextObjectIsChecked) {
  temp_dir_t dir;
  write_fixture_sheets(dir);
  write_file(dir / "x.dat",
             "obj=way\n"
             "name=Rocket\n"
             "waytype=rocket\n"
             "---\n"
             "obj=menu\n"
             "name=Missing\n"
             "image[0]=nosheet.0.0\n"
             "---\n"
             "obj=vehicle\n"
             "name=Half\n"
             "waytype=road\n"
             "emptyimage[s]=lorry.0.0\n"
             "emptyimage[w]=lorry.0.1\n"
             "emptyimage[sw]=lorry.0.0\n"
             "emptyimage[se]=lorry.0.1\n"
             "emptyimage[n]=lorry.0.0\n"
             "---\n"
             "obj=menu\n"
             "name=Damaged\n"
             "image[0]=cut.0.0\n"
             "---\n"
             "obj=good\n"
             "name=Last\n"
             "valeu=3\n"
             "---\n"
             "obj=menu\n"
             "name=Folder\n"
             "image[0]=folder.0.0\n"
             "---\n"
             "obj=menu\n"
             "name=Dangling\n"
             "image[0]=gone.0.0\n");
  std::vector<uint8_t> png = read_file(dir / "lorry.png");
  // The first 100 bytes keep the 8-byte PNG signature and the 25-byte IHDR chunk, so the file is
  // recognised as a PNG and fails later, while its data is read. lorry.png must stay longer than
  // 100 bytes, or this range runs past its end.
  write_file(dir / "cut.png", std::string(png.begin(), png.begin() + 100));
  // A folder named as a sheet, and a link to a sheet that is not there.
  run_command("mkdir folder.png && ln -s nothing.png gone.png", dir.path());
  run_result_t r = check(dir, {"CHECK", "x.dat"});
  // The way's and the vehicle's stops are the schema's findings, the way's
  // missing image[-] among them, which PAK would stop at next.
  EXPECT_EQ(r.out,
            "x.dat:1:1: error: way.Rocket: image[-]: a way needs image[-], its image on a tile without connections "
            "(with seasons image[-][0]), and PAK stops without it; draw it and add image[-]=sheet.row.column\n"
            "x.dat:3:9: error: way.Rocket: waytype: 'rocket' is not a way type; write one of none, road, track, "
            "electrified_track, maglev_track, monorail_track, narrowgauge_track, water, air, schiene_tram, "
            "tram_track, power\n"
            "x.dat:7:10: error: menu.Missing: image[0]: sheet nosheet.png does not exist\n"
            "x.dat:16:1: error: vehicle.Half: emptyimage[n]: the empty images give 5 directions, but a vehicle has 4 "
            "(s, w, sw, se) or all 8, and PAK stops at 5; add 'emptyimage[e]', 'emptyimage[ne]', 'emptyimage[nw]', "
            "or remove 'emptyimage[n]'\n"
            "x.dat:20:10: error: menu.Damaged: image[0]: read_png: fatal error.; libpng error: cut.png: Read Error "
            "(PAK stops here)\n"
            "x.dat:24:1: warning: good.Last: valeu: not a key of good objects, so it is ignored; did you mean 'value'?\n"
            "x.dat:28:10: error: menu.Folder: image[0]: sheet folder.png is a folder, not a PNG file\n"
            "x.dat:32:10: error: menu.Dangling: image[0]: sheet gone.png does not exist\n"
            "7 errors, 1 warning in 7 objects of 1 file\n");
  // The ordinary status for findings with errors: the stops inside the writers did not end the
  // program in some other way.
  EXPECT_EQ(r.status, 1);
  // What the writers, the decoder and the program log printed is in the findings only.
  for (const char* text : {"FATAL", "libpng", "read_png", "Error::"}) {
    // Standard error alone is searched, because the finding on cut.png rightly quotes "read_png"
    // and "libpng" on standard output.
    EXPECT_EQ(r.err.find(text), std::string::npos) << r.err;
  }
}

// The same wagon is checked alone, with the pak file holding its freight, with --werror and with
// damaged pak files, to show what a given pak file changes.
TEST(Check, ReferencesResolveAgainstTheGivenPakFiles) {
  temp_dir_t dir;
  write_fixture_sheets(dir);
  run_command("mkdir base pack", dir.path());
  write_file(dir / "base/goods.dat", "obj=good\nname=Coal\n");
  write_file(dir / "pack/wagon.dat",
             "obj=vehicle\nname=Hopper\nwaytype=track\nfreight=Coal\nconstraint[prev][0]=Engine\n"
             "emptyimage[s]=lorry.0.0\nemptyimage[w]=lorry.0.1\nemptyimage[sw]=lorry.0.0\nemptyimage[se]=lorry.0.1\n");
  // Puts the sheet beside wagon.dat, as the sheets of the other tests lie beside their
  // definitions.
  run_command("cp lorry.png pack/", dir.path());
  // An ASSERT, since the rest of the test reads base.pak, and cutting 3 bytes off its end needs a
  // file that was really written.
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "base.pak", "base/"}, dir.path()).status, 0);

  // Two unresolved names, two severities: a missing freight good is an error, whereas a constraint
  // may name a vehicle that is absent and gets a warning.
  run_result_t alone = check(dir, {"CHECK", "pack/"});
  EXPECT_EQ(alone.out,
            "pack/wagon.dat:4:9: error: vehicle.Hopper: freight: no good object named 'Coal' in the inputs or the "
            "given pak files\n"
            "pack/wagon.dat:5:21: warning: vehicle.Hopper: constraint[prev][0]: no vehicle object named 'Engine' in "
            "the inputs or the given pak files (it may be absent)\n"
            "1 error, 1 warning in 1 object of 1 file\n");
  EXPECT_EQ(alone.status, 1);

  // base.pak supplies Coal, so the freight error goes and the Engine warning stays. Warnings alone
  // leave the status at 0, and the objects in the pak file are not added to the summary's count.
  run_result_t with_base = check(dir, {"CHECK", "pack/", "base.pak"});
  EXPECT_EQ(last_line(with_base.out), "0 errors, 1 warning in 1 object of 1 file");
  EXPECT_EQ(with_base.status, 0);

  // With --werror the same finding is printed as an error, is counted as one in the summary and
  // turns the status to 1.
  run_result_t strict = run_paksmith({"--werror", "QUIET", "CHECK", "pack/", "base.pak"}, dir.path());
  EXPECT_EQ(strict.out,
            "pack/wagon.dat:5:21: error: vehicle.Hopper: constraint[prev][0]: no vehicle object named 'Engine' in "
            "the inputs or the given pak files (it may be absent)\n"
            "1 error, 0 warnings in 1 object of 1 file\n");
  EXPECT_EQ(strict.status, 1);

  // A damaged pak file is one finding and nothing on standard error; its
  // objects up to the damage count.
  std::vector<uint8_t> pak = read_file(dir / "base.pak");
  // Losing 3 bytes cuts into the last node header, which begins at offset 107. That offset follows
  // from the contents of base.pak, so a change to goods.dat can move it.
  write_file(dir / "cut.pak", std::string(pak.begin(), pak.end() - 3));
  write_file(dir / "text.pak", "not a pak file\n");
  const struct {
    const char* pak;
    const char* finding;
  } damaged[] = {
      {"cut.pak", "cut.pak: error: the pak file is damaged: the node header at offset 107 is cut off by the end "
                  "of the file\n"},
      {"text.pak", "text.pak: error: the pak file is damaged: the header has no end marker (0x1A)\n"},
  };
  for (const auto& d : damaged) {
    run_result_t r = check(dir, {"CHECK", "pack/", d.pak});
    // Compares the first line only, as the summary and any findings on pack/ come after it. If the
    // output had no newline, npos + 1 would wrap to 0 and the empty string would fail the
    // comparison.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), d.finding) << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Paksmith version 55 for Ferrovane 112.0 and higher\n") << d.pak;
  }

  // Coal now comes both from its source and from the pak built from it. The duplicate is reported
  // at the definition, with the pak file named as the other place, and remains a warning.
  run_result_t twice = check(dir, {"CHECK", "base/", "base.pak"});
  EXPECT_EQ(twice.out,
            "base/goods.dat:1:1: warning: good.Coal: another good object of this name is at base.pak; one replaces "
            "the other\n"
            "0 errors, 1 warning in 1 object of 1 file\n");
  EXPECT_EQ(twice.status, 0);
}

// Runs both spellings of the command, since it is accepted in capitals and in small letters.
TEST(Check, BundledExamplesAreClean) {
  temp_dir_t dir;
  for (const char* command : {"CHECK", "check"}) {
    // An absolute path, because the program's working folder is the empty temporary one.
    run_result_t r = check(dir, {command, std::string(PAKSMITH_SOURCE_DIR) + "/examples/"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find(": error: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(": warning: "), std::string::npos) << r.out;
    // The numbers of objects and files are left open, so examples can be added without touching
    // this test.
    EXPECT_NE(last_line(r.out).find("0 errors, 0 warnings in "), std::string::npos) << r.out;
  }
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

// One sheet and one reference under two tile sizes: column 3 exists among four columns of 64
// pixels but not among two of 128.
TEST(Check, TileSizeAndUsage) {
  temp_dir_t dir;
  write_png_rgb(dir / "wide.png", 256, 128, transparent_sheet(256, 128));
  write_file(dir / "x.dat", "obj=menu\nname=M\nimage[0]=wide.0.3\n");
  // 4 x 2 tiles of 64 pixels, 2 x 1 of 128.
  EXPECT_EQ(check(dir, {"CHECK", "x.dat"}).out, "0 errors, 0 warnings in 1 object of 1 file\n");
  // The number attached to the command sets the tile size, as the 2 x 1 tiles in the finding show.
  EXPECT_EQ(check(dir, {"CHECK128", "x.dat"}).out,
            "x.dat:3:10: error: menu.M: image[0]: image 0.3 lies outside sheet wide.png, which has 2 x 1 tiles "
            "(columns x rows)\n"
            "1 error, 0 warnings in 1 object of 1 file\n");
  // An input that matches nothing is an error without a line number, yet x.dat is still checked
  // and counted.
  EXPECT_EQ(check(dir, {"CHECK", "x.dat", "nothing.dat"}).out,
            "nothing.dat: error: no definition file found for this input\n"
            "1 error, 0 warnings in 1 object of 1 file\n");
  // Without any input the usage text goes to standard output, and status 3 sets this apart from
  // the 1 that stands for errors found.
  run_result_t bare = check(dir, {"CHECK"});
  EXPECT_EQ(bare.status, 3);
  EXPECT_NE(bare.out.find("   Usage:"), std::string::npos);
}

// Here PAK itself is run, which does stop at the first fatal problem. Its last line on standard
// error must then lead the user to the object and key at fault.
TEST(PakContext, ErrorsNameTheDefinitionOnStandardError) {
  temp_dir_t dir;
  write_fixture_sheets(dir);
  // Exists and can be opened, unlike nosheet.png, so the failure comes from decoding it.
  write_file(dir / "broken.png", "not a PNG sheet\n");
  struct case_t {
    const char* definition;
    const char* err_tail;
  };
  // The position in a note depends on whether the key is in the file. image[1] is, so the note
  // points at its value, 4:10. In the second case emptyimage[n] makes a fifth direction, and the
  // note names the absent emptyimage[e]; with no line of its own, it is placed at the object's
  // first line, 1:1.
  const case_t cases[] = {
      {"obj=menu\nname=M\nimage[0]=lorry.0.0\nimage[1]=nosheet.0.0\n",
       "ERROR IN CLASS image_writer_t: cannot open nosheet.png: No such file or directory\nx.dat:4:10: note: in menu.M, key image[1]\n"},
      {"obj=vehicle\nname=V\nwaytype=road\nemptyimage[s]=lorry.0.0\nemptyimage[w]=lorry.0.1\n"
       "emptyimage[sw]=lorry.0.0\nemptyimage[se]=lorry.0.1\nemptyimage[n]=lorry.0.0\n",
       "x.dat:1:1: note: in vehicle.V, key emptyimage[e]\n"},
      // A sheet that cannot be decoded is named by the key referring to it,
      // not by the last key the writer looked up.
      {"obj=vehicle\nname=V\nwaytype=road\nemptyimage[s]=lorry.0.0\nemptyimage[w]=broken.0.1\n"
       "emptyimage[sw]=lorry.0.0\nemptyimage[se]=lorry.0.1\nemptyimage[n]=lorry.0.0\nemptyimage[e]=lorry.0.0\n"
       "emptyimage[ne]=lorry.0.0\nemptyimage[nw]=lorry.0.0\n",
       "Not a PNG file\nx.dat:5:15: note: in vehicle.V, key emptyimage[w]\n"},
      // A value the format cannot hold is named by its key, not by the keys
      // the refusal's message looked up.
      {"obj=building\nname=B\ndims=1,1,300\nbackimage[0][0][0][0][0]=lorry.0.0\n",
       "x.dat:3:1: note: in building.B, key dims\n"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.definition);
    // Overwrites the same x.dat in each round, which is why all the expected notes begin with that
    // name.
    write_file(dir / "x.dat", c.definition);
    run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // Guards the subtraction below: the sizes are unsigned, so a shorter text would wrap to a huge
    // offset and substr would throw.
    ASSERT_GE(r.err.size(), strlen(c.err_tail));
    // Only the end is compared, which leaves room for the version line and other messages before
    // it.
    EXPECT_EQ(r.err.substr(r.err.size() - strlen(c.err_tail)), c.err_tail);
    EXPECT_EQ(r.out.find(": note: in "), std::string::npos);
  }
}

} // namespace
