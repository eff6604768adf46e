/*
 * Runs the paksmith command line program against small files in temporary folders and checks what
 * a caller can observe: exit status, standard output, standard error and the files left behind.
 * Each test makes its own temp_dir_t, writes the inputs it needs and compares the results with the
 * texts in BANNER and USAGE. Most runs go through run_paksmith; run_command and run_unread serve
 * the tests where standard output itself has to fail. The statuses expected are 0 for success, 3
 * for refused arguments or unwritable output, 1 for a damaged pak file and 141 for a closed pipe.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

// The closing newline is part of the text, so an error line can be appended to it directly. The
// table of the last test spells this line out again, so a change of wording must be made in both
// places.
const char BANNER[] = "Paksmith version 55 for Ferrovane 112.0 and higher\n";

// Compared with standard output byte for byte, so any change to the program's help text, down to
// its spelling and spacing, has to be repeated here.
const char USAGE[] =
    "\n"
    "   Usage:\n"
    "      Paksmith CAPABILITIES\n"
    "         Gives the list of objects, this program can read\n"
    "      Paksmith PAK <pak file> <dat file(s)>\n"
    "         Creates a ready to use pak file for Ferrovane from the dat files\n"
    "      Paksmith pak128 <pak file> <dat file(s)>\n"
    "         Creates a special pak file for with 128x128 images\n"
    "         Works with PAK16 up to PAK255 but only 32 to 192 are tested\n"
    "      Paksmith LIST <pak file(s)>\n"
    "         Lists the contents ot the given pak files\n"
    "      Paksmith DUMP <pak file> <pak file(s)>\n"
    "         List the internal nodes of a file\n"
    "      Paksmith MERGE <pak file library> <pak file(s)>\n"
    "         Merges multiple pak files into one new pak file library\n"
    "      Paksmith EXTRACT <pak file archieve>\n"
    "         Creates single files from a pak file library\n"
    "      Paksmith CHECK <dat file(s)> <pak file(s)>\n"
    "         Reports what PAK would accept in silence or stop at; writes nothing\n"
    "         CHECK128 checks for 128x128 images, as PAK128 compiles for them\n"
    "      Paksmith SHOW <pak file(s)> <folder/>\n"
    "         Writes a web page of the objects and images of the pak files\n"
    "      Paksmith SCHEMA\n"
    "         Prints the keys of every object type as JSON\n"
    "      Paksmith DECOMPILE <pak file(s)> <folder/>\n"
    "         Writes definition files and sheets that PAK compiles to the same pak files\n"
    "         DECOMPILE128 lays the images on 128x128 tiles; by default the size is estimated\n"
    "      Paksmith LSP\n"
    "         Runs the language server for editors on standard input and output\n"
    "\n"
    "      with QUIET as first arg copyright message will be omitted\n"
    "      with a trailing slash a direcory is searched rather than a file\n"
    "      default for PAK is PAK ./ ./\n"
    "      options stand first: Paksmith [options] [QUIET] <command> <arguments>\n"
    "      --help, -h           prints this text\n"
    "      --version            prints the version line\n"
    "      --stats              prints the sheet cache statistics of PAK on standard error\n"
    "      --max-sheet-mib N    refuses image sheets of more than N MiB decoded (default 512)\n"
    "      --werror             makes CHECK treat its warnings as errors\n"
    "      --jobs N, -j N       decodes sheets on N threads (default PAKSMITH_JOBS, else one per core)\n"
    "      --fields             makes DUMP print the named fields of each node's data\n"
    "      --show-tile N        the tile size (16 to 4096) SHOW draws images on; default: estimated\n"
    "      --cache-dir DIR      keeps the cache of encoded sheets in DIR\n"
    "      --no-cache           compiles without the cache of encoded sheets\n"
    "      --cache-size SIZE    caps that cache at SIZE bytes (K, M, G: binary units; 1G)\n"
    "      --format FORMAT      CHECK prints its findings as text, json or sarif (default text)\n"
    "      --color WHEN         colours findings and shows their source line: auto, always, never\n"
    "      --ignore KIND        CHECK drops the findings of KIND (docs/check.md); repeat or use commas\n"
    "      --quiet, -q          PAK prints only warnings and errors, and no banner\n"
    "      --depfile FILE       PAK writes the files it read into FILE, as make rules\n"
    "      --depfile-format F   writes that FILE for make (the default) or for ninja\n"
    "      --force              lets DECOMPILE replace a folder it wrote before\n"
    "\n";

TEST(Driver, NoArgumentsPrintsBannerBlockAndUsage) {
  temp_dir_t dir;
  run_result_t r = run_paksmith({}, dir.path());
  EXPECT_EQ(r.status, 3);
  // BANNER already ends its line, so the newline added after it stands for an empty line.
  std::string banner_block = std::string("\n") + BANNER + "\n";
  // With position 0, rfind can match only at the very start, which makes it a prefix test. It is
  // an ASSERT because the search below starts at the end of this prefix.
  ASSERT_EQ(r.out.rfind(banner_block, 0), 0u) << r.out;
  // Banner, empty line, copyright line, empty line, then the usage text.
  size_t copyright_end = r.out.find('\n', banner_block.size());
  // Going on with npos would wrap npos + 1 to 0, and the comparison below would then take the
  // whole output as usage text.
  ASSERT_NE(copyright_end, std::string::npos);
  EXPECT_EQ(r.out.substr(copyright_end + 1), std::string("\n") + USAGE);
  // The banner is expected on standard error as well as on standard output, and exactly once
  // there.
  EXPECT_EQ(r.err, BANNER);
}

// The cases start with QUIET, so standard output must be the usage text alone, without the banner
// block. PAK15 and PAK32766 lie one step outside the sizes 16 and 32765 that TileSizeBounds
// accepts.
TEST(Driver, UsageErrorsExitWithThree) {
  temp_dir_t dir;
  const std::vector<std::vector<std::string>> cases = {
      {"QUIET"},          {"QUIET", "frobnicate", "x"}, {"QUIET", "PAK15", "o.pak"},
      {"QUIET", "PAK32766", "o.pak"}, {"QUIET", "PAKx", "o.pak"}, {"QUIET", "LIST"},
      {"QUIET", "DUMP"},  {"QUIET", "MERGE"},          {"QUIET", "EXTRACT"},
  };
  for (const auto& args : cases) {
    run_result_t r = run_paksmith(args, dir.path());
    // Names the failing case by its command word; the case with QUIET alone has no second word and
    // falls back to index 0.
    EXPECT_EQ(r.status, 3) << args[1 < args.size() ? 1 : 0];
    EXPECT_EQ(r.out, USAGE) << args[1 < args.size() ? 1 : 0];
    EXPECT_EQ(r.err, BANNER);
  }
  // Some of the refused commands name o.pak as their target, so an empty folder shows that they
  // stopped before creating it.
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST(Driver, CommandWordsIgnoreCase) {
  temp_dir_t dir;
  run_result_t upper = run_paksmith({"QUIET", "CAPABILITIES"}, dir.path());
  // The surplus words also show that CAPABILITIES ignores arguments, since the output must equal
  // that of the plain call.
  run_result_t lower = run_paksmith({"quiet", "capabilities", "extra", "words"}, dir.path());
  EXPECT_EQ(upper.status, 0);
  EXPECT_EQ(lower.status, 0);
  EXPECT_EQ(upper.out, lower.out);
  EXPECT_EQ(upper.out.rfind("This program can pack the following object types (pak version 1003) :\n", 0), 0u);
}

TEST(Driver, TileSizeBounds) {
  temp_dir_t dir;
  // Both ends of the accepted range are here, together with mixed case and a space between word
  // and number. "PAK 64" is one single argument, not two.
  struct {
    const char* word;
    const char* line;
  } accepted[] = {
      {"PAK16", "Image size is set to 16x16\n"},
      {"pak128", "Image size is set to 128x128\n"},
      {"Pak32765", "Image size is set to 32765x32765\n"},
      {"PAK 64", "Image size is set to 64x64\n"},
  };
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  for (const auto& c : accepted) {
    run_result_t r = run_paksmith({"QUIET", c.word, "o.pak", "g.dat"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.word;
    // Only the start is compared, because the progress lines of the compile follow the size line.
    EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
  }
}

// Behind the command, QUIET is an ordinary argument: PAK takes it as the name of the target, so
// the banner is still printed. The progress line shows the name as given, while the file on disk
// gets the suffix .pak.
TEST(Driver, QuietOnlyCountsAsFirstWord) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  run_result_t r = run_paksmith({"PAK", "QUIET", "g.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(BANNER), std::string::npos);
  EXPECT_NE(r.out.find("writing file QUIET\n"), std::string::npos);
  EXPECT_TRUE(file_exists(dir / "QUIET.pak"));
}

} // namespace

namespace {

TEST(Driver, HelpAndVersionExitWithZero) {
  temp_dir_t dir;
  // No QUIET is given, yet the output must be the usage text alone: help leaves out the banner
  // block that a run without arguments prints.
  for (const char* word : {"--help", "-h"}) {
    run_result_t r = run_paksmith({word}, dir.path());
    EXPECT_EQ(r.status, 0) << word;
    EXPECT_EQ(r.out, USAGE) << word;
  }
  run_result_t r = run_paksmith({"--version"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BANNER);
}

TEST(Driver, OptionsStandBeforeQuietAndTheCommand) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  run_result_t r = run_paksmith({"--stats", "QUIET", "PAK", "o.pak", "g.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Exact equality also proves that the statistics stay off standard output. The object names no
  // image, hence the zero decodes expected below.
  EXPECT_EQ(r.out, "writing file o.pak\n   reading file g.dat\n      packing good.Coal\n");
  EXPECT_NE(r.err.find("sheet cache: 0 decodes of 0 distinct sheets"), std::string::npos) << r.err;

  // Values are given both as a separate word and behind "=", and for -j also attached to the
  // letter. The message must quote the value as typed, so 12T appears whole. 9999999999G is about
  // 1.07e19 bytes, more than a signed 64-bit number can hold, and has to be refused rather than
  // wrap. An option standing last has no value to take.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } refused[] = {
      {{"--frobnicate", "QUIET", "LIST", "x.pak"}, "ERROR: unknown option --frobnicate\n"},
      {{"-x", "QUIET", "LIST", "x.pak"}, "ERROR: unknown option -x\n"},
      {{"--stats=yes", "QUIET", "LIST", "x.pak"}, "ERROR: option --stats takes no value\n"},
      {{"--max-sheet-mib", "0", "QUIET", "LIST", "x.pak"}, "ERROR: invalid value '0' for option --max-sheet-mib\n"},
      {{"--max-sheet-mib=-5", "QUIET", "LIST", "x.pak"}, "ERROR: invalid value '-5' for option --max-sheet-mib\n"},
      {{"--max-sheet-mib=2000000", "QUIET", "LIST", "x.pak"},
       "ERROR: invalid value '2000000' for option --max-sheet-mib\n"},
      {{"--max-sheet-mib"}, "ERROR: option --max-sheet-mib needs a value\n"},
      {{"-j", "0", "QUIET", "PAK", "o.pak", "g.dat"}, "ERROR: invalid value '0' for option -j\n"},
      {{"-jx", "QUIET", "PAK", "o.pak", "g.dat"}, "ERROR: invalid value 'x' for option -j\n"},
      {{"--jobs=-2", "QUIET", "PAK", "o.pak", "g.dat"}, "ERROR: invalid value '-2' for option --jobs\n"},
      {{"--jobs", "1025", "QUIET", "PAK", "o.pak", "g.dat"}, "ERROR: invalid value '1025' for option --jobs\n"},
      {{"--jobs=", "QUIET", "PAK", "o.pak", "g.dat"}, "ERROR: invalid value '' for option --jobs\n"},
      {{"-j"}, "ERROR: option -j needs a value\n"},
      {{"--cache-dir", "", "QUIET", "LIST", "x.pak"}, "ERROR: invalid value '' for option --cache-dir\n"},
      {{"--no-cache=1", "QUIET", "LIST", "x.pak"}, "ERROR: option --no-cache takes no value\n"},
      {{"--cache-size"}, "ERROR: option --cache-size needs a value\n"},
      {{"--cache-size=0", "QUIET", "LIST", "x.pak"}, "ERROR: invalid value '0' for option --cache-size\n"},
      {{"--cache-size", "12T", "QUIET", "LIST", "x.pak"}, "ERROR: invalid value '12T' for option --cache-size\n"},
      {{"--cache-size=1.5G", "QUIET", "LIST", "x.pak"}, "ERROR: invalid value '1.5G' for option --cache-size\n"},
      {{"--cache-size=9999999999G", "QUIET", "LIST", "x.pak"},
       "ERROR: invalid value '9999999999G' for option --cache-size\n"},
      {{"--depfile"}, "ERROR: option --depfile needs a value\n"},
      {{"--depfile=", "QUIET", "PAK", "o.pak", "g.dat"}, "ERROR: invalid value '' for option --depfile\n"},
  };
  for (const auto& c : refused) {
    r = run_paksmith(c.args, dir.path());
    EXPECT_EQ(r.status, 3) << c.args[0];
    EXPECT_EQ(r.out, USAGE) << c.args[0];
    // The error line must follow the banner and be the only one, so a single bad option may not
    // cause further messages.
    EXPECT_EQ(r.err, std::string(BANNER) + c.error) << c.args[0];
  }
}

TEST(Driver, JobCountFromTheOptionOrTheEnvironment) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  const std::string compiled = "writing file o.pak\n   reading file g.dat\n      packing good.Coal\n";
  // An empty environment string means that the variable is not touched, whereas "PAKSMITH_JOBS="
  // sets it to an empty value, which must be accepted too. 1024 is the largest count taken; the
  // test above has 1025 refused.
  const struct {
    std::vector<std::string> options;
    const char* environment;
  } accepted[] = {
      {{"-j", "3"}, ""}, {{"-j3"}, ""}, {{"--jobs=1"}, ""}, {{"--jobs", "1024"}, ""},
      {{}, "PAKSMITH_JOBS=2"}, {{}, "PAKSMITH_JOBS="},
      // The option wins over the environment, even over a value it would refuse.
      {{"-j", "2"}, "PAKSMITH_JOBS=many"},
  };
  for (const auto& c : accepted) {
    std::vector<std::string> args = c.options;
    // The options have to come before QUIET and the command, so the fixed words are appended
    // behind them.
    args.insert(args.end(), {"QUIET", "PAK", "o.pak", "g.dat"});
    // The prefix is shell text run ahead of the program. Testing the first character tells an
    // empty string from an assignment.
    std::string prefix = *c.environment ? std::string("export ") + c.environment + ";" : "";
    run_result_t r = run_paksmith(args, dir.path(), prefix);
    EXPECT_EQ(r.status, 0) << c.environment << r.err;
    EXPECT_EQ(r.out, compiled) << c.environment;
  }
  // "4x" and " 4" make sure that the whole value must be a number, with neither trailing text nor
  // a leading space passed over.
  for (const char* value : {"0", "two", "4x", " 4"}) {
    // The single quotes keep the space of " 4" in the value; without them the shell would assign
    // an empty string and take 4 as another name to export.
    run_result_t r = run_paksmith({"QUIET", "PAK", "o.pak", "g.dat"}, dir.path(),
                                  std::string("export PAKSMITH_JOBS='") + value + "';");
    EXPECT_EQ(r.status, 3) << value;
    EXPECT_EQ(r.out, USAGE) << value;
    EXPECT_EQ(r.err, std::string(BANNER) + "ERROR: invalid value '" + value + "' for PAKSMITH_JOBS\n") << value;
  }
}

TEST(Driver, StandardOutputThatCannotBeWrittenFailsTheRun) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "g.pak", "g.dat"}, dir.path()).status, 0);
  write_file(dir / "bad.pak", "not a pak file\n");
  const struct {
    const char* arguments;
    const char* status;
  } cases[] = {
      {"QUIET LIST g.pak", "3\n"},
      {"QUIET CHECK g.dat", "3\n"},
      {"QUIET PAK h.pak g.dat", "3\n"},
      // A run failing anyway keeps its own status.
      {"QUIET LIST g.pak bad.pak", "1\n"},
  };
  for (const auto& c : cases) {
    // Writes to /dev/full fail as on a full disk. The redirection covers paksmith only, so echo
    // still reaches the captured output and r.out holds nothing but the exit status.
    run_result_t r =
        run_command(program_command() + " " + c.arguments + " >/dev/full 2>err.txt; echo $?", dir.path());
    EXPECT_EQ(r.out, c.status) << c.arguments;
    std::string err = read_text(dir / "err.txt");
    EXPECT_NE(err.find("ERROR: cannot write standard output\n"), std::string::npos) << c.arguments << err;
  }
  // The counterpart: with a sink that accepts the data the same command returns 0, so the 3 above
  // comes from the failed write.
  run_result_t fine = run_command(program_command() + " QUIET LIST g.pak >/dev/null; echo $?", dir.path());
  EXPECT_EQ(fine.out, "0\n");
  EXPECT_EQ(fine.err.find("standard output"), std::string::npos);
}

// Runs paksmith in `cwd` with its standard output a pipe whose reader has
// closed it already, as `| head -1` does once it has its line; the exit
// status and standard error come back.
run_result_t run_unread(const std::string& cwd, const std::vector<std::string>& args) {
  // A folder of its own keeps err.txt out of `cwd`, whose listing the caller compares before and
  // after the run.
  temp_dir_t err_dir;
  int pipe_ends[2];
  // Close-on-exec keeps the child from inheriting these descriptors by accident. The status -1
  // matches no expected status, so a missing pipe shows up as a failure.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return {-1, "", "no pipe"};
  // Closed before the program starts, so its very first write finds no reader and the result does
  // not depend on timing.
  close(pipe_ends[0]);
  int err_fd = open((err_dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  pid_t pid = start_paksmith(cwd, args, pipe_ends[1], err_fd);
  close(pipe_ends[1]);
  close(err_fd);
  // The status is collected before err.txt is read, so that the text is complete.
  int status = exit_status(pid);
  return {status, "", read_text(err_dir / "err.txt")};
}

TEST(Driver, StandardOutputClosedByItsReaderEndsTheRunQuietly) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "g.pak", "g.dat"}, dir.path()).status, 0);
  write_file(dir / "bad.pak", "not a pak file\n");
  // Enough objects that their progress lines fill the output's buffer long
  // before the last one.
  std::string many;
  for (int i = 0; i < 2000; i++) many += "obj=good\nname=Good" + std::to_string(i) + "\n---\n";
  write_file(dir / "many.dat", many);
  // Taken once all inputs are written. Each run must leave exactly this list, so the broken-off
  // compile may not leave a many.pak behind.
  const std::vector<std::string> files = list_dir(dir.path());
  // 141 is 128 + 13, the way a shell reports a program ended by SIGPIPE. The last row repeats the
  // banner as a literal because an array such as BANNER cannot be joined to string literals at
  // compile time.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"QUIET", "LIST", "g.pak"}, 141, BANNER},
      {{"QUIET", "DUMP", "g.pak"}, 141, BANNER},
      {{"CAPABILITIES"}, 141, BANNER},
      {{"QUIET", "CHECK", "g.dat"}, 141, BANNER},
      // The compile stops at the next object; its output is discarded.
      {{"QUIET", "PAK", "many.pak", "many.dat"}, 141, BANNER},
      // A run failing anyway keeps its own status.
      {{"QUIET", "LIST", "g.pak", "bad.pak"}, 1,
       "Paksmith version 55 for Ferrovane 112.0 and higher\n"
       "ERROR: reached end of file while skipping header\n"
       "ERROR: cannot read pak file bad.pak: the header has no end marker (0x1A)\n"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    // Adds the arguments of the case to every failure reported below, including those that print
    // only a status.
    SCOPED_TRACE(trace);
    // Under wine each printf of the Windows exe reaches the pipe at once, so
    // the reader's leaving is met before the damaged pak is read.
    if (testing_windows_exe() && c.status != 141) continue;
    run_result_t r = run_unread(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(list_dir(dir.path()), files);
  }
}

} // namespace
