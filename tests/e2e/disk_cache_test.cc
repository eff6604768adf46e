// The cache of encoded sheets kept between runs: whatever its state (empty,
// filled, damaged, shared, unusable), a compile prints and writes exactly
// what it does without it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iterator>
#include <vector>

#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// Absolute path of a file in the source tree, needed because the commands below run in other
// working directories.
std::string source(const std::string& relative) { return std::string(PAKSMITH_SOURCE_DIR) + "/" + relative; }

// What one compile printed and wrote; `pak` stays empty when no output file was written.
struct run_t {
  run_result_t result;
  std::vector<uint8_t> pak;
};

// Runs `options` + QUIET `command` out.pak `inputs` in `cwd`, writing the pak
// into `out_dir`, and returns what it printed and wrote.
run_t compile(const std::vector<std::string>& options, const std::string& command,
              const std::vector<std::string>& inputs, const std::string& cwd, const std::string& out_dir) {
  std::vector<std::string> args = options;
  std::string out = out_dir + "/out.pak";
  // Removes the pak of an earlier call with the same folder; otherwise a run that writes nothing
  // would seem to have produced that older pak. Using one output path for the runs being compared
  // also keeps the path from making their printed text differ.
  unlink(out.c_str());
  args.insert(args.end(), {"QUIET", command, out});
  args.insert(args.end(), inputs.begin(), inputs.end());
  run_t r{run_paksmith(args, cwd), {}};
  if (file_exists(out)) r.pak = read_file(out);
  return r;
}

// Compares everything a user can observe: status, both output streams and the pak. The paks are
// compared inside EXPECT_TRUE so that a failure prints a short message and not two long byte
// dumps.
void expect_same_run(const run_t& a, const run_t& b, const std::string& what) {
  EXPECT_EQ(a.result.status, b.result.status) << what;
  EXPECT_EQ(a.result.out, b.result.out) << what;
  EXPECT_EQ(a.result.err, b.result.err) << what;
  EXPECT_TRUE(a.pak == b.pak) << what << ": the paks differ";
}

// Full paths of the files under sheets/. The index file `identities` lies beside that folder and
// is not counted, so the tests can equate the number of entries with the number of distinct sheets
// stored.
std::vector<std::string> entries(const std::string& cache) {
  std::vector<std::string> names;
  for (const std::string& n : list_dir(cache + "/sheets")) names.push_back(cache + "/sheets/" + n);
  return names;
}

// Flips one byte in the middle of every entry of the cache.
void damage_entries(const std::string& cache) {
  for (const std::string& path : entries(cache)) {
    std::vector<uint8_t> bytes = read_file(path);
    // The exclusive-or changes exactly one bit and leaves the length as it was, so the damage can
    // be noticed from the contents alone and not from the file's size. An entry must not be empty
    // here, since index 0 would then be out of range.
    bytes[bytes.size() / 2] ^= 0x20;
    write_file(path, std::string(bytes.begin(), bytes.end()));
  }
}

// An RGB sheet whose tEXt chunk has a wrong checksum: the decoder warns
// (naming the file) and reads it. Its size depends on the width and height only.
void write_warning_sheet(const std::string& path, uint32_t width, uint32_t height, uint32_t rgb) {
  write_stored_png(path, width, height, rgb, true);
}

// One pack to compile: `inputs` are relative to `cwd`, and `command` carries the tile size, for
// example PAK128 for the pack drawn with 128-pixel tiles.
struct pack_t {
  std::string name;
  std::string cwd;
  std::string command;
  std::vector<std::string> inputs;
};

