#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "images/image_encoding.h"
#include "images/sheet_cache.h"
#include "images/sheet_store.h"
#include "support/test_support.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A sheet of `across` x `down` tiles of edge `t`, encoded by the real tile
// encoder: each tile gets a different pattern of transparent, special and
// ordinary colours, so that runs, skips and empty tiles all occur.
loaded_sheet_t encoded_sheet(uint32_t t, uint32_t across, uint32_t down, uint32_t seed) {
  loaded_sheet_t loaded;
  sheet_t& sheet = loaded.sheet;
  sheet.width = t * across;
  sheet.height = t * down;
  sheet.tiles_across = across;
  std::vector<uint8_t> pixels(size_t(sheet.width) * sheet.height * 3);
  for (uint32_t y = 0; y < sheet.height; y++) {
    for (uint32_t x = 0; x < sheet.width; x++) {
      // Tiles count row by row from 0. With t = 16, across = 3 and seed = 1, pixel (20, 17) lies
      // in tile 1 * 3 + 1 = 4, so v = (140 + 221 + 31) % 9 = 5 and the pixel gets the ordinary
      // colour 0x12404E. Tile 0 is wholly transparent, which supplies the empty tile.
      uint32_t tile = (y / t) * across + x / t;
      uint32_t v = (x * 7 + y * 13 + seed * 31) % (5 + tile);
      uint32_t rgb = tile == 0 ? TRANSPARENT_COLOUR
                     : v < 2   ? TRANSPARENT_COLOUR
                     : v == 2  ? 0x244B67u  // special colour 0
                               : (x * 4099u + y * 65537u + seed) & 0xFFFFFFu;
      uint8_t* p = &pixels[(size_t(y) * sheet.width + x) * 3];
      p[0] = static_cast<uint8_t>(rgb >> 16);
      p[1] = static_cast<uint8_t>(rgb >> 8);
      p[2] = static_cast<uint8_t>(rgb);
    }
  }
  sheet_view_t view{pixels.data(), sheet.width, sheet.height};
  word_collector_t words;
  encoded_image_t img;
  tile_encoder_t encoder;
  for (uint32_t top = 0; top < sheet.height; top += t) {
    for (uint32_t left = 0; left < sheet.width; left += t) {
      // The encoder appends to one word list shared by all tiles, so the list's size before the
      // call is where this tile's words begin.
      size_t first = words.size();
      encoder.encode(view, left, top, t, img, words);
      sheet.tiles.push_back({img.x, img.y, img.w, img.h, img.word_count, first});
    }
  }
  sheet.words.assign(words.data(), words.data() + words.size());
  // The second message has a NUL byte inside. An entry that kept messages as C strings would cut
  // it there, and comparing the messages would fail.
  loaded.messages = {{false, "WARNING: ignoring alpha channel\n"},
                    {true, std::string("libpng warning: ") + '\0' + ": iCCP: known incorrect sRGB profile\n"}};
  return loaded;
}

// The sheet's words, wherever they lie (its own or an entry's mapped bytes).
std::vector<uint16_t> words_of(const sheet_t& sheet) {
  return std::vector<uint16_t>(sheet.all_words(), sheet.all_words() + sheet.word_count());
}

sheet_key_t key_of(const std::string& content, int tile_size) {
  return make_sheet_key(reinterpret_cast<const uint8_t*>(content.data()), content.size(), tile_size);
}

void expect_same_sheet(const loaded_sheet_t& loaded_a, const loaded_sheet_t& loaded_b) {
  const sheet_t &a = loaded_a.sheet, &b = loaded_b.sheet;
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.tiles_across, b.tiles_across);
  ASSERT_EQ(a.tiles.size(), b.tiles.size());
  for (size_t i = 0; i < a.tiles.size(); i++) {
    const encoded_tile_t &x = a.tiles[i], &y = b.tiles[i];
    EXPECT_TRUE(x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h && x.word_count == y.word_count &&
                x.first_word == y.first_word)
        << "tile " << i;
  }
  EXPECT_EQ(words_of(a), words_of(b));
  EXPECT_EQ(loaded_a.messages, loaded_b.messages);
}

