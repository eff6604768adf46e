// The Windows side of the platform room, in the unit tests compiled as a
// Windows program: what POSIX has no counterpart of (a file another program
// holds open, drive letters, "\" between folders, a file system that finds
// names whatever their case).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/replacement_file.h"
#include "platform/run_end.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::wstring wide(const std::string& utf8) { return fs_path(utf8).wstring(); }

// Holds `path` open as another program would, sharing reading and writing
// but not deleting or renaming, until release() (or the end of the object).
class held_open_t {
public:
  explicit held_open_t(const std::string& path)
      : handle(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~held_open_t() { release(); }
  held_open_t(const held_open_t&) = delete;
  held_open_t& operator=(const held_open_t&) = delete;
  bool holding() const { return handle != INVALID_HANDLE_VALUE; }
  void release() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE handle;
};

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<folder_entry_t> entries;
  EXPECT_TRUE(list_folder(folder, entries)) << folder << ": " << error_text(errno);
  std::vector<std::string> names;
  for (const folder_entry_t& e : entries) names.push_back(e.name);
  return names;
}

bool write_replacement(const std::string& target, const std::string& text, replacement_file_t& f) {
  return f.create(target) && f.write_at(0, text.data(), text.size());
}

TEST(WindowsReplacementFile, WaitsForAProgramThatLetsGoOfTheTarget) {
  temp_dir_t dir;
  write_file(dir / "out.pak", "old");
  held_open_t scanner(dir / "out.pak");
  ASSERT_TRUE(scanner.holding());
  replacement_file_t f;
  ASSERT_TRUE(write_replacement(dir / "out.pak", "new", f));
  // The other program lets go while the commit is waiting for it.
  std::atomic<bool> committing{false};
  std::thread letting_go([&] {
    while (!committing) Sleep(1);
    Sleep(300);
    scanner.release();
  });
  committing = true;
  const bool committed = f.commit();
  const int error = errno;
  letting_go.join();
  EXPECT_TRUE(committed) << error_text(error);
  EXPECT_EQ(read_text(dir / "out.pak"), "new");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pak"});
}

TEST(WindowsReplacementFile, TargetHeldOpenPastTheWaitIsLeftAsItWas) {
  temp_dir_t dir;
  write_file(dir / "out.pak", "old");
  held_open_t game(dir / "out.pak");
  ASSERT_TRUE(game.holding());
  replacement_file_t f;
  ASSERT_TRUE(write_replacement(dir / "out.pak", "new", f));
  EXPECT_FALSE(f.commit());
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(error_text(EBUSY), "the file is open in another program");
  game.release();
  EXPECT_EQ(read_text(dir / "out.pak"), "old");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.pak"}) << "a temporary file stayed";
}

TEST(WindowsReplacementFile, OpenTemporaryIsRemovedAtTheRunsEnd) {
  temp_dir_t dir;
  replacement_file_t f;
  ASSERT_TRUE(write_replacement(dir / "out.pak", "unfinished", f));
  ASSERT_EQ(list_dir(dir.path()).size(), 1u);
  // What an interruption does: the registry closes the file's handle, which
  // Windows would not delete while open, and deletes it.
  remove_temp_files();
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
  f.discard();
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{});
}

TEST(WindowsReplacementFile, TargetsByDriveLetterAndEitherSeparator) {
  temp_dir_t dir;
  ASSERT_EQ(dir.path()[1], ':') << dir.path();
  std::string backslashed = dir / "sub\\a.pak";
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  ASSERT_TRUE(make_folder(dir / "sub"));
  // "C:\...\sub\a.pak", "C:/.../sub/b.pak", and "C:c.pak": a name in the
  // current folder of drive C.
  const wchar_t* const drive_relative = L"c.pak";
  struct back_at_the_end_t {
    fs::path before = fs::current_path();
    ~back_at_the_end_t() { SetCurrentDirectoryW(before.c_str()); }
  } current_folder;
  ASSERT_TRUE(SetCurrentDirectoryW(wide(dir / "sub").c_str()));
  const std::string drive = dir.path().substr(0, 2);
  for (const std::string& target : {backslashed, dir / "sub/b.pak", drive + "c.pak"}) {
    SCOPED_TRACE(target);
    replacement_file_t f;
    ASSERT_TRUE(write_replacement(target, target, f)) << error_text(errno);
    ASSERT_TRUE(f.commit()) << error_text(errno);
    EXPECT_EQ(read_text(target), target);
  }
  EXPECT_TRUE(is_regular_file(utf8_of(fs_path(dir / "sub") / drive_relative)));
  EXPECT_EQ(names_in(dir / "sub"), (std::vector<std::string>{"a.pak", "b.pak", "c.pak"}));
}

TEST(WindowsFiles, NamesFoundWhateverTheirCaseAreTheSpellingOnDiskAside) {
  temp_dir_t dir;
  write_file(dir / "Lorry.png", "sheet");
  file_status_t st;
  // The file system finds the file under any spelling...
  EXPECT_TRUE(file_status(dir / "LORRY.PNG", st));
  EXPECT_TRUE(is_regular_file(dir / "lorry.png"));
  // ...and the program can tell which one is the name on disk, to find only
  // what Linux would find.
  const struct {
    const char* name;
    bool as_on_disk;
  } cases[] = {{"Lorry.png", true}, {"lorry.png", false}, {"LORRY.PNG", false}, {"missing.png", true}};
  for (const auto& c : cases) EXPECT_EQ(name_spelled_as_on_disk(dir / c.name), c.as_on_disk) << c.name;
  // The folders of the path may be spelled otherwise: only the last part counts.
  ASSERT_TRUE(make_folder(dir / "Sheets"));
  write_file(dir / "Sheets/a.png", "sheet");
  EXPECT_TRUE(name_spelled_as_on_disk(dir / "sheets/a.png"));
  EXPECT_FALSE(name_spelled_as_on_disk(dir / "sheets/A.png"));
}

