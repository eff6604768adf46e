// CHECK judges every object by the schema of its type, whatever else is wrong
// with it, and gives its findings to people (colour, caret lines), editors
// (vim's quickfix list) and machines (JSON, SARIF 2.1.0 as Microsoft's
// validator reads it).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "check/check_findings.h"
#include "support/docs_support.h"
#include "support/test_support.h"

namespace {

// Gives the definitions below real sheets to refer to, such as bus, road or house. The tests also
// count on docs/examples having no gone.png, since that name stands for the missing sheet.
void copy_example_sheets(const temp_dir_t& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(source_path("docs/examples"))) {
    if (entry.path().extension() == ".png") {
      std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
    }
  }
}

// Runs CHECK on one definition, saved as x.dat in a directory of its own, so line numbers in the
// findings count from the start of the given text and no other object can satisfy a reference.
run_result_t check_text(const std::string& definition, const std::vector<std::string>& options = {}) {
  temp_dir_t dir;
  copy_example_sheets(dir);
  write_file(dir / "x.dat", definition);
  std::vector<std::string> args = options;
  // The options come before the command words: {"--color=always"} gives --color=always QUIET CHECK
  // x.dat.
  for (const char* a : {"QUIET", "CHECK", "x.dat"}) args.push_back(a);
  return run_paksmith(args, dir.path());
}

// Every object below also refers to a sheet that does not exist, so that its
// writer stops or its images fail: the planted mistake is reported all the same.
TEST(CheckSchema, PlantedMistakesAreFoundInObjectsThatAlsoHaveAnError) {
  // Positions count from 1 and point at the key or at the value, depending on which is wrong. In
  // outputcapacity[0]=-5 the key and '=' take 18 columns, so the value is reported at column 19,
  // and in two bytes -5 becomes 65536 - 5 = 65531. With dims=2,1 layout 0 is one row of two
  // columns and layout 1 two rows of one column; a single image at [0][0][0] leaves the three
  // tiles listed.
  struct case_t {
    const char* what;
    std::string definition;
    std::string finding;
  } cases[] = {
      {"a misspelled key", "obj=vehicle\nname=V\nwaytype=road\nsped=60\nemptyimage[s]=gone.0.0\n",
       "x.dat:4:1: warning: vehicle.V: sped: not a key of vehicle objects, so it is ignored; did you mean 'speed'?"},
      {"a line without '='", "obj=vehicle\nname=V\nwaytype=road\nspeed 60\nemptyimage[s]=gone.0.0\n",
       "x.dat:4:1: error: the line has no '=', so PAK drops it; write it as key=value, or make it a comment with '#'"},
      {"a line with ':' for '='", "obj=good\nname=G\npayload: 10\n---\nobj=menu\nname=M\nimage[0]=gone.0.0\n",
       "x.dat:3:1: error: the line has no '=', so PAK drops it"},
      {"a negative into unsigned", "obj=factory\nname=F\nmapcolor=3\noutputgood[0]=G\noutputcapacity[0]=-5\n"
       "backimage[0][0][0][0][0]=gone.0.0\n",
       "x.dat:5:19: error: factory.F: outputcapacity[0]: -5 is negative, but its field of 2 bytes holds no sign, so "
       "it is stored as 65531; give a value from 0 to 65535"},
      {"an empty value", "obj=vehicle\nname=V\nwaytype=road\ncost=\nemptyimage[s]=gone.0.0\n",
       "x.dat:4:1: warning: vehicle.V: cost: the value is empty, so the default (0) is used; give a value or "
       "remove the line"},
      {"a year of 19x0", "obj=vehicle\nname=V\nwaytype=road\nintro_year=19x0\nemptyimage[s]=gone.0.0\n",
       "x.dat:4:12: error: vehicle.V: intro_year: '19x0' is not a year: it reads as 19; write the year in digits"},
      {"a way type word not in the list", "obj=way\nname=W\nwaytype=rails\nimage[-]=gone.0.0\n",
       "x.dat:3:9: error: way.W: waytype: 'rails' is not a way type; write one of none, road, track, "
       "electrified_track, maglev_track, monorail_track, narrowgauge_track, water, air, schiene_tram, tram_track, "
       "power"},
      {"more seasons than images", "obj=tree\nname=T\nclimates=temperate\nseasons=2\nimage[0][0]=gone.0.0\n"
       "image[1][0]=gone.0.0\nimage[2][0]=gone.0.0\nimage[3][0]=gone.0.0\nimage[4][0]=gone.0.0\n",
       "x.dat:4:9: error: tree.T: seasons: seasons=2 asks for 'image[0][1]', 'image[1][1]', 'image[2][1]', "
       "'image[3][1]', 'image[4][1]', which are missing; draw them, or lower seasons"},
      {"an image past dims", "obj=building\nname=B\ndims=1,1\nbackimage[0][0][0][0][0]=gone.0.0\n"
       "backimage[0][0][1][0][0]=gone.0.0\n",
       "x.dat:5:1: warning: building.B: backimage[0][0][1][0][0]: tile [0][1] lies outside layout 0 of dims=1,1, "
       "which has 1 row of 1 column, so the image is never used; widen dims or remove the key"},
      {"dims that the images do not fill", "obj=building\nname=B\ndims=2,1\nbackimage[0][0][0][0][0]=gone.0.0\n",
       "x.dat:3:6: warning: building.B: dims: dims=2,1 gives tiles without any image (layout, row, column): "
       "[0][0][1], [1][0][0], [1][1][0]; draw them, or check dims"},
      {"an unknown engine word", "obj=vehicle\nname=V\nwaytype=road\nengine_type=turbine\nemptyimage[s]=gone.0.0\n",
       "x.dat:4:13: warning: vehicle.V: engine_type: 'turbine' is not one of steam,diesel,electric,bio,sail,"
       "fuel_cell,hydrogene,battery,unknown, so it is read as diesel; write one of them"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    run_result_t r = check_text(c.definition);
    // Several planted mistakes are mere warnings; the missing sheet is an error in every case, so
    // the status is 1 throughout.
    EXPECT_EQ(r.status, 1) << r.out;
    // The finding is searched for as a part of the output, so a case may give just the beginning
    // of a long message.
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
    // The object's other error is there too.
    EXPECT_NE(r.out.find("gone.png does not exist"), std::string::npos) << r.out;
  }
}

// The lines of CHECK's text that resolve references.
std::vector<std::string> reference_findings(const std::string& out) {
  // Lines are picked by the words " object named ", which every unresolved reference has in its
  // message, and they stay in the order CHECK prints them. Rewording that message means changing
  // this filter as well, or the lists come out empty.
  std::vector<std::string> found;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    if (line.find(" object named ") != std::string::npos) found.push_back(line);
    start = end + 1;
  }
  return found;
}

