/*
 * Drives replacement_file_t through its life: create names the target, the writes fill a new file,
 * and commit puts it in the target's place. An object destroyed without a commit must leave the
 * target and the folder as they were, which is why many tests end the object's scope before
 * listing the folder. Most of the tests run in a temporary folder for both kinds of temporary
 * file, or plant leftovers named after live and dead processes. The last one uses the registry of
 * temporary files directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/test_support.h"
#include "platform/replacement_file.h"
#include "platform/run_end.h"

namespace {

using kind_t = replacement_file_t::kind_t;

// ASSERT_TRUE returns from this helper only: after a failed write the calling test goes on,
// already marked as failed.
void write_all(replacement_file_t& f, const std::string& text) {
  ASSERT_TRUE(f.write_at(0, text.data(), text.size()));
}

std::string read_back(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

#ifndef _WIN32
// The mask drops the file type bits of st_mode and keeps the permission, setuid, setgid and sticky
// bits, so a plain 0600 file compares equal to 0600.
mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}
#endif

TEST(ReplacementFile, ReplacesOnlyAtTheCommitAndKeepsModeAndLinks) {
#ifdef _WIN32
  GTEST_SKIP() << "not on Windows: POSIX permission bits and links (WindowsReplacementFile has its own)";
#else
  for (kind_t kind : {kind_t::unnamed_where_possible, kind_t::named}) {
    SCOPED_TRACE(kind == kind_t::named ? "named" : "unnamed");
    temp_dir_t dir;
    write_file(dir / "real.pak", "old");
    ASSERT_EQ(chmod((dir / "real.pak").c_str(), 0600), 0);
    // The link's text is relative, so it resolves within the temporary folder and not in the
    // current one.
    ASSERT_EQ(symlink("real.pak", (dir / "link.pak").c_str()), 0);
    {
      replacement_file_t f;
      ASSERT_TRUE(f.create(dir / "link.pak", kind));
      write_all(f, "new");
      // Dropping the old file's pages and starting the new file's writing
      // ahead of the commit change neither.
      EXPECT_TRUE(f.replaces_file());
      f.forget_target_pages();
      f.start_writeback(0, 3);
      EXPECT_EQ(read_back(dir / "real.pak"), "old");
      // A named temporary file lies beside the target, hidden, with a name
      // that does not grow with the target's.
      std::vector<std::string> names = list_dir(dir.path());
      // The three names are the temporary file, link.pak and real.pak. The other kind is not
      // counted, since it is unnamed only where possible.
      if (kind == kind_t::named) {
        ASSERT_EQ(names.size(), 3u);
        // rfind with position 0 tests for a prefix. The prefix is made from real.pak, although
        // create was given link.pak: the temporary file belongs to the file behind the link.
        EXPECT_EQ(names[0].rfind(replacement_file_t::temp_prefix("real.pak"), 0), 0u) << names[0];
      }
      ASSERT_TRUE(f.commit());
    }
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"link.pak", "real.pak"}));
    // lstat looks at the link itself; stat would follow it and could not tell whether the commit
    // had replaced the link by a regular file.
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.pak").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_back(dir / "real.pak"), "new");
    EXPECT_EQ(mode_of(dir / "real.pak"), 0600u);

    {
      // No commit here: the end of the scope must discard "lost" and keep "new" from the commit
      // above.
      replacement_file_t f;
      ASSERT_TRUE(f.create(dir / "real.pak", kind));
      write_all(f, "lost");
    }
    EXPECT_EQ(read_back(dir / "real.pak"), "new");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"link.pak", "real.pak"}));
  }
#endif
}

TEST(ReplacementFile, PartsAreWrittenBackToBack) {
  // More parts than one system call takes, some empty, some long, written
  // after a first part at an offset.
  temp_dir_t dir;
  std::vector<std::string> texts;
  // Lengths run from 0 to 49. For example, i = 8 gives eight times 'i', while i = 7 is empty by
  // the first rule and i = 50 by its length, 50 % 50 = 0.
  for (int i = 0; i < 3000; i++) {
    texts.push_back(i % 7 == 0 ? "" : std::string(static_cast<size_t>(i % 50), char('a' + i % 26)));
  }
  texts.push_back(std::string(1 << 20, 'z'));
  std::vector<replacement_file_t::part_t> parts;
  std::string expected = "head";
  // The parts only point into texts, so texts must be complete by now: another push_back could
  // move the strings and leave the pointers dangling.
  for (const std::string& t : texts) {
    parts.push_back({t.data(), t.size()});
    expected += t;
  }
  replacement_file_t f;
  ASSERT_TRUE(f.create(dir / "out.pak"));
  EXPECT_FALSE(f.replaces_file());
  ASSERT_TRUE(f.write_at(0, "head", 4));
  ASSERT_TRUE(f.write_parts_at(4, parts.data(), parts.size()));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_back(dir / "out.pak"), expected);
}

TEST(ReplacementFile, BlocksReservedAheadOfTheWritesAreGivenBackAtTheCommit) {
  // A new file's blocks are reserved ahead of its writes where the system
  // can; the file committed holds its bytes and no block beyond them, as
  // does one written over an existing target (which reserves nothing). A
  // file discarded after reserving leaves nothing behind.
  std::string bytes(20 * 1048576 + 12345, '\0');
  // i * 31 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern by one every 4099
  // bytes, so data that lands a 4096-byte page away from its place does not compare equal.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 31 + i / 4099);
  for (kind_t kind : {kind_t::unnamed_where_possible, kind_t::named}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(testing::Message() << (kind == kind_t::named ? "named" : "unnamed") << " " << existing);
      temp_dir_t dir;
      if (existing) write_file(dir / "out.pak", "old");
      {
        replacement_file_t f;
        ASSERT_TRUE(f.create(dir / "out.pak", kind));
        // A placeholder for the first byte, overwritten after the loop. It makes the pieces start
        // at offset 1, so none of them is aligned to a block.
        ASSERT_TRUE(f.write_at(0, "x", 1));
        // In pieces, as the pak's output writes them, the first byte last.
        for (size_t at = 1; at < bytes.size(); at += 1048576) {
          // Each piece is split into 1000 bytes and the rest, so at least 1000 bytes must remain.
          // The last piece starts at 20971521 with 12344 bytes left, which makes its second part
          // 11344 long.
          replacement_file_t::part_t parts[2] = {{bytes.data() + at, 1000},
                                                 {bytes.data() + at + 1000, std::min<size_t>(1048576, bytes.size() - at) - 1000}};
          ASSERT_TRUE(f.write_parts_at(at, parts, 2));
        }
        ASSERT_TRUE(f.write_at(0, bytes.data(), 1));
        ASSERT_TRUE(f.commit());
      }
      EXPECT_EQ(read_back(dir / "out.pak"), bytes);
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pak"});
#ifndef _WIN32
      struct stat st;
      ASSERT_EQ(stat((dir / "out.pak").c_str(), &st), 0);
      // st_blocks counts units of 512 bytes. The 1 MiB of slack allows for rounding and the file
      // system's own blocks, but not for a larger reservation left in place.
      EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, bytes.size() + 1048576);
#endif
      {
        replacement_file_t f;
        ASSERT_TRUE(f.create(dir / "other.pak", kind));
        ASSERT_TRUE(f.write_at(0, bytes.data(), 3 * 1048576));
      }
      EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pak"});
    }
  }
}

TEST(ReplacementFile, NameLengthDoesNotLimitTheTarget) {
  temp_dir_t dir;
  // The longest name a directory entry takes.
  std::string name = std::string(251, 'n') + ".pak";
  // The folder is shared by both rounds, so the second one replaces the file committed by the
  // first. At 255 characters the name leaves no room for a temporary name made by adding to it.
  for (kind_t kind : {kind_t::unnamed_where_possible, kind_t::named}) {
    replacement_file_t f;
    ASSERT_TRUE(f.create(dir / name, kind));
    write_all(f, "x");
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{name});
  }
}

// The number of a process that has ended.
long dead_process_id() {
#ifdef _WIN32
  // This program, asked for no tests, ends at once.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The quotes keep a program path with spaces together as one argument.
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=-*";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to its command line, hence the modifiable buffer from data().
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                      &process)) {
    return -1;
  }
  // The number may be used only once the process has ended; until then it would count as a live
  // run.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(process.dwProcessId);
#else
  pid_t dead = fork();
  // _exit skips the exit handlers and the flushing of output buffers that the child has copied
  // from the test program.
  if (dead == 0) _exit(0);
  // Without waitpid the child would stay a zombie, and its number would still be in use. If fork
  // fails, the -1 is returned and the caller's check for a positive number stops the test.
  if (dead > 0) waitpid(dead, nullptr, 0);
  return dead;
#endif
}

long own_process_id() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return getpid();
#endif
}

TEST(ReplacementFile, StaleFilesOfDeadRunsForTheTargetAreRemoved) {
  temp_dir_t dir;
  const long dead = dead_process_id();
  ASSERT_GT(dead, 0);
  std::string prefix = replacement_file_t::temp_prefix("out.pak");
  // A leftover's name is the target's prefix, the number of the process that wrote it, and a
  // suffix. The three files differ in just one respect each from what may be removed: live has a
  // running process, other has another target.
  std::string stale = prefix + std::to_string(dead) + "-Ab12Cd";
  std::string live = prefix + std::to_string(own_process_id()) + "-Ef34Gh";
  std::string other = replacement_file_t::temp_prefix("other.pak") + std::to_string(dead) + "-Ij56Kl";
  for (const std::string& n : {stale, live, other}) write_file(dir / n, "left over");
  replacement_file_t f;
  ASSERT_TRUE(f.create(dir / "out.pak"));
  ASSERT_TRUE(f.commit());
  std::vector<std::string> names = list_dir(dir.path());
  EXPECT_EQ(std::count(names.begin(), names.end(), stale), 0) << "the dead run's file stayed";
  EXPECT_EQ(std::count(names.begin(), names.end(), live), 1) << "a running process's file went";
  EXPECT_EQ(std::count(names.begin(), names.end(), other), 1) << "another target's file went";
}

TEST(TempRegistry, HoldsAnyNumberOfFiles) {
  temp_dir_t dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; i++) {
    paths.push_back(dir / ("t" + std::to_string(i)));
    write_file(paths.back(), "");
    ASSERT_TRUE(register_temp_file(paths.back().c_str()));
  }
  // Taking t3 out of the registry must protect it from the removal, while the 39 others go.
  unregister_temp_file(paths[3].c_str());
  remove_temp_files();
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"t3"});
  // Leaves none of these paths registered for a later removal in the same test program.
  for (const std::string& p : paths) unregister_temp_file(p.c_str());
}

} // namespace