TEST(WindowsFiles, Utf8NamesAndBothSeparators) {
  temp_dir_t dir;
  const std::string name = "Stra\xC3\x9F" "enbahn-\xE6\x97\xA5\xE6\x9C\xAC.dat";  // Straßenbahn-日本.dat
  ASSERT_TRUE(make_folder(dir / "gr\xC3\xBCn"));
  {
    file_t f;
    ASSERT_TRUE(f.create_new(dir / "gr\xC3\xBCn/" + name)) << error_text(errno);
    ASSERT_TRUE(f.write_all("obj=good\n", 9));
    ASSERT_TRUE(f.close());
  }
  // The name as the system holds it, in UTF-16.
  EXPECT_TRUE(fs::exists(fs::path(dir.path()) / L"gr\u00FCn" / L"Stra\u00DFenbahn-\u65E5\u672C.dat"));
  EXPECT_EQ(names_in(dir / "gr\xC3\xBCn"), std::vector<std::string>{name});
  std::string backslashed = dir / "gr\xC3\xBCn\\" + name;
  for (const std::string& path : {dir / "gr\xC3\xBCn/" + name, backslashed}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(path, bytes, 1 << 20)) << error_text(errno);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "obj=good\n");
    file_status_t st;
    ASSERT_TRUE(file_status(path, st));
    EXPECT_EQ(st.kind, file_kind_t::regular);
    EXPECT_EQ(st.size, 9u);
  }
  // Arguments take "\" and "/" alike; the program goes on with "/".
  char arg0[] = "paksmith.exe", arg1[] = "C:\\packs\\trams\\x.dat", arg2[] = "sub/y.dat";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  EXPECT_EQ(program_arguments(3, argv), (std::vector<std::string>{"C:/packs/trams/x.dat", "sub/y.dat"}));
}

TEST(WindowsFolders, ListingIsInByteOrderOfTheUtf8Names) {
  temp_dir_t dir;
  // NTFS and wine hand names back in an order of their own (case-folded);
  // the listing is the same as on Linux.
  for (const char* name : {"b.dat", "B2.dat", "a.dat", "_x.dat", "\xC3\x84.dat", "Z.dat", "10.dat", "9.dat"}) {
    write_file(dir / name, "");
  }
  ASSERT_TRUE(make_folder(dir / "images"));
  std::vector<folder_entry_t> entries;
  ASSERT_TRUE(list_folder(dir.path(), entries));
  std::vector<std::string> names;
  for (const folder_entry_t& e : entries) {
    names.push_back(e.name);
    EXPECT_EQ(e.kind, e.name == "images" ? file_kind_t::folder : file_kind_t::regular) << e.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"10.dat", "9.dat", "B2.dat", "Z.dat", "_x.dat", "a.dat", "b.dat",
                                             "images", "\xC3\x84.dat"}));
  EXPECT_FALSE(list_folder(dir / "missing", entries));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(entries.empty());
}

// The same folder by a drive path, by the "\\?\" form that takes long paths
// as they are, and by the network name of a share: inputs found, folders
// listed and outputs replaced alike. The share is \\localhost\tmp, which the
// tests' wine prefix serves as the Linux /tmp; without it that form is skipped.
TEST(WindowsPaths, DriveLongAndNetworkFormsOfOneFolder) {
  temp_dir_t dir;
  std::vector<std::pair<std::string, std::string>> forms = {
      {"drive", dir.path()}, {"long", "//?/" + dir.path()}, {"long, backslashes", "\\\\?\\" + dir.path()}};
  std::string share_dir;
  if (fs::is_directory(L"\\\\localhost\\tmp")) {
    const std::string name = "paksmith-share-" + std::to_string(std::random_device()());
    share_dir = "//localhost/tmp/" + name;
    ASSERT_TRUE(make_folder(share_dir)) << error_text(errno);
    forms.push_back({"network", share_dir});
    forms.push_back({"long network", "//?/UNC/localhost/tmp/" + name});
  }
  for (const auto& [what, folder] : forms) {
    SCOPED_TRACE(what + ": " + folder);
    const std::string base = what == "network" || what == "long network" ? share_dir : dir.path();
    write_file(base + "/a.dat", "obj=good\n");
    // A folder named with "." and ".." in it, as the program names them.
    std::vector<std::string> names;
    for (const std::string& listed : {folder + "/.", folder + "/sub/../."}) {
      if (listed.find("/sub/") != std::string::npos) make_folder(folder + "/sub");
      names = names_in(listed);
      EXPECT_NE(std::find(names.begin(), names.end(), "a.dat"), names.end()) << listed;
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(read_whole_file(folder + "/a.dat", bytes, 100)) << error_text(errno);
    replacement_file_t f;
    ASSERT_TRUE(write_replacement(folder + "/out.pak", what, f)) << error_text(errno);
    ASSERT_TRUE(f.commit()) << error_text(errno);
    EXPECT_EQ(read_text(base + "/out.pak"), what);
  }
  if (!share_dir.empty()) {
    std::error_code ec;
    fs::remove_all(fs_path(share_dir), ec);
  } else {
    GTEST_SKIP() << "no share \\\\localhost\\tmp: the network forms were not tried";
  }
}

} // namespace