// The example pack, the benchmark's mini pack at both tile sizes, and a pack
// whose sheets print messages: an RGBA sheet (the alpha warning) and one
// sheet under two names, which the cache stores once and whose warning names
// the file it is read from.
std::vector<pack_t> packs(const temp_dir_t& dir) {
  std::vector<pack_t> list = {{"examples", PAKSMITH_SOURCE_DIR, "PAK", {"examples/"}}};
  for (int tile : {64, 128}) {
    std::string pack = dir / ("mini" + std::to_string(tile));
    std::string generate = "python3 " + source("bench/gen_pack.py") + " " + pack +
                           " --profile mini --jobs 4 --tile " + std::to_string(tile) + " >/dev/null";
    // The generator must succeed, or the later comparisons would run on a missing or partial pack.
    EXPECT_EQ(system(generate.c_str()), 0) << generate;
    list.push_back({"mini pack " + std::to_string(tile), pack, tile == 64 ? "PAK" : "PAK128", {"./"}});
  }
  std::string messages = dir / "messages";
  mkdir(messages.c_str(), 0777);
  write_png_rgb(messages + "/plain.png", 64, 64, transparent_sheet(64, 64));
  std::vector<uint32_t> rgba(64 * 128, 0xE7FFFFFF);
  // In a sheet 64 pixels wide, index i * 65 is row i, column i: i = 2 gives 130 = 2 * 64 + 2. The
  // last one, 63 * 65 = 4095, is the final pixel of the upper tile, so alpha.0 gets the diagonal
  // while alpha.1 keeps the plain fill.
  for (uint32_t i = 0; i < 64; i++) rgba[i * 65] = 0x10203080;
  write_png_rgba(messages + "/alpha.png", 64, 128, rgba);
  write_warning_sheet(messages + "/warn.png", 64, 64, 0x336699);
  // A byte-for-byte copy, so both names lead to the same cached contents.
  write_file(messages + "/again.png", read_text(messages + "/warn.png"));
  // The first menu reads the sheet as warn.png and the second reads the same bytes as again.png,
  // while alpha.png is used by both menus.
  write_file(messages + "/x.dat",
             "obj=menu\nname=one\nimage[0]=alpha.0\nimage[1]=warn.0\nimage[2]=plain.0\n---\n"
             "obj=menu\nname=two\nimage[0]=again.0\nimage[1]=alpha.1\n");
  list.push_back({"sheets with messages", messages, "PAK", {"x.dat"}});
  return list;
}

TEST(DiskCache, ColdWarmDamagedAndNoCacheRunsAreTheSame) {
  temp_dir_t dir;
  for (const pack_t& pack : packs(dir)) {
    SCOPED_TRACE(pack.name);
    std::string cache_dir = dir / "cache";
    // Each pack starts without a cache folder, so that its first cached run is truly cold and no
    // entry comes from the pack before it.
    std::filesystem::remove_all(cache_dir);
    // The reference for the runs below: one thread and no cache.
    run_t plain = compile({"--no-cache", "-j", "1"}, pack.command, pack.inputs, pack.cwd, dir.path());
    ASSERT_EQ(plain.result.status, 0) << plain.result.out << plain.result.err;
    ASSERT_FALSE(plain.pak.empty());
    EXPECT_FALSE(file_exists(cache_dir));
    // Workers read and fill the cache as the writing thread does.
    const struct {
      const char* what;
      const char* jobs;
      bool damage_first;
    } runs[] = {{"cold", "8", false}, {"warm", "1", false}, {"warm", "8", false},
                {"damaged", "8", true}, {"damaged", "1", true}};
    // The order of the runs matters. The cold run fills the cache, the two warm ones read it with
    // one and with eight jobs, and each damaged run first spoils what the run before it left. The
    // second damaged run therefore also depends on the first having written usable entries again.
    for (const auto& r : runs) {
      if (r.damage_first) damage_entries(cache_dir);
      run_t cached = compile({"--cache-dir", cache_dir, "-j", r.jobs}, pack.command, pack.inputs, pack.cwd,
                             dir.path());
      expect_same_run(cached, plain, std::string(r.what) + " -j " + r.jobs);
      // Without this check, a cache that silently stored nothing would pass the comparisons,
      // because each run would then simply be an uncached one.
      ASSERT_FALSE(entries(cache_dir).empty());
    }
    // The damaged entries were replaced: now every sheet comes from the cache.
    run_t stats = compile({"--stats", "--cache-dir", cache_dir}, pack.command, pack.inputs, pack.cwd, dir.path());
    EXPECT_NE(stats.result.err.find("sheet cache: 0 decodes of "), std::string::npos) << stats.result.err;
    EXPECT_NE(stats.result.err.find(" 0 misses, 0 written, 0 damaged, in " + cache_dir + "\n"), std::string::npos)
        << stats.result.err;
    // Only the pak is compared for this run, since --stats adds lines of its own to standard
    // error.
    EXPECT_TRUE(stats.pak == plain.pak);
  }
}