TEST(SheetStore, EntryRoundTripKeepsTilesWordsAndMessages) {
  loaded_sheet_t sheet = encoded_sheet(256, 1, 1, 1);
  // A tile too large for an IMG node keeps only its word count: a
  // checkerboard of 256 x 256 pixels takes 98560 words.
  sheet.sheet.tiles.push_back({0, 0, 256, 256, 98560, sheet.sheet.words.size()});
  sheet.sheet.tiles_across = 2;
  sheet.sheet.width = 2 * 256;
  sheet_key_t key = key_of("png bytes", 256);
  std::vector<uint8_t> entry = encode_sheet_entry(key, sheet.sheet, sheet.messages);
  loaded_sheet_t back;
  ASSERT_TRUE(decode_sheet_entry(entry.data(), entry.size(), key, back.sheet, back.messages));
  expect_same_sheet(back, sheet);
}

TEST(SheetStore, KeyDependsOnContentAndTileSizeOnly) {
  EXPECT_EQ(key_of("abc", 64).name(), key_of("abc", 64).name());
  EXPECT_NE(key_of("abc", 64).name(), key_of("abd", 64).name());
  EXPECT_NE(key_of("abc", 64).name(), key_of("abc", 128).name());
  EXPECT_EQ(key_of("abc", 64).name().size(), 32u);
}

// A pinned digest of the entry of a fixed sheet. When this test fails, the
// tile encoder's words or the entry layout changed: raise
// SHEET_FORMAT_VERSION (so that no cache serves entries of the old code) and
// then write the new version and digest here.
TEST(SheetStore, FormatVersionIsRaisedWithEveryChangeOfTheEncoding) {
  loaded_sheet_t sheet = encoded_sheet(32, 4, 3, 7);
  std::vector<uint8_t> entry = encode_sheet_entry(key_of("fixed sheet", 32), sheet.sheet, sheet.messages);
  EXPECT_EQ(SHEET_FORMAT_VERSION, 2u);
  EXPECT_EQ(XXH3_64bits(entry.data(), entry.size()), 0xe6f73ebf86edb2bdull) << std::hex << XXH3_64bits(entry.data(), entry.size());
}

TEST(SheetStore, EveryTruncationAndFlippedByteIsRefused) {
  loaded_sheet_t sheet = encoded_sheet(16, 2, 1, 3);
  sheet_key_t key = key_of("png", 16);
  const std::vector<uint8_t> entry = encode_sheet_entry(key, sheet.sheet, sheet.messages);
  loaded_sheet_t back;
  // The loop stops one byte short of the full size, so every proper prefix is tried, the empty one
  // included.
  for (size_t n = 0; n < entry.size(); n++) {
    EXPECT_FALSE(decode_sheet_entry(entry.data(), n, key, back.sheet, back.messages)) << "cut to " << n << " bytes";
  }
  for (size_t i = 0; i < entry.size(); i++) {
    // The lowest and the highest bit are flipped in turn, on a fresh copy, so exactly one bit is
    // wrong at a time.
    for (uint8_t bit : {uint8_t(0x01), uint8_t(0x80)}) {
      std::vector<uint8_t> damaged = entry;
      damaged[i] ^= bit;
      EXPECT_FALSE(decode_sheet_entry(damaged.data(), damaged.size(), key, back.sheet, back.messages)) << "byte " << i << " ^ " << int(bit);
    }
  }
  std::vector<uint8_t> longer = entry;
  longer.push_back(0);
  EXPECT_FALSE(decode_sheet_entry(longer.data(), longer.size(), key, back.sheet, back.messages));
  // A whole entry read under another key (a renamed file) is refused too.
  EXPECT_FALSE(decode_sheet_entry(entry.data(), entry.size(), key_of("other png", 16), back.sheet, back.messages));
  EXPECT_FALSE(decode_sheet_entry(entry.data(), entry.size(), key_of("png", 32), back.sheet, back.messages));
}