// An object whose writer stops early has its references resolved all the
// same, as they are when nothing stops it.
TEST(CheckSchema, ReferencesAreJudgedWhateverStopsTheWriter) {
  // Added behind the object under test, so that it does not shift that object's line numbers. It
  // makes freight=Grain resolve and is the near match that 'Grian' gets as a suggestion.
  const std::string good = "---\nobj=good\nname=Grain\n";
  // The stopped and the fixed text must agree in the position of every reference, because their
  // findings are compared as whole lines. That is why the factory has a comment line where the
  // fixed one has mapcolor=4. The severity depends on the object and key: a missing smoke is a
  // warning for a vehicle, which can do without, but an error for a factory.
  struct case_t {
    const char* what;
    std::string stopped;  // the writer stops before it writes a reference
    std::string fixed;    // the same object, written to its end
    std::string stop;     // the finding of what stops the writer
    std::vector<std::string> findings;
  } cases[] = {
      {"a vehicle on an unknown way type",
       "obj=vehicle\nname=V\nwaytype=rails\nfreight=Grian\nsmoke=Fumes\nconstraint[prev][0]=none\n"
       "constraint[prev][1]=Engine\nemptyimage[s]=bus.0.0\n" + good,
       "obj=vehicle\nname=V\nwaytype=road\nfreight=Grian\nsmoke=Fumes\nconstraint[prev][0]=none\n"
       "constraint[prev][1]=Engine\nemptyimage[s]=bus.0.0\n" + good,
       "x.dat:3:9: error: vehicle.V: waytype: 'rails' is not a way type",
       {"x.dat:4:9: error: vehicle.V: freight: no good object named 'Grian' in the inputs or the given pak files; "
        "did you mean 'Grain'?",
        "x.dat:5:7: warning: vehicle.V: smoke: no smoke object named 'Fumes' in the inputs or the given pak files "
        "(it may be absent)",
        "x.dat:7:21: warning: vehicle.V: constraint[prev][1]: no vehicle object named 'Engine' in the inputs or the "
        "given pak files (it may be absent)"}},
      {"a vehicle whose images stop it after its freight",
       "obj=vehicle\nname=V\nwaytype=road\nfreight=Grain\nconstraint[next][0]=Wagon\nfreightimagetype[0]=Coal\n"
       "emptyimage[s]=gone.0.0\nfreightimage[0][s]=bus.0.0\n" + good,
       "obj=vehicle\nname=V\nwaytype=road\nfreight=Grain\nconstraint[next][0]=Wagon\nfreightimagetype[0]=Coal\n"
       "emptyimage[s]=bus.0.0\nfreightimage[0][s]=bus.0.0\n" + good,
       "x.dat:7:15: error: vehicle.V: emptyimage[s]: sheet gone.png does not exist",
       {"x.dat:5:21: warning: vehicle.V: constraint[next][0]: no vehicle object named 'Wagon' in the inputs or the "
        "given pak files (it may be absent)",
        "x.dat:6:21: warning: vehicle.V: freightimagetype[0]: no good object named 'Coal' in the inputs or the given "
        "pak files (it may be absent)"}},
      {"a factory without its map colour",
       "obj=factory\nname=F\n# no map colour\ninputgood[0]=Coal\noutputgood[0]=Grian\nsmoke=Steam\nfields[0]=Wheat\n"
       "backimage[0][0][0][0][0]=house.0.0\n" + good,
       "obj=factory\nname=F\nmapcolor=4\ninputgood[0]=Coal\noutputgood[0]=Grian\nsmoke=Steam\nfields[0]=Wheat\n"
       "backimage[0][0][0][0][0]=house.0.0\n" + good,
       "x.dat:1:1: error: factory.F: mapcolor: mapcolor is not given",
       {"x.dat:4:14: error: factory.F: inputgood[0]: no good object named 'Coal' in the inputs or the given pak "
        "files",
        "x.dat:5:15: error: factory.F: outputgood[0]: no good object named 'Grian' in the inputs or the given pak files; did you "
        "mean 'Grain'?",
        "x.dat:6:7: error: factory.F: smoke: no smoke object named 'Steam' in the inputs or the given pak files",
        "x.dat:7:11: error: factory.F: fields[0]: no field object named 'Wheat' in the inputs or the given pak files"}},
      {"a tunnel on an unknown way type", "obj=tunnel\nname=T\nwaytype=rails\nway=Gravel\n",
       "obj=tunnel\nname=T\nwaytype=road\nway=Gravel\n", "x.dat:3:9: error: tunnel.T: waytype: 'rails' is not a way type",
       {"x.dat:4:5: error: tunnel.T: way: no way object named 'Gravel' in the inputs or the given pak files"}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    run_result_t stopped = check_text(c.stopped);
    run_result_t fixed = check_text(c.fixed);
    std::vector<std::string> found = reference_findings(stopped.out);
    // The exact count also shows what must not be reported: constraint[prev][0]=none is no
    // reference to an object called none, and freight=Grain is resolved. It stops the test here
    // because the loop below indexes both lists together.
    ASSERT_EQ(found.size(), c.findings.size()) << stopped.out;
    for (size_t i = 0; i < found.size(); i++) EXPECT_NE(found[i].find(c.findings[i]), std::string::npos) << found[i];
    // What stops the writer is reported beside them, and they are those of the object written to its end.
    EXPECT_NE(stopped.out.find(c.stop), std::string::npos) << stopped.out;
    // Whole lines are compared, so position, severity and wording have to be the same whether the
    // writer stopped or not.
    EXPECT_EQ(found, reference_findings(fixed.out)) << fixed.out;
  }
}

// What a writer cannot do without, or refuses, is the schema's finding at the
// key it is about, saying what to write, in an object that has another error
// too; PAK's own stop message, which names no fix, is then not repeated.
TEST(CheckSchema, WhatAWriterNeedsIsFoundWhateverElseIsWrong) {
  const std::string four = "emptyimage[s]=gone.0.0\nemptyimage[w]=bus.0.0\nemptyimage[sw]=bus.0.0\n"
                           "emptyimage[se]=bus.0.0\n";  // lines 4 to 7 after obj, name and waytype
  // A key that is not given has no line to point at, so its finding stands at 1:1, the object's
  // first line. An empty value is reported at the key, column 1, and a refused value at the value:
  // mapcolor=255 gives column 10. Way types are compared without regard to case, so Road repeats
  // road. The moving ground object has one of its eight directions; of the seven missing, six are
  // named and the last is "1 more".
  struct case_t {
    const char* what;
    std::string definition;
    std::string finding;
  } cases[] = {
      {"a vehicle without a way type", "obj=vehicle\nname=V\nemptyimage[s]=gone.0.0\n",
       "x.dat:1:1: error: vehicle.V: waytype: waytype is not given, and PAK stops without it; add waytype= with one "
       "of none, road, track, electrified_track,"},
      {"an empty way type", "obj=vehicle\nname=V\nwaytype=\nemptyimage[s]=gone.0.0\n",
       "x.dat:3:1: error: vehicle.V: waytype: the value is empty, and PAK stops without one; give one of none, road,"},
      {"a way object without its own way type", "obj=way-object\nname=W\nwaytype=road\nfrontimage[ns]=gone.0.0\n",
       "x.dat:1:1: error: way-object.W: own_waytype: own_waytype is not given, and PAK stops without it; add "
       "own_waytype= with one of none, road,"},
      {"a stop without a way type", "obj=building\nname=B\ntype=stop\nbackimage[0][0][0][0][0]=gone.0.0\n",
       "x.dat:1:1: error: building.B: waytype: waytype is not given, and PAK stops without it; add waytype= with one "
       "of none, road,"},
      {"an old building type", "obj=building\nname=B\ntype=station\nbackimage[0][0][0][0][0]=gone.0.0\n",
       "x.dat:3:6: error: building.B: type: 'station' is not one of res,com,ind,cur,mon,tow,hq,harbour,habour,fac,stop,"
       "extension,depot,any, and PAK stops at any other word; write one of them"},
      {"the old extension key", "obj=building\nname=B\nextension_building=1\nbackimage[0][0][0][0][0]=gone.0.0\n",
       "x.dat:3:20: error: building.B: extension_building: extension_building is an old key, and PAK stops at a value "
       "above 0; write type=extension with the waytype it serves, and remove this line"},
      {"a factory without a map colour", "obj=factory\nname=F\nbackimage[0][0][0][0][0]=gone.0.0\n",
       "x.dat:1:1: error: factory.F: mapcolor: mapcolor is not given, and PAK stops without it; add mapcolor= with a "
       "number from 0 to 254"},
      {"a factory's map colour 255", "obj=factory\nname=F\nmapcolor=255\nbackimage[0][0][0][0][0]=gone.0.0\n",
       "x.dat:3:10: error: factory.F: mapcolor: 255 stands for no colour, and PAK stops at it; give the factory's map "
       "colour, a number from 0 to 254"},
      {"a way without image[-]", "obj=way\nname=W\nwaytype=road\nimage[ns]=gone.0.0\n",
       "x.dat:1:1: error: way.W: image[-]: a way needs image[-], its image on a tile without connections (with "
       "seasons image[-][0]), and PAK stops without it; draw it and add image[-]=sheet.row.column"},
      {"a crossing without a speed", "obj=crossing\nname=C\nwaytype[0]=road\nwaytype[1]=track\nspeed[0]=50\n"
       "openimage[ns][0]=gone.0.0\nopenimage[ew][0]=crossing.0.0\n",
       "x.dat:1:1: error: crossing.C: speed[1]: speed[1] is not given, and PAK stops without it; add speed[1]= with a "
       "number from 1 to 65535, in km/h"},
      {"a crossing's speed 0", "obj=crossing\nname=C\nwaytype[0]=road\nwaytype[1]=track\nspeed[0]=0\nspeed[1]=5\n"
       "openimage[ns][0]=gone.0.0\nopenimage[ew][0]=crossing.0.0\n",
       "x.dat:5:10: error: crossing.C: speed[0]: a crossing needs a top speed on both ways, and PAK stops at 0; give "
       "speed[0] above 0, in km/h"},
      {"a crossing of a way with itself", "obj=crossing\nname=C\nwaytype[0]=road\nwaytype[1]=Road\nspeed[0]=5\n"
       "speed[1]=5\nopenimage[ns][0]=gone.0.0\nopenimage[ew][0]=crossing.0.0\n",
       "x.dat:4:12: error: crossing.C: waytype[1]: 'Road' is the way type of waytype[0] as well, and PAK stops: a "
       "crossing joins two different ways; change one of them"},
      {"a crossing without open images", "obj=crossing\nname=C\nwaytype[0]=road\nwaytype[1]=track\nspeed[0]=5\n"
       "speed[1]=5\nopenimage[ns][0]=gone.0.0\n",
       "x.dat:1:1: error: crossing.C: openimage[ew][0]: a crossing needs at least one open image of each way, and PAK "
       "stops without: 'openimage[ew][0]' is missing; draw it"},
      {"a moving ground object without all directions",
       "obj=ground_obj\nname=G\nclimates=temperate\nspeed=10\nimage[s][0]=gone.0.0\n",
       "x.dat:4:7: error: ground_obj.G: speed: speed=10, which makes the object move, asks for 'image[w][0]', "
       "'image[sw][0]', 'image[se][0]', 'image[n][0]', 'image[e][0]', 'image[ne][0]' and 1 more, which are missing; "
       "draw every direction, or remove speed"},
      {"a vehicle of 5 directions", "obj=vehicle\nname=V\nwaytype=road\n" + four + "emptyimage[n]=bus.0.0\n",
       "x.dat:8:1: error: vehicle.V: emptyimage[n]: the empty images give 5 directions, but a vehicle has 4 (s, w, sw, "
       "se) or all 8, and PAK stops at 5; add 'emptyimage[e]', 'emptyimage[ne]', 'emptyimage[nw]', or remove "
       "'emptyimage[n]'"},
      {"a vehicle of 7 directions", "obj=vehicle\nname=V\nwaytype=road\n" + four +
       "emptyimage[n]=bus.0.0\nemptyimage[e]=bus.0.0\nemptyimage[ne]=bus.0.0\n",
       "x.dat:8:1: error: vehicle.V: emptyimage[n]: the empty images give 7 directions, but a vehicle has 4 (s, w, sw, "
       "se) or all 8, and PAK stops at 7; add 'emptyimage[nw]', or remove 'emptyimage[n]', 'emptyimage[e]', "
       "'emptyimage[ne]'"},
      {"freight images for some directions", "obj=vehicle\nname=V\nwaytype=road\n" + four +
       "freightimage[s]=bus.0.0\nfreightimage[w]=bus.0.0\nfreightimage[sw]=bus.0.0\n",
       "x.dat:8:1: error: vehicle.V: freightimage[s]: a freight image is needed for every direction that has an empty "
       "image, and PAK stops without: 'freightimage[se]' is missing; draw it, or remove the freight images"},
      {"a freight image set without a direction", "obj=vehicle\nname=V\nwaytype=road\n" + four +
       "freightimagetype[0]=Grain\nfreightimage[0][s]=bus.0.0\nfreightimage[0][w]=bus.0.0\n"
       "freightimage[0][se]=bus.0.0\n",
       "x.dat:9:1: error: vehicle.V: freightimage[0][s]: freight image set 0 needs an image for every direction that "
       "has an empty image, and PAK stops without: 'freightimage[0][sw]' is missing; draw it, or remove the set"},
      {"a freight image set without its good", "obj=vehicle\nname=V\nwaytype=road\n" + four +
       "freightimage[0][s]=bus.0.0\nfreightimage[0][w]=bus.0.0\nfreightimage[0][sw]=bus.0.0\n"
       "freightimage[0][se]=bus.0.0\n",
       "x.dat:8:1: error: vehicle.V: freightimage[0][s]: freight image set 0 shows the good that freightimagetype[0] "
       "names, which is not given, and PAK stops without it; add freightimagetype[0]= with the name of a good"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    run_result_t r = check_text(c.definition);
    // Each case has at least the planted error and the missing sheet, so the status has to be 1.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.finding), std::string::npos) << r.out;
    // Shows that the schema's finding does not end the work on the object: its images are still
    // looked at.
    EXPECT_NE(r.out.find("gone.png does not exist"), std::string::npos) << r.out;
    // This mark goes with a message taken over from PAK. It must be absent because the schema has
    // already explained the stop; the test with --ignore=missing-key shows the mark coming back
    // once that explanation is silenced.
    EXPECT_EQ(r.out.find("(PAK stops here)"), std::string::npos) << r.out;
  }
}

// The sheet road.png exists, so the way type is the one mistake in this object.
TEST(CheckSchema, AStopExplainedByTheSchemaIsNotReportedTwice) {
  run_result_t r = check_text("obj=way\nname=W\nwaytype=rails\nimage[-]=road.0.0\n");
  EXPECT_EQ(r.out.find("get_waytype"), std::string::npos) << r.out;
  // The count catches a repeated report in any wording, which the search for get_waytype alone
  // would not.
  EXPECT_NE(r.out.find("1 error, 0 warnings"), std::string::npos) << r.out;
}

const char SUPPRESSED[] =
    "obj=good\nname=G\n# paksmith: ignore unknown-key\nvaleu=3\nspeed_bonsu=2\n# paksmith: ignore all\ncatg=\n";

TEST(CheckSchema, SuppressionCommentsAndTheIgnoreOption) {
  run_result_t r = check_text(SUPPRESSED);
  EXPECT_EQ(r.out.find("valeu"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("catg"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("x.dat:5:1: warning: good.G: speed_bonsu: not a key"), std::string::npos) << r.out;
  // The option works on the whole run, so speed_bonsu goes as well. The comments in the text keep
  // working beside it, which leaves nothing but the summary.
  run_result_t everywhere = check_text(SUPPRESSED, {"--ignore=unknown-key"});
  EXPECT_EQ(everywhere.out, "0 errors, 0 warnings in 1 object of 1 file\n");
  // A finding that tells why PAK would stop, silenced, leaves PAK's stop to be reported.
  run_result_t stop = check_text("obj=factory\nname=F\n", {"--ignore=missing-key"});
  // The whole output is compared: one line with PAK's own message, put at the object's first line,
  // and a summary that counts it as an error.
  EXPECT_EQ(stop.out, "x.dat:1:1: error: factory.F: mapcolor: missing an indentification color! (PAK stops here)\n"
                      "1 error, 0 warnings in 1 object of 1 file\n");
  EXPECT_EQ(stop.status, 1);
  run_result_t unknown = check_text(SUPPRESSED, {"--ignore=no-such-kind"});
  // A misspelled kind is refused with status 3 and a message on the error stream, so a typing
  // mistake in the option does not pass for a working filter.
  EXPECT_EQ(unknown.status, 3);
  EXPECT_NE(unknown.err.find("unknown finding kind 'no-such-kind'"), std::string::npos) << unknown.err;
}

TEST(CheckSchema, ColourAndCaretLinesOnlyWhenAsked) {
  const std::string def = "obj=good\nname=G\nvalue=fast\n";
  // Without an option the output, which the test captures, has neither escape codes nor caret
  // lines, so programs reading it get plain one-line findings.
  run_result_t piped = check_text(def);
  EXPECT_EQ(piped.out.find('\033'), std::string::npos);
  EXPECT_EQ(piped.out.find('^'), std::string::npos);
  // Asking for colour brings the source line and its caret too. In value=fast the value starts at
  // column 7, so six blanks stand before the caret, and the four letters of fast are marked by ^
  // and three tildes.
  run_result_t always = check_text(def, {"--color=always"});
  EXPECT_NE(always.out.find("\033[1;31merror:\033[0m"), std::string::npos) << always.out;
  // The source line, then a caret under the value and tildes to its end.
  EXPECT_NE(always.out.find("value=fast\n\033[1;32m      ^~~~\033[0m\n"), std::string::npos) << always.out;
  run_result_t never = check_text(def, {"--color=never"});
  // Switching colour off takes the caret lines away as well, since the default output it must
  // equal has none.
  EXPECT_EQ(never.out, piped.out);
}

// The findings of the same pack in the three forms.
struct forms_t {
  std::string text;
  nlohmann::json json;
  nlohmann::json sarif;
  std::string sarif_path;
};

// Both the JSON and the SARIF test use this text. The misspelled sped has to stay the first
// finding, because the fix is looked up at index 0. Every finding should also belong to an object
// and a key: the comparison with the text lines builds each line from type, name and key, which a
// line without '=' would not have.
const char MISTAKES[] =
    "obj=vehicle\nname=Lorry\nwaytype=road\nsped=60\ncost=\nfreight=Grian\nemptyimage[s]=gone.0.0\n"
    "---\nobj=good\nname=Grain\nvalue=fast\n"
    "---\nobj=crossing\nname=C\nwaytype[0]=road\nwaytype[1]=road\nspeed[0]=0\n";

// The text output is the reference here. The same file is checked three times, and the two machine
// forms must agree with the text finding by finding.
TEST(CheckSchema, JsonAndSarifHoldTheFindingsOfTheText) {
  temp_dir_t dir;
  write_file(dir / "x.dat", MISTAKES);
  run_result_t text = run_paksmith({"QUIET", "CHECK", "x.dat"}, dir.path());
  // The two runs also cover both ways of writing the option, --format=json and --format sarif.
  run_result_t json = run_paksmith({"--format=json", "QUIET", "CHECK", "x.dat"}, dir.path());
  run_result_t sarif = run_paksmith({"--format", "sarif", "QUIET", "CHECK", "x.dat"}, dir.path());
  // The form of the output must not change the exit status, which scripts rely on.
  EXPECT_EQ(json.status, text.status);
  EXPECT_EQ(sarif.status, text.status);
  nlohmann::json findings = nlohmann::json::parse(json.out);
  nlohmann::json log = nlohmann::json::parse(sarif.out);
  ASSERT_TRUE(findings.is_array());
  const nlohmann::json& results = log["runs"][0]["results"];
  // Every text line but the summary is one JSON object and one SARIF result, in order.
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.out.size();) {
    size_t end = text.out.find('\n', start);
    lines.push_back(text.out.substr(start, end - start));
    start = end + 1;
  }
  // The last line is the summary, such as "1 error, 0 warnings in 1 object of 1 file". Neither
  // machine form has an entry for it, so it has to go before the counts are compared.
  lines.pop_back();
  // Both sizes are asserted, not just expected, because the loop uses one index for all three
  // lists.
  ASSERT_EQ(findings.size(), lines.size()) << json.out;
  ASSERT_EQ(results.size(), lines.size()) << sarif.out;
  for (size_t i = 0; i < lines.size(); i++) {
    const nlohmann::json& f = findings[i];
    // Puts the text line together again from the JSON fields, so a field that is missing, moved or
    // worded differently from the text fails the comparison.
    std::string shown = f["file"].get<std::string>() + ":" + std::to_string(f["line"].get<int>()) + ":" +
                        std::to_string(f["column"].get<int>()) + ": " + f["severity"].get<std::string>() + ": " +
                        f["type"].get<std::string>() + "." + f["name"].get<std::string>() + ": " +
                        f["key"].get<std::string>() + ": " + f["message"].get<std::string>();
    EXPECT_EQ(shown, lines[i]);
    const nlohmann::json& region = results[i]["locations"][0]["physicalLocation"]["region"];
    // From here on SARIF is compared with JSON, which has just been matched with the text. The
    // kind of a finding is its rule id, and the severity serves as the level unchanged, since
    // error and warning are SARIF's own words for it.
    EXPECT_EQ(results[i]["ruleId"], f["kind"]);
    EXPECT_EQ(results[i]["level"], f["severity"]);
    EXPECT_EQ(region["startLine"], f["line"]);
    EXPECT_EQ(region["startColumn"], f["column"]);
    EXPECT_EQ(results[i]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "x.dat");
  }
  // The did-you-mean replacement is the fix of the misspelled key, over the key's columns.
  EXPECT_EQ(findings[0]["key"], "sped");
  EXPECT_EQ(findings[0]["fix"], "speed");
  // The end column is exclusive: sped fills columns 1 to 4, so it ends at 5. SARIF counts its
  // regions the same way, so the number is passed on as it is.
  EXPECT_EQ(findings[0]["end_column"], 5);
  const nlohmann::json& replacement = results[0]["fixes"][0]["artifactChanges"][0]["replacements"][0];
  EXPECT_EQ(replacement["insertedContent"]["text"], "speed");
  EXPECT_EQ(replacement["deletedRegion"]["endColumn"], 5);
  // Every rule a result names is in the run's rules, at the index the result gives.
  const nlohmann::json& rules = log["runs"][0]["tool"]["driver"]["rules"];
  for (const nlohmann::json& result : results) {
    // The index is read from the result and followed into the rules, so reordering the rules
    // without renumbering the results fails here.
    EXPECT_EQ(rules[result["ruleIndex"].get<size_t>()]["id"], result["ruleId"]);
  }
}

TEST(CheckSchema, SarifPassesMicrosoftsValidator) {
  std::string validator = std::string(PAKSMITH_BINARY_DIR) + "/npm/node_modules/.bin/sarif-multitool";
  // A missing validator fails the test with the command that installs it; the test is not skipped.
  ASSERT_TRUE(std::filesystem::exists(validator)) << "scripts/setup.sh browser <build> installs " << validator;
  temp_dir_t dir;
  copy_example_sheets(dir);
  write_file(dir / "x.dat", MISTAKES);
  // The blank in the file name has to be encoded in the SARIF log, as a URI cannot hold one. The
  // unknown key makes sure that a result refers to this file.
  write_file(dir / "with blank.dat", "obj=good\nname=B\nvaleu=1\n");
  run_result_t sarif =
      run_paksmith({"--format=sarif", "QUIET", "CHECK", "x.dat", "with blank.dat"}, dir.path());
  write_file(dir / "check.sarif", sarif.out);
  // The command runs inside the temporary directory, so both file names are relative to it.
  run_result_t r = run_command(shell_word(validator) + " validate check.sarif --output validation.sarif "
                               "--log ForceOverwrite",
                               dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Analysis completed successfully"), std::string::npos) << r.out << r.err;
  // The validator tells its findings as "file(line,column): error|warning CODE: ...".
  EXPECT_EQ(r.out.find(": error "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(": warning "), std::string::npos) << r.out;
  nlohmann::json validation = nlohmann::json::parse(read_text(dir / "validation.sarif"));
  // The text above is searched for errors and warnings only. The validator's own log must hold no
  // result of any level.
  EXPECT_TRUE(validation["runs"][0]["results"].empty()) << validation.dump(2);
}

// Covers the chain an editor user depends on: findings and PAK's messages are written to one file,
// Vim reads it with its gcc rules, and the parsed entries are compared.
TEST(CheckSchema, VimsQuickfixListReadsFindingsAndPaksContextLine) {
  temp_dir_t dir;
  copy_example_sheets(dir);
  write_file(dir / "x.dat", "obj=good\nname=G\nvalue=fast\n---\nobj=menu\nname=M\nimage[0]=menu.0.0\nimage[1]=gone.0.0\n");
  // Colour is switched off explicitly, as escape codes in front of the file name or severity would
  // keep Vim from recognising the line.
  run_result_t check = run_paksmith({"--color=never", "QUIET", "CHECK", "x.dat"}, dir.path());
  run_result_t pak = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  // The context line is printed when PAK fails, so a successful run would leave nothing to look
  // for.
  ASSERT_NE(pak.status, 0);
  // CHECK prints its findings on the output stream, PAK its messages on the error stream; joined,
  // they look like the log of one build.
  write_file(dir / "findings.txt", check.out + pak.err);
  // Each valid entry of the quickfix list as "file|line|column|text".
  write_file(dir / "qf.vim",
             "compiler gcc\n"
             "cfile findings.txt\n"
             "let lines = []\n"
             "for e in getqflist()\n"
             "  if e.valid\n"
             "    call add(lines, bufname(e.bufnr) . '|' . e.lnum . '|' . e.col . '|' . e.type . '|' . e.text)\n"
             "  endif\n"
             "endfor\n"
             "call writefile(lines, 'qf.txt')\n"
             "qall!\n");
  // Vim runs without a user's vimrc or viminfo, which could change the error format, and without a
  // swap file. Silent Ex mode and the empty input let it run without a terminal.
  run_result_t vim = run_command("vim -u NONE -i NONE -N -es -S qf.vim </dev/null", dir.path());
  ASSERT_EQ(vim.status, 0) << vim.out << vim.err;
  std::string qf = read_text(dir / "qf.txt");
  // The fields are file, line, column, type and text; type e shows that Vim understood the word
  // error. The column is that of the value, behind the six characters of "value=".
  EXPECT_NE(qf.find("x.dat|3|7|e|good.G: value: 'fast' is not a number: it reads as 0\n"), std::string::npos) << qf;
  // The key image[1]= takes nine columns, so the sheet name starts at 10. The note that PAK adds
  // for the same spot has an empty type, as it is not an error of its own.
  EXPECT_NE(qf.find("x.dat|8|10|e|menu.M: image[1]: sheet gone.png does not exist\n"), std::string::npos) << qf;
  // PAK's own message stays as it is; its context line is a note at the failing value.
  EXPECT_NE(qf.find("x.dat|8|10||note: in menu.M, key image[1]\n"), std::string::npos) << qf;
}

TEST(CheckSchema, QuietPakPrintsOnlyWarningsAndErrors) {
  temp_dir_t dir;
  copy_example_sheets(dir);
  // The tree gives its five images but no climates, which draws exactly one warning while packing
  // still succeeds.
  write_file(dir / "x.dat", "obj=good\nname=G\n---\nobj=tree\nname=T\nimage[0][0]=tree.0.0\nimage[1][0]=tree.0.0\n"
                            "image[2][0]=tree.0.0\nimage[3][0]=tree.0.0\nimage[4][0]=tree.0.0\n");
  run_result_t quiet = run_paksmith({"--quiet", "PAK", "out.pak", "x.dat"}, dir.path());
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  // The whole output is compared, so a progress line or an empty line would fail as well.
  EXPECT_EQ(quiet.out, "WARNING: old syntax without climates!\n");
  EXPECT_EQ(quiet.err, "");
  // The older word QUIET is not the same as --quiet: it still lets the progress lines and the
  // version line through.
  run_result_t loud = run_paksmith({"QUIET", "PAK", "out2.pak", "x.dat"}, dir.path());
  EXPECT_NE(loud.out.find("packing good.G"), std::string::npos);
  EXPECT_NE(loud.err.find("Paksmith version"), std::string::npos);
  // How much is printed must not affect the packed file.
  EXPECT_EQ(read_text(dir / "out.pak"), read_text(dir / "out2.pak"));
}

} // namespace

namespace {

// Compares the table of docs/check.md with the program's own list of kinds in both directions.
// Adding, renaming or removing a kind means changing its row in the same step.
TEST(CheckSchema, EveryFindingKindIsInTheDocsWithAnExample) {
  std::string doc = read_text(source_path("docs/check.md"));
  std::vector<std::vector<std::string>> rows = table_after(doc, "### The kinds");
  std::map<std::string, std::string> examples;
  for (const std::vector<std::string>& row : rows) {
    // The cells are the kind, an example and one more; a row of another width would make the
    // example be read from the wrong cell.
    ASSERT_EQ(row.size(), 3u);
    // Keyed by the first cell, so a kind listed twice counts once.
    examples[row[0]] = row[1];
  }
  for (const finding_kind_t& k : finding_kinds()) {
    const std::string kind = k.name;
    // The table writes kinds in backquotes, and the cells are compared with that markup left in.
    std::string cell = "`" + kind + "`";
    // Stops at the first kind without a row. For the others the example must contain ": error: "
    // or ": warning: "; with neither, both searches return the same npos and the comparison fails.
    ASSERT_TRUE(examples.count(cell)) << "docs/check.md has no row for " << kind;
    // An example is a finding in the compilers' form.
    EXPECT_NE(examples[cell].find(": error: "), examples[cell].find(": warning: ")) << kind;
  }
  // Every kind of the program has been found in the table by now, so a larger table can only hold
  // names that the program lacks.
  EXPECT_EQ(examples.size(), finding_kinds().size()) << "a kind in the docs that the program does not have";
}

} // namespace