// Two sheets with equal bytes share one entry, so the second compile is served from what the first
// stored. The warning it prints must nevertheless name second.png, not the file that was decoded
// when the entry was made.
TEST(DiskCache, MessagesOfASheetAreReplayedUnderTheNameItIsReadFrom) {
  temp_dir_t dir;
  write_warning_sheet(dir / "first.png", 64, 64, 0x445566);
  write_file(dir / "second.png", read_text(dir / "first.png"));
  write_file(dir / "a.dat", "obj=menu\nname=a\nimage[0]=first.0\n");
  write_file(dir / "b.dat", "obj=menu\nname=b\nimage[0]=second.0\n");
  std::string cache_dir = dir / "cache";
  run_t a = compile({"--cache-dir", cache_dir}, "PAK", {"a.dat"}, dir.path(), dir.path());
  run_t b = compile({"--cache-dir", cache_dir}, "PAK", {"b.dat"}, dir.path(), dir.path());
  EXPECT_NE(a.result.err.find("libpng warning: first.png: tEXt: CRC error\n"), std::string::npos) << a.result.err;
  EXPECT_NE(b.result.err.find("libpng warning: second.png: tEXt: CRC error\n"), std::string::npos) << b.result.err;
  // One entry after two compiles shows that entries are found by the sheet's contents and not by
  // its file name; two would mean the second run never met the first one's entry.
  EXPECT_EQ(entries(cache_dir).size(), 1u);
}

// A cache that recognised sheets by name, size, inode and modification time alone would hand out
// the old pixels here.
TEST(DiskCache, ChangedSheetWithTheSameNameSizeAndTimeIsNotServed) {
  temp_dir_t dir;
  std::string sheet = dir / "s.png";
  write_file(dir / "x.dat", "obj=menu\nname=x\nimage[0]=s.0\n");
  std::string cache_dir = dir / "cache";
  // This kind of sheet has a file size that depends on its dimensions and not on its colour, so
  // the rewrite below can change the pixels while the size stays the same.
  write_warning_sheet(sheet, 64, 64, 0x112233);
  struct stat before;
  ASSERT_EQ(stat(sheet.c_str(), &before), 0);
  run_t first = compile({"--cache-dir", cache_dir}, "PAK", {"x.dat"}, dir.path(), dir.path());
  ASSERT_EQ(first.result.status, 0);

  // Rewritten in place: same inode, same size, same time stamp, other pixels.
  write_warning_sheet(sheet, 64, 64, 0x998877);
  // Access and modification time are put back to the values before the rewrite. The inode's change
  // time cannot be set this way and still moves forward.
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, sheet.c_str(), times, 0), 0);
  struct stat after;
  ASSERT_EQ(stat(sheet.c_str(), &after), 0);
  // These two assertions check the setup: if the size or the inode differed, the test would pass
  // without having tried the hard case.
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(after.st_ino, before.st_ino);

  run_t second = compile({"--cache-dir", cache_dir}, "PAK", {"x.dat"}, dir.path(), dir.path());
  run_t plain = compile({"--no-cache"}, "PAK", {"x.dat"}, dir.path(), dir.path());
  expect_same_run(second, plain, "changed sheet");
  // Equality with the uncached run would prove little if both colours gave the same pak, so the
  // result must also differ from the first one.
  EXPECT_FALSE(second.pak == first.pak);
}