// Entries whose checksum holds but whose sheet no decoding gives, as
// someone with write access to the folder could plant them: each is refused.
TEST(SheetStore, EntriesOfSheetsNoDecodingGivesAreRefused) {
  const loaded_sheet_t good = encoded_sheet(16, 3, 2, 1);
  sheet_key_t key = key_of("png", 16);
  loaded_sheet_t back;
  std::vector<uint8_t> entry = encode_sheet_entry(key, good.sheet, good.messages);
  ASSERT_TRUE(decode_sheet_entry(entry.data(), entry.size(), key, back.sheet, back.messages));
  // A tile with visible pixels whose first row starts with colours.
  size_t k = 0;
  while (k < good.sheet.tiles.size() &&
         (good.sheet.tiles[k].w == 0 || good.sheet.words[good.sheet.tiles[k].first_word + 1] == 0)) {
    k++;
  }
  ASSERT_LT(k, good.sheet.tiles.size());
  size_t empty = 0;  // tile 0 is wholly transparent
  ASSERT_EQ(good.sheet.tiles[empty].w, 0);
  const size_t first = good.sheet.tiles[k].first_word;
  struct case_t {
    const char* name;
    std::function<void(sheet_t&)> change;
  };
  const case_t cases[] = {
      {"box far outside its tile",
       [&](sheet_t& s) { s.tiles[k].x = s.tiles[k].y = 60000, s.tiles[k].w = s.tiles[k].h = 65535; }},
      {"box reaching past its tile", [&](sheet_t& s) { s.tiles[k].x = static_cast<uint16_t>(17 - s.tiles[k].w); }},
      {"more words than its box takes", [&](sheet_t& s) { s.tiles[k].word_count = 16 * 26 + 1; }},
      {"a run wider than its box", [&](sheet_t& s) { s.words[first + 1] = static_cast<uint16_t>(s.tiles[k].w + 1); }},
      {"no colour code", [&](sheet_t& s) { s.words[first + 2] = 0x8000 + SPECIAL_COLOUR_COUNT; }},
      {"words after its last row",
       [&](sheet_t& s) {
         s.tiles.back().word_count++;
         s.words.push_back(0);
       }},
      {"an empty tile with words",
       [&](sheet_t& s) {
         for (size_t i = 1; i < s.tiles.size(); i++) s.tiles[i].first_word++;
         s.tiles[empty].word_count = 1;
         s.words.insert(s.words.begin() + static_cast<long>(s.tiles[empty].first_word), 0);
       }},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    sheet_t planted = good.sheet;
    c.change(planted);
    entry = encode_sheet_entry(key, planted, good.messages);
    EXPECT_FALSE(decode_sheet_entry(entry.data(), entry.size(), key, back.sheet, back.messages));
  }
  // The decoder takes no sheet over 16384 pixels wide; the widest it takes
  // is taken from the store too.
  for (uint32_t across : {1u, 2u}) {
    sheet_t wide;
    wide.width = across * 16384;
    wide.height = 16384;
    wide.tiles_across = across;
    wide.tiles.assign(across, encoded_tile_t{1, 1, 0, 0, 0, 0});
    sheet_key_t wide_key = key_of("wide", 16384);
    entry = encode_sheet_entry(wide_key, wide, {});
    EXPECT_EQ(decode_sheet_entry(entry.data(), entry.size(), wide_key, back.sheet, back.messages), across == 1);
  }
}

// With a secret, the checksum proves the entry was written with the same
// secret: an entry copied from another cache folder is refused.
TEST(SheetStore, KeyedChecksumsRefuseEntriesOfAnotherSecret) {
  const loaded_sheet_t sheet = encoded_sheet(16, 2, 1, 3);
  sheet_key_t key = key_of("png", 16);
  const std::string mine(192, 'm'), theirs(192, 't');
  std::vector<uint8_t> entry = encode_sheet_entry(key, sheet.sheet, sheet.messages, mine);
  loaded_sheet_t back;
  EXPECT_TRUE(decode_sheet_entry(entry.data(), entry.size(), key, back.sheet, back.messages, mine));
  EXPECT_FALSE(decode_sheet_entry(entry.data(), entry.size(), key, back.sheet, back.messages, theirs));
  EXPECT_FALSE(decode_sheet_entry(entry.data(), entry.size(), key, back.sheet, back.messages));
}

