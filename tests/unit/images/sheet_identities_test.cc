#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "images/sheet_cache.h"
#include "images/sheet_identities.h"
#include "images/sheet_store.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

// A regular file's status as the platform gives it, with times set.
file_status_t status_of(uint64_t inode, int64_t modified, int64_t changed, uint32_t nanoseconds = 5) {
  file_status_t s;
  s.kind = file_kind_t::regular;
  s.device = 7;
  s.inode = inode;
  s.size = 1000;
  s.modified_seconds = modified;
  s.modified_nanoseconds = nanoseconds;
  s.changed_seconds = changed;
  s.changed_nanoseconds = nanoseconds ? nanoseconds + 4 : 0;
  return s;
}

const uint8_t DIGEST[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(SheetIdentities, AFileIsKnownOnlyByEqualTimesClearlyOlderThanItsRead) {
  const int64_t read_at = 1'000'000;
  struct case_t {
    const char* what;
    int64_t modified, changed;
    uint32_t nanoseconds;
    bool known;
  };
  const case_t times[] = {
      {"both two seconds before the read", read_at - 2, read_at - 2, 5, true},
      {"modified a second before the read", read_at - 1, read_at - 10, 5, false},
      {"changed in the second of the read", read_at - 10, read_at, 5, false},
      {"modified after the read began", read_at + 5, read_at - 10, 5, false},
      {"whole seconds only, however old", read_at - 100, read_at - 100, 0, false},
  };
  for (const case_t& c : times) {
    sheet_identities_t index;
    index.remember(status_of(1, c.modified, c.changed, c.nanoseconds), read_at, DIGEST);
    uint8_t got[16] = {};
    EXPECT_EQ(index.known(status_of(1, c.modified, c.changed, c.nanoseconds), got), c.known) << c.what;
    if (c.known) {
      EXPECT_EQ(memcmp(got, DIGEST, 16), 0);
    }
  }
  // Any field of the status that differs from the record: not known.
  sheet_identities_t index;
  const file_status_t seen = status_of(1, read_at - 100, read_at - 100);
  index.remember(seen, read_at, DIGEST);
  const std::vector<std::pair<const char*, std::function<void(file_status_t&)>>> changes = {
      {"device", [](file_status_t& s) { s.device++; }},
      {"inode", [](file_status_t& s) { s.inode++; }},
      {"size", [](file_status_t& s) { s.size++; }},
      {"modification seconds", [](file_status_t& s) { s.modified_seconds--; }},
      {"modification nanoseconds", [](file_status_t& s) { s.modified_nanoseconds++; }},
      {"change seconds", [](file_status_t& s) { s.changed_seconds++; }},
      {"change nanoseconds", [](file_status_t& s) { s.changed_nanoseconds++; }},
      {"kind", [](file_status_t& s) { s.kind = file_kind_t::pipe; }},
  };
  uint8_t got[16];
  EXPECT_TRUE(index.known(seen, got));
  for (const auto& [what, change] : changes) {
    file_status_t other = seen;
    change(other);
    EXPECT_FALSE(index.known(other, got)) << what;
  }
  // A status without an identity is never noted.
  sheet_identities_t none;
  file_status_t anonymous = seen;
  anonymous.device = anonymous.inode = 0;
  none.remember(anonymous, read_at, DIGEST);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_FALSE(none.changed());
}

TEST(SheetIdentities, IndexComesBackWholeOrNotAtAll) {
  const std::string secret(192, 's');
  sheet_identities_t index;
  index.remember(status_of(1, 100, 100), 200, DIGEST);
  index.remember(status_of(2, 150, 160), 200, DIGEST);
  EXPECT_TRUE(index.changed());
  const std::vector<uint8_t> bytes = index.encode(secret);

  sheet_identities_t back;
  ASSERT_TRUE(back.decode(bytes.data(), bytes.size(), secret));
  EXPECT_FALSE(back.changed());
  EXPECT_EQ(back.size(), 2u);
  uint8_t got[16];
  EXPECT_TRUE(back.known(status_of(2, 150, 160), got));
  EXPECT_EQ(back.encode(secret), bytes);
  // Learning what it knows already leaves it unchanged; a new read does not.
  back.remember(status_of(1, 100, 100), 300, DIGEST);
  EXPECT_FALSE(back.changed());
  back.remember(status_of(3, 100, 100), 300, DIGEST);
  EXPECT_TRUE(back.changed());

  // Every cut and every flipped bit, and another cache's secret, leave it empty.
  for (size_t cut = 0; cut < bytes.size(); cut++) {
    sheet_identities_t damaged;
    EXPECT_FALSE(damaged.decode(bytes.data(), cut, secret)) << "cut to " << cut;
    EXPECT_EQ(damaged.size(), 0u);
  }
  for (size_t at = 0; at < bytes.size(); at++) {
    std::vector<uint8_t> flipped = bytes;
    flipped[at] ^= 0x04;
    sheet_identities_t damaged;
    EXPECT_FALSE(damaged.decode(flipped.data(), flipped.size(), secret)) << "byte " << at;
    EXPECT_EQ(damaged.size(), 0u);
  }
  sheet_identities_t other;
  EXPECT_FALSE(other.decode(bytes.data(), bytes.size(), std::string(192, 't')));
}

// A sheet of 64 x 64 pixels of one colour with a few others, stored without
// compression, so that its file's size depends on its width and height only.
void write_stored_sheet(const std::string& path, uint32_t rgb) { write_stored_png(path, 64, 64, rgb, false); }

file_status_t stat_of(const std::string& path) {
  file_status_t st;
  EXPECT_TRUE(file_status(path, st)) << path;
  return st;
}

bool same_modified(const file_status_t& a, const file_status_t& b) {
  return a.modified_seconds == b.modified_seconds && a.modified_nanoseconds == b.modified_nanoseconds;
}

bool same_changed(const file_status_t& a, const file_status_t& b) {
  return a.changed_seconds == b.changed_seconds && a.changed_nanoseconds == b.changed_nanoseconds;
}

// Sets the modification time of `path` to that of `status`, or to now.
void set_modified(const std::string& path, const file_status_t* status) {
#ifdef _WIN32
  FILETIME when;
  if (status) {
    const uint64_t ticks = static_cast<uint64_t>(status->modified_seconds) * 10000000u +
                           status->modified_nanoseconds / 100u + 116444736000000000ull;
    when.dwLowDateTime = static_cast<DWORD>(ticks);
    when.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  } else {
    GetSystemTimeAsFileTime(&when);
  }
  HANDLE h = CreateFileW(fs_path(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
  const bool set = SetFileTime(h, nullptr, nullptr, &when);
  CloseHandle(h);
  ASSERT_TRUE(set) << path;
#else
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  if (status) times[1] = {static_cast<time_t>(status->modified_seconds), static_cast<long>(status->modified_nanoseconds)};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

// Writes the sheet `rgb` at `path` again with its old modification time,
// until its change time shows the rewrite: within one tick of the file
// system's clock it may not.
void plant_with_old_time(const std::string& path, uint32_t rgb) {
  const file_status_t before = stat_of(path);
  for (int attempt = 0; attempt < 2000; attempt++) {
    write_stored_sheet(path, rgb);
    set_modified(path, &before);
    if (!same_changed(stat_of(path), before)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const file_status_t after = stat_of(path);
  ASSERT_EQ(after.size, before.size);
  ASSERT_EQ(after.inode, before.inode);
  ASSERT_TRUE(same_modified(after, before));
  ASSERT_FALSE(same_changed(after, before));
}

struct run_result_of_load_t {
  loaded_sheet_t loaded;
  sheet_store_t::stats_t stats;
};

// One compile's load of `path` with the store in `cache`, its clock
// `ahead` seconds past the system's, and the index saved at the end.
run_result_of_load_t load_with_store(const std::string& cache, const std::string& path, int64_t ahead) {
  sheet_store_t store(cache, sheet_store_t::DEFAULT_CAP);
  store.set_clock([ahead] { return static_cast<int64_t>(time(nullptr)) + ahead; });
  sheet_loader_t loader(&store);
  run_result_of_load_t r;
  loader.load(path, 16, r.loaded);
  store.save_identities();
  r.stats = store.stats();
  return r;
}

void expect_as_decoded(const loaded_sheet_t& got, const std::string& path) {
  sheet_loader_t plain;
  loaded_sheet_t want;
  plain.load(path, 16, want);
  ASSERT_EQ(got.status, png_status_t::ok);
  ASSERT_EQ(want.status, png_status_t::ok);
  EXPECT_EQ(got.sheet.width, want.sheet.width);
  ASSERT_EQ(got.sheet.tiles.size(), want.sheet.tiles.size());
  const sheet_t &a = got.sheet, &b = want.sheet;
  EXPECT_EQ(std::vector<uint16_t>(a.all_words(), a.all_words() + a.word_count()),
            std::vector<uint16_t>(b.all_words(), b.all_words() + b.word_count()));
  EXPECT_EQ(got.sheet.path, path);
}

// The clock runs ahead by this much wherever the test wants the files'
// times (all made just now) to count as old.
constexpr int64_t LATER = 60;

TEST(SheetIdentities, UnchangedSheetIsKnownWithoutReadingAndEveryChangeIsRead) {
  temp_dir_t dir;
  const std::string sheet = dir / "s.png", cache = dir / "cache";
  write_stored_sheet(sheet, 0x112233);
  run_result_of_load_t first = load_with_store(cache, sheet, LATER);
  EXPECT_EQ(first.stats.known, 0u);
  EXPECT_EQ(first.stats.written, 1u);
  EXPECT_TRUE(file_exists(cache + "/identities"));

  struct step_t {
    const char* what;
    std::function<void()> change;
    int64_t ahead;       // the clock of the run
    uint64_t known;      // whether the file was known without reading
    uint64_t written;    // whether a new entry was stored (the bytes changed)
  };
  const std::string other = dir / "other.png";
  const step_t steps[] = {
      {"untouched", [] {}, LATER, 1, 0},
      {"touched, same bytes", [&] { set_modified(sheet, nullptr); }, LATER, 0, 0},
      {"untouched after the touch", [] {}, LATER, 1, 0},
      {"other pixels, same inode, size and modification time", [&] { plant_with_old_time(sheet, 0x998877); }, LATER,
       0, 1},
      {"replaced by a rename, same size and modification time",
       [&] {
         const file_status_t before = stat_of(sheet);
         write_stored_sheet(other, 0x445566);
         set_modified(other, &before);
         ASSERT_TRUE(rename_file(other, sheet));
       },
       LATER, 0, 1},
      {"untouched after the rename", [] {}, LATER, 1, 0},
      {"index damaged", [&] {
         std::vector<uint8_t> bytes = read_file(cache + "/identities");
         bytes[bytes.size() / 2] ^= 0x01;
         write_file(cache + "/identities", std::string(bytes.begin(), bytes.end()));
       }, LATER, 0, 0},
      {"untouched after the index was written anew", [] {}, LATER, 1, 0},
      // Read by a run whose clock is the system's: its times are as new as
      // the read, so the record is not trusted...
      {"racy: recorded in the second it was written", [&] { write_stored_sheet(sheet, 0x224466); }, 0, 0, 1},
      {"racy: still as new as its read", [] {}, 0, 0, 0},
      // ...until a read clearly later than its times.
      {"read again later", [] {}, LATER, 0, 0},
      {"then known", [] {}, LATER, 1, 0},
  };
  for (const step_t& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    run_result_of_load_t r = load_with_store(cache, sheet, s.ahead);
    EXPECT_EQ(r.stats.known, s.known);
    EXPECT_EQ(r.stats.written, s.written);
    expect_as_decoded(r.loaded, sheet);
  }
}

} // namespace