// Whatever happened to a sheet file or to the cache's index of sheet files
// between two compiles, the second writes the pak of --no-cache.
TEST(DiskCache, SheetFilesAndTheIndexChangedBetweenRunsGiveThePakOfNoCache) {
  // `change` gets the test's folder and the cache folder and is called between the first and the
  // second compile.
  struct case_t {
    const char* what;
    std::function<void(const temp_dir_t&, const std::string&)> change;
  };
  // Gives a file the access and modification time of an earlier stat. An ASSERT that fails in a
  // lambda ends the lambda only; the loop below still goes on to compile and compare.
  auto set_times_of = [](const std::string& path, const struct stat& like) {
    struct timespec times[2] = {like.st_atim, like.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  const case_t cases[] = {
      {"touched, same pixels", [](const temp_dir_t& dir, const std::string&) {
         // A null times argument sets both stamps to the current time, so the file looks modified
         // although its contents are the same.
         ASSERT_EQ(utimensat(AT_FDCWD, (dir / "s.png").c_str(), nullptr, 0), 0);
       }},
      {"replaced by a rename, same size and time", [&](const temp_dir_t& dir, const std::string&) {
         struct stat before;
         ASSERT_EQ(stat((dir / "s.png").c_str(), &before), 0);
         // The new sheet is written beside the old one and renamed over it, so the path then leads
         // to another inode with the old size and times. The case after this one keeps the inode
         // instead.
         write_warning_sheet(dir / "new.png", 64, 64, 0x998877);
         set_times_of(dir / "new.png", before);
         ASSERT_EQ(rename((dir / "new.png").c_str(), (dir / "s.png").c_str()), 0);
       }},
      {"other pixels, same inode, size and time", [&](const temp_dir_t& dir, const std::string&) {
         struct stat before;
         ASSERT_EQ(stat((dir / "s.png").c_str(), &before), 0);
         write_warning_sheet(dir / "s.png", 64, 64, 0x665544);
         set_times_of(dir / "s.png", before);
       }},
      {"index damaged", [](const temp_dir_t&, const std::string& cache) {
         std::vector<uint8_t> bytes = read_file(cache + "/identities");
         ASSERT_FALSE(bytes.empty());
         // A single changed bit in the middle leaves the index at its full length, unlike the next
         // case, where just seven bytes remain.
         bytes[bytes.size() / 2] ^= 0x40;
         write_file(cache + "/identities", std::string(bytes.begin(), bytes.end()));
       }},
      {"index cut short", [](const temp_dir_t&, const std::string& cache) {
         write_file(cache + "/identities", "PKSMIDS");
       }},
      {"index a folder", [](const temp_dir_t&, const std::string& cache) {
         // The regular file has to go first, because mkdir fails when the name is taken. The index
         // can then be neither read nor written as a file, and the compile must still give the
         // same output.
         unlink((cache + "/identities").c_str());
         ASSERT_EQ(mkdir((cache + "/identities").c_str(), 0700), 0);
       }},
      {"index a FIFO", [](const temp_dir_t&, const std::string& cache) {
         // Opening a FIFO for reading blocks until a writer opens it, unless the open is
         // non-blocking. A compile that opened the index like an ordinary file would hang here
         // instead of failing.
         unlink((cache + "/identities").c_str());
         ASSERT_EQ(mkfifo((cache + "/identities").c_str(), 0600), 0);
       }},
      // Neither read nor written through: the file outside keeps its bytes.
      {"index a link to a file outside", [](const temp_dir_t& dir, const std::string& cache) {
         unlink((cache + "/identities").c_str());
         // The link points out of the cache folder. Following it on reading would take foreign
         // bytes for an index, and following it on writing would overwrite a file that does not
         // belong to the cache.
         ASSERT_EQ(symlink((dir / "outside").c_str(), (cache + "/identities").c_str()), 0);
         write_file(dir / "outside", "left alone");
       }},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* jobs : {"1", "8"}) {
      // A new folder for each job count, so that the change made for -j 1 is not already in place
      // when -j 8 runs.
      temp_dir_t dir;
      write_warning_sheet(dir / "s.png", 64, 64, 0x112233);
      // No case alters this sheet, so the second compile has an unchanged sheet to handle next to
      // the one that may have changed.
      write_png_rgb(dir / "t.png", 64, 128, transparent_sheet(64, 128));
      write_file(dir / "x.dat", "obj=menu\nname=x\nimage[0]=s.0\nimage[1]=t.1\n");
      std::string cache_dir = dir / "cache";
      run_t first = compile({"--cache-dir", cache_dir, "-j", jobs}, "PAK", {"x.dat"}, dir.path(), dir.path());
      ASSERT_EQ(first.result.status, 0) << first.result.err;
      // The index must exist by now, or the cases that damage or replace it would test nothing.
      ASSERT_TRUE(file_exists(cache_dir + "/identities"));
      c.change(dir, cache_dir);
      run_t second = compile({"--cache-dir", cache_dir, "-j", jobs}, "PAK", {"x.dat"}, dir.path(), dir.path());
      run_t plain = compile({"--no-cache"}, "PAK", {"x.dat"}, dir.path(), dir.path());
      expect_same_run(second, plain, std::string(c.what) + ", -j " + jobs);
      // The index written by the second run serves the third.
      run_t third = compile({"--cache-dir", cache_dir, "-j", jobs}, "PAK", {"x.dat"}, dir.path(), dir.path());
      expect_same_run(third, plain, std::string(c.what) + ", third run, -j " + jobs);
      // The file exists in the link case only, and by now two further compiles have had the chance
      // to write through the link.
      if (file_exists(dir / "outside")) {
        EXPECT_EQ(read_text(dir / "outside"), "left alone");
      }
    }
  }
}

// Once the sheets are old enough for the cache's index to trust what it
// recorded of them, a compile does not read them; a sheet rewritten with its
// old size and time stamp, in place or by a rename, is read all the same.
TEST(DiskCache, SheetsChangedAfterTheIndexTrustsThemAreReadAgain) {
  temp_dir_t dir;
  write_warning_sheet(dir / "s.png", 64, 64, 0x112233);
  write_warning_sheet(dir / "t.png", 64, 64, 0x223344);
  write_file(dir / "x.dat", "obj=menu\nname=x\nimage[0]=s.0\nimage[1]=t.0\n");
  std::string cache_dir = dir / "cache";
  // The index trusts times at least two seconds older than the read.
  struct stat written;
  // t.png was written last, so its change time bounds both sheets. The loop compares whole
  // seconds, which is why it adds 3 and not 2: a file changed at 10.9 has second 10, and waiting
  // for 13 leaves at least 2.1 seconds, while waiting for 12 could leave 1.1.
  ASSERT_EQ(stat((dir / "t.png").c_str(), &written), 0);
  while (time(nullptr) < written.st_ctim.tv_sec + 3) usleep(100000);
  // This run reads the sheets when they are old enough, so the index records them as files it may
  // later trust without reading.
  run_t first = compile({"--cache-dir", cache_dir}, "PAK", {"x.dat"}, dir.path(), dir.path());
  ASSERT_EQ(first.result.status, 0) << first.result.err;

  auto keep_times = [](const std::string& path, const struct stat& like) {
    struct timespec times[2] = {like.st_atim, like.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  struct stat s_before, t_before;
  ASSERT_EQ(stat((dir / "s.png").c_str(), &s_before), 0);
  ASSERT_EQ(stat((dir / "t.png").c_str(), &t_before), 0);
  // The two sheets take the two ways a file can change behind its name: s.png is rewritten in its
  // own inode, t.png is replaced by another file through a rename. Both then get back the
  // modification times they had.
  write_warning_sheet(dir / "s.png", 64, 64, 0x998877);
  keep_times(dir / "s.png", s_before);
  write_warning_sheet(dir / "new.png", 64, 64, 0x887766);
  keep_times(dir / "new.png", t_before);
  ASSERT_EQ(rename((dir / "new.png").c_str(), (dir / "t.png").c_str()), 0);
  struct stat s_after, t_after;
  ASSERT_EQ(stat((dir / "s.png").c_str(), &s_after), 0);
  ASSERT_EQ(stat((dir / "t.png").c_str(), &t_after), 0);
  // The sizes must match, or a plain size check would be enough to notice the change.
  ASSERT_EQ(s_after.st_size, s_before.st_size);
  ASSERT_EQ(t_after.st_size, t_before.st_size);

  // The changed sheets are first met by the -j 1 run; the -j 8 run then works with the cache and
  // index that run has left.
  for (const char* jobs : {"1", "8"}) {
    run_t second = compile({"--cache-dir", cache_dir, "-j", jobs}, "PAK", {"x.dat"}, dir.path(), dir.path());
    run_t plain = compile({"--no-cache"}, "PAK", {"x.dat"}, dir.path(), dir.path());
    expect_same_run(second, plain, std::string("-j ") + jobs);
    // Rules out that the old and new colours happen to give equal paks, which would hide stale
    // sheets.
    EXPECT_FALSE(second.pak == first.pak);
  }
}

TEST(DiskCache, SheetThatFailsToDecodeIsNeverKept) {
  struct case_t {
    const char* what;
    uint32_t width;  // of the sheet written
    size_t cut;      // bytes cut off its end
  };
  // A width of 100 leaves 36 pixels after one 64-pixel tile. In the other case the 30 bytes cut
  // off are more than the 12-byte IEND chunk that closes a PNG, so the cut reaches into the chunk
  // before it.
  const case_t cases[] = {{"size not a multiple of the tile size", 100, 0}, {"cut off", 64, 30}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir_t dir;
    write_png_rgb(dir / "s.png", c.width, 64, transparent_sheet(c.width, 64));
    std::string png = read_text(dir / "s.png");
    write_file(dir / "s.png", png.substr(0, png.size() - c.cut));
    write_file(dir / "x.dat", "obj=menu\nname=x\nimage[0]=s.0\n");
    std::string cache_dir = dir / "cache";
    run_t plain = compile({"--no-cache"}, "PAK", {"x.dat"}, dir.path(), dir.path());
    // The uncached run has to fail; otherwise the comparisons below would not be about a failing
    // sheet.
    EXPECT_EQ(plain.result.status, 1);
    // The second run is the one that would go wrong if the first had stored a partial result: it
    // would find the entry and succeed, or print something other than the decoder's error.
    for (const char* run : {"first", "second"}) {
      run_t cached = compile({"--cache-dir", cache_dir}, "PAK", {"x.dat"}, dir.path(), dir.path());
      expect_same_run(cached, plain, run);
    }
    EXPECT_TRUE(entries(cache_dir).empty());
  }
}

// Both processes start with the same missing cache folder and the same sheets, so they may create
// the folder and write equal entries at the same moment. Neither may fail or read a half-written
// entry of the other.
TEST(DiskCache, TwoProcessesFillingOneCacheAtOnceBothWriteCorrectPaks) {
  temp_dir_t dir;
  std::string pack = dir / "pack";
  std::string generate = "python3 " + source("bench/gen_pack.py") + " " + pack + " --profile mini --jobs 4 >/dev/null";
  ASSERT_EQ(system(generate.c_str()), 0);
  run_t plain = compile({"--no-cache"}, "PAK", {"./"}, pack, dir.path());
  ASSERT_EQ(plain.result.status, 0);
  std::string bin = program_command(), cache_dir = shell_word(dir / "cache");
  std::string one = bin + " --cache-dir " + cache_dir + " QUIET PAK " + shell_word(dir / "a.pak") + " ./";
  std::string two = bin + " --cache-dir " + cache_dir + " QUIET PAK " + shell_word(dir / "b.pak") + " ./";
  // Both compiles run in the background, and each is waited for by its process id, because `wait`
  // with an id returns that process's status. The statuses are echoed, since the shell's own
  // status would be that of its last command and could hide a failure.
  run_result_t both = run_command(one + " >/dev/null 2>&1 & a=$!; " + two + " >/dev/null 2>&1 & b=$!; "
                                  "wait $a; sa=$?; wait $b; sb=$?; echo $sa $sb",
                                  pack);
  EXPECT_EQ(both.out, "0 0\n") << both.err;
  EXPECT_TRUE(read_file(dir / "a.pak") == plain.pak);
  EXPECT_TRUE(read_file(dir / "b.pak") == plain.pak);
  for (const std::string& e : entries(dir / "cache")) {
    // Another ending would belong to something other than a finished entry, such as a temporary
    // file that a writer did not rename or remove.
    EXPECT_EQ(e.substr(e.size() - 6), ".sheet") << "left behind: " << e;
  }
}

TEST(DiskCache, UnusableFolderWarnsOnceAndTheCompileGoesOn) {
  temp_dir_t dir;
  write_png_rgb(dir / "s.png", 64, 128, transparent_sheet(64, 128));
  write_png_rgb(dir / "t.png", 64, 64, transparent_sheet(64, 64));
  // Three images on two sheets give the compile several occasions to try the cache, yet the
  // warning may appear just once.
  write_file(dir / "x.dat", "obj=menu\nname=x\nimage[0]=s.0\nimage[1]=t.0\nimage[2]=s.1\n");
  // An ordinary file stands where a parent folder is needed, so creating file/cache fails with
  // "Not a directory", whatever the user's permissions.
  write_file(dir / "file", "in the way");
  run_t plain = compile({"--no-cache"}, "PAK", {"x.dat"}, dir.path(), dir.path());
  run_t blocked = compile({"--cache-dir", dir / "file/cache"}, "PAK", {"x.dat"}, dir.path(), dir.path());
  EXPECT_EQ(blocked.result.status, 0);
  EXPECT_EQ(blocked.result.out, plain.result.out);
  // An exact comparison: the warning comes once, after the messages of the uncached run, and
  // nothing else is added.
  EXPECT_EQ(blocked.result.err, plain.result.err + "WARNING: cannot use the cache folder " + (dir / "file/cache") +
                                    " (Not a directory), compiling without it\n");
  EXPECT_TRUE(blocked.pak == plain.pak);
  // The statistics leave out the folder that was not used.
  for (const char* jobs : {"1", "8"}) {
    run_t stats = compile({"--stats", "-j", jobs, "--cache-dir", dir / "file/cache"}, "PAK", {"x.dat"}, dir.path(),
                          dir.path());
    EXPECT_EQ(stats.result.status, 0);
    EXPECT_NE(stats.result.err.find("sheet cache: "), std::string::npos) << stats.result.err;
    EXPECT_EQ(stats.result.err.find("sheet store: "), std::string::npos) << stats.result.err;
  }
}

TEST(DiskCache, FolderComesFromTheOptionTheEnvironmentOrTheHomeFolder) {
  struct case_t {
    const char* what;
    std::string shell;     // run before the program, in the test's folder
    std::string options;   // before QUIET
    // Where the cache must turn up. An empty string means that none of the candidate places may
    // hold one.
    const char* expected;  // relative to the test's folder; empty: no cache anywhere
  };
  // The Windows exe keeps its cache in %LOCALAPPDATA%, whatever XDG_CACHE_HOME
  // and HOME say; wine sets that folder to its prefix's profile folder.
  const char* const APPDATA = "%LOCALAPPDATA%";
  const case_t windows_cases[] = {
      {"PAKSMITH_CACHE_DIR", "export PAKSMITH_CACHE_DIR=$PWD/env XDG_CACHE_HOME=$PWD/xdg HOME=$PWD/home;", "", "env"},
      {"--cache-dir beats the environment", "export PAKSMITH_CACHE_DIR=$PWD/env;", "--cache-dir=opt", "opt"},
      {"LOCALAPPDATA", "unset PAKSMITH_CACHE_DIR; export XDG_CACHE_HOME=$PWD/xdg HOME=$PWD/home;", "", APPDATA},
      {"--no-cache", "export PAKSMITH_CACHE_DIR=$PWD/env;", "--no-cache --cache-dir=opt", ""},
  };
  const case_t posix_cases[] = {
      {"PAKSMITH_CACHE_DIR", "export PAKSMITH_CACHE_DIR=$PWD/env XDG_CACHE_HOME=$PWD/xdg HOME=$PWD/home;", "", "env"},
      {"--cache-dir beats the environment", "export PAKSMITH_CACHE_DIR=$PWD/env;", "--cache-dir=opt", "opt"},
      {"XDG_CACHE_HOME", "unset PAKSMITH_CACHE_DIR; export XDG_CACHE_HOME=$PWD/xdg HOME=$PWD/home;", "",
       "xdg/paksmith"},
      {"an empty PAKSMITH_CACHE_DIR counts as unset", "export PAKSMITH_CACHE_DIR= XDG_CACHE_HOME=$PWD/xdg;", "",
       "xdg/paksmith"},
      {"a relative XDG_CACHE_HOME is ignored", "unset PAKSMITH_CACHE_DIR; export XDG_CACHE_HOME=xdg HOME=$PWD/home;",
       "", "home/.cache/paksmith"},
      {"HOME", "unset PAKSMITH_CACHE_DIR XDG_CACHE_HOME; export HOME=$PWD/home;", "", "home/.cache/paksmith"},
      {"--no-cache", "export PAKSMITH_CACHE_DIR=$PWD/env XDG_CACHE_HOME=$PWD/xdg HOME=$PWD/home;",
       "--no-cache --cache-dir=opt", ""},
      {"nothing set", "unset PAKSMITH_CACHE_DIR XDG_CACHE_HOME HOME;", "", ""},
  };
  std::vector<case_t> cases(std::begin(posix_cases), std::end(posix_cases));
  if (testing_windows_exe()) cases.assign(std::begin(windows_cases), std::end(windows_cases));
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir_t dir;
    write_png_rgb(dir / "s.png", 64, 64, transparent_sheet(64, 64));
    write_file(dir / "x.dat", "obj=menu\nname=x\nimage[0]=s.0\n");
    // The shell sets the variables and then replaces itself with the program, so the settings
    // reach this one run and do not change the environment of the test process.
    run_result_t r = run_command(c.shell + " exec " + program_command() + " " + c.options +
                                     " QUIET PAK out.pak x.dat",
                                 dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> made;
    // Every place is looked at, not just the expected one, so a cache created in a second, wrong
    // folder makes the comparison fail too.
    for (const char* candidate : {"env", "opt", "xdg/paksmith", "home/.cache/paksmith"}) {
      if (file_exists(dir / (std::string(candidate) + "/sheets"))) made.push_back(candidate);
    }
    if (c.expected == APPDATA) {
      const std::string appdata = windows_local_app_data() + "/paksmith";
      EXPECT_TRUE(file_exists(appdata + "/sheets")) << appdata;
      EXPECT_EQ(made, std::vector<std::string>{});
      // This folder lies outside the temporary one, so nothing else removes it, and a cache left
      // there could make a later check pass without the program having created it.
      std::filesystem::remove_all(appdata);
      continue;
    }
    EXPECT_EQ(made, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    if (c.expected[0]) {
      // One sheet is compiled, so a fresh cache holds exactly one entry; more would mean that the
      // folder was not new.
      EXPECT_EQ(entries(dir / c.expected).size(), 1u);
    }
  }
}

TEST(DiskCache, EntriesBeyondTheSizeCapAreRemoved) {
  temp_dir_t dir;
  std::string cache_dir = dir / "cache";
  run_t plain = compile({"--no-cache"}, "PAK", {"examples/"}, PAKSMITH_SOURCE_DIR, dir.path());
  run_t roomy = compile({"--cache-dir", cache_dir}, "PAK", {"examples/"}, PAKSMITH_SOURCE_DIR, dir.path());
  // The uncapped run supplies the measures for the capped one: the total gives the cap, and the
  // largest entry gives the tolerance of the lower bound.
  uint64_t total = 0, largest = 0;
  for (const std::string& e : entries(cache_dir)) {
    uint64_t size = read_file(e).size();
    total += size;
    largest = std::max(largest, size);
  }
  // With very few entries, removing one could empty most of the cache, and the bounds below would
  // say little.
  ASSERT_GT(entries(cache_dir).size(), 3u);
  expect_same_run(roomy, plain, "roomy");
  // A cap of half the entries: whenever they pass it (during the run, on the
  // workers, or at its end) the oldest go until nine tenths of it are left.
  std::string capped_dir = dir / "capped";
  const uint64_t cap = total / 2;
  run_t capped = compile({"--cache-dir", capped_dir, "--cache-size", std::to_string(cap)}, "PAK", {"examples/"},
                         PAKSMITH_SOURCE_DIR, dir.path());
  expect_same_run(capped, plain, "capped");
  uint64_t after = 0;
  for (const std::string& e : entries(capped_dir)) after += read_file(e).size();
  EXPECT_LE(after, cap);
  // Entries are removed whole, so the last removal can go below nine tenths of the cap by up to
  // one entry. With a total of 1000 and a largest entry of 120, the cap is 500 and nine tenths are
  // 450, so what remains must be above 330 and at most 500. The lower bound catches a cache that
  // empties itself instead of trimming.
  EXPECT_GT(after + largest, cap / 10 * 9);
}

} // namespace