TEST(SheetStore, PutThenGetInALaterRun) {
  temp_dir_t dir;
  loaded_sheet_t sheet = encoded_sheet(16, 2, 2, 5);
  sheet_key_t key = key_of("sheet", 16);
  {
    // The store has to create the nested folders itself. The inner scope ends this store before
    // the next one opens the same folder, as in two separate runs.
    sheet_store_t store(dir / "a/b/cache", sheet_store_t::DEFAULT_CAP);
    loaded_sheet_t none;
    EXPECT_FALSE(store.get(key, none.sheet, none.messages));
    store.put(key, sheet.sheet, sheet.messages);
    EXPECT_TRUE(store.enabled());
  }
  sheet_store_t later(dir / "a/b/cache", sheet_store_t::DEFAULT_CAP);
  loaded_sheet_t back;
  ASSERT_TRUE(later.get(key, back.sheet, back.messages));
  expect_same_sheet(back, sheet);
  EXPECT_FALSE(later.get(key_of("sheet", 32), back.sheet, back.messages));
  sheet_store_t::stats_t s = later.stats();
  // Counts are kept per store: the miss is the lookup for tile size 32, not the one made through
  // the earlier store.
  EXPECT_EQ(s.hits, 1u);
  EXPECT_EQ(s.misses, 1u);
  // Only the entry is left in the folder, no temporary file.
  EXPECT_EQ(list_dir(dir / "a/b/cache/sheets"), std::vector<std::string>{key.name() + ".sheet"});
}

TEST(SheetStore, WordsTakenFromAnEntryOutliveItsFile) {
  // With messages of an odd and an even length between the header and the
  // words, the words lie at an odd or an even offset of the entry: taken
  // from its mapped bytes or read. Either way a sheet got from the store
  // keeps its words when the entry is replaced and the folder removed.
  for (const char* message : {"WARNING: ignoring alpha channel\n", "WARNING: odd\n"}) {
    SCOPED_TRACE(message);
    temp_dir_t dir;
    loaded_sheet_t sheet = encoded_sheet(16, 3, 2, 9), other = encoded_sheet(16, 3, 2, 10);
    sheet.messages = {{false, message}};
    sheet_key_t key = key_of("sheet", 16);
    loaded_sheet_t back;
    {
      sheet_store_t store(dir / "cache", sheet_store_t::DEFAULT_CAP);
      store.put(key, sheet.sheet, sheet.messages);
      ASSERT_TRUE(store.get(key, back.sheet, back.messages));
      expect_same_sheet(back, sheet);
      // The sheet got goes back into an entry of its own like any other.
      store.put(key_of("copy", 16), back.sheet, back.messages);
      loaded_sheet_t copy;
      ASSERT_TRUE(store.get(key_of("copy", 16), copy.sheet, copy.messages));
      expect_same_sheet(copy, sheet);
      store.put(key, other.sheet, other.messages);
    }
    std::filesystem::remove_all(fs_path(dir / "cache"));
    expect_same_sheet(back, sheet);
  }
}

TEST(SheetStore, DamagedEntriesAreMissesAndRemoved) {
  temp_dir_t dir;
  loaded_sheet_t sheet = encoded_sheet(16, 2, 1, 2);
  sheet_key_t key = key_of("sheet", 16);
  sheet_store_t store(dir.path(), sheet_store_t::DEFAULT_CAP);
  store.put(key, sheet.sheet, sheet.messages);
  const std::string path = store.entry_path(key);
  const std::vector<uint8_t> whole = read_file(path);
  ASSERT_FALSE(whole.empty());
  struct case_t {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<case_t> cases = {{"empty", {}},
                               {"cut in the header", {whole.begin(), whole.begin() + 20}},
                               {"cut before the checksum", {whole.begin(), whole.end() - 8}},
                               {"cut by one byte", {whole.begin(), whole.end() - 1}}};
  std::vector<uint8_t> flipped = whole;
  flipped[whole.size() / 2] ^= 0x10;
  cases.push_back({"a flipped byte among the words", flipped});
  for (const case_t& c : cases) {
    write_file(path, std::string(c.bytes.begin(), c.bytes.end()));
    loaded_sheet_t back;
    EXPECT_FALSE(store.get(key, back.sheet, back.messages)) << c.what;
    EXPECT_FALSE(file_exists(path)) << c.what << ": the damaged entry stays";
  }
  // A folder where the entry should be is not readable as one; it is a miss.
  ASSERT_TRUE(std::filesystem::create_directory(fs_path(path)));
  loaded_sheet_t back;
  EXPECT_FALSE(store.get(key, back.sheet, back.messages));
  EXPECT_EQ(store.stats().damaged, cases.size() + 1);
  std::filesystem::remove(fs_path(path));
  store.put(key, sheet.sheet, sheet.messages);
  EXPECT_TRUE(store.get(key, back.sheet, back.messages));
  expect_same_sheet(back, sheet);
}

TEST(SheetStore, UnusableFolderWarnsOnceAndTurnsTheStoreOff) {
  temp_dir_t dir;
  write_file(dir / "file", "not a folder");
  // The parent of the cache folder is a regular file, so the folder cannot be made and the
  // system's reason is "Not a directory". Two puts are tried, yet the warning waits for
  // print_warning_once and is given one time.
  sheet_store_t store(dir / "file/cache", sheet_store_t::DEFAULT_CAP);
  loaded_sheet_t sheet = encoded_sheet(16, 1, 1, 0);
  store.put(key_of("a", 16), sheet.sheet, sheet.messages);
  store.put(key_of("b", 16), sheet.sheet, sheet.messages);
  EXPECT_FALSE(store.enabled());
  CaptureStderr();
  store.print_warning_once();
  store.print_warning_once();
  EXPECT_EQ(GetCapturedStderr(), "WARNING: cannot use the cache folder " + (dir / "file/cache") +
                                     " (Not a directory), compiling without it\n");
  loaded_sheet_t back;
  EXPECT_FALSE(store.get(key_of("a", 16), back.sheet, back.messages));

  sheet_store_t fine(dir / "fine", sheet_store_t::DEFAULT_CAP);
  fine.put(key_of("a", 16), sheet.sheet, sheet.messages);
  CaptureStderr();
  fine.print_warning_once();
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(SheetStore, FolderRemovedDuringTheRunIsMadeAgain) {
  temp_dir_t dir;
  loaded_sheet_t sheet = encoded_sheet(16, 1, 1, 6);
  sheet_store_t store(dir / "cache", sheet_store_t::DEFAULT_CAP);
  store.put(key_of("a", 16), sheet.sheet, sheet.messages);
  // The author clears the cache while a compile runs.
#ifdef _WIN32
  // Windows refuses: the store holds its folders open (files in them are
  // reached by path, and the folder checked is the folder used).
  std::error_code ec;
  std::filesystem::remove_all(fs_path(dir / "cache"), ec);
  EXPECT_TRUE(ec);
#else
  std::filesystem::remove_all(dir / "cache");
#endif
  store.put(key_of("b", 16), sheet.sheet, sheet.messages);
  EXPECT_TRUE(store.enabled());
  EXPECT_TRUE(file_exists(store.entry_path(key_of("b", 16))));
}

void set_mtime(const std::string& path, time_t seconds) {
#ifdef _WIN32
  // The file clock's time of `seconds` after 1970, by its distance from now.
  const auto now = std::chrono::system_clock::now();
  const auto then = std::chrono::system_clock::from_time_t(seconds);
  std::error_code ec;
  std::filesystem::last_write_time(fs_path(path),
    std::filesystem::file_time_type::clock::now() +
      std::chrono::duration_cast<std::filesystem::file_time_type::duration>(then - now), ec);
  ASSERT_FALSE(ec) << path << ": " << ec.message();
#else
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
#endif
}

TEST(SheetStore, TrimRemovesTheLeastRecentlyUsedEntriesBeyondTheCap) {
  temp_dir_t dir;
  loaded_sheet_t sheet = encoded_sheet(16, 2, 2, 4);
  sheet_key_t probe = key_of("probe", 16);
  // The five entries hold this same sheet, so the size of one probe entry lets the cap be given in
  // entries.
  const uint64_t one = encode_sheet_entry(probe, sheet.sheet, sheet.messages).size();
  std::vector<sheet_key_t> keys;
  {
    sheet_store_t roomy(dir.path(), sheet_store_t::DEFAULT_CAP);
    for (int i = 0; i < 5; i++) {
      keys.push_back(key_of("sheet " + std::to_string(i), 16));
      roomy.put(keys.back(), sheet.sheet, sheet.messages);
      set_mtime(roomy.entry_path(keys.back()), 1000000 + i * 10);
    }
  }
  // A later run with room for three entries and a half.
  sheet_store_t store(dir.path(), one * 7 / 2);
  // Entry 0 is used again, so it counts as the newest; 1 and 2 are the oldest.
  loaded_sheet_t back;
  ASSERT_TRUE(store.get(keys[0], back.sheet, back.messages));
  std::string stale = dir / "sheets/x.1.2.tmp", fresh = dir / "sheets/y.1.3.tmp";
  write_file(stale, "left by a run that was killed");
  write_file(fresh, "being written by another run");
  set_mtime(stale, 1000000);
  // Five entries exceed the cap of 3.5, so the two oldest, 1 and 2, go; the three left fit. Of the
  // temporary files only the one with the old time is removed, since a recent one may still be in
  // use by its writer.
  store.trim();
  std::vector<bool> kept;
  for (const sheet_key_t& k : keys) kept.push_back(file_exists(store.entry_path(k)));
  EXPECT_EQ(kept, (std::vector<bool>{true, false, false, true, true}));
  EXPECT_FALSE(file_exists(stale));
  EXPECT_TRUE(file_exists(fresh));
}

// Several processes put and get the same entries at once, as parallel builds
// sharing one cache do: nobody may ever read a part of an entry.
TEST(SheetStore, ProcessesFillingOneFolderAtOnceNeverSeeAPartialEntry) {
  const int processes = 4, sheets = 16, rounds = 20;
  std::vector<loaded_sheet_t> content;
  for (int i = 0; i < sheets; i++) content.push_back(encoded_sheet(16, 4, 3, static_cast<uint32_t>(i)));
  const worker_t work = [&](int p, const std::string& shared) {
    sheet_store_t store(shared, sheet_store_t::DEFAULT_CAP);
    bool good = true;
    for (int r = 0; r < rounds; r++) {
      for (int i = 0; i < sheets; i++) {
        // Each process writes every entry again and again while the
        // others read them.
        int s = (i + p * 5) % sheets, t = (i + p * 3 + 1) % sheets;
        store.put(key_of("sheet " + std::to_string(s), 16), content[size_t(s)].sheet, content[size_t(s)].messages);
        loaded_sheet_t back;
        if (store.get(key_of("sheet " + std::to_string(t), 16), back.sheet, back.messages)) {
          good = good && words_of(back.sheet) == words_of(content[size_t(t)].sheet) && back.messages == content[size_t(t)].messages;
        }
      }
    }
    return good && store.stats().damaged == 0 && store.enabled();
  };
  be_worker_process_if_one(work);
  temp_dir_t dir;
  const std::vector<int> statuses = run_worker_processes(processes, dir / "shared", work);
  EXPECT_EQ(statuses, std::vector<int>(processes, 0));
  sheet_store_t store(dir / "shared", sheet_store_t::DEFAULT_CAP);
  for (int i = 0; i < sheets; i++) {
    loaded_sheet_t back;
    ASSERT_TRUE(store.get(key_of("sheet " + std::to_string(i), 16), back.sheet, back.messages)) << i;
    expect_same_sheet(back, content[size_t(i)]);
  }
  EXPECT_EQ(list_dir(dir / "shared/sheets").size(), size_t(sheets));
}

} // namespace
