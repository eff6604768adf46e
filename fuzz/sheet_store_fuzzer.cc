// Fuzzes entries of the cache of encoded sheets, as found on disk: the input
// is the entry's bytes. The key is taken from the input's own header (its
// tile size and digest), so that damaged entries get past the key check to
// the table and the words; the store must refuse and remove every entry that
// is not whole, and never read past one.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "images/sheet_store.h"

namespace {

const std::string& scratch() {
  static std::string dir = [] {
    char pattern[] = "/tmp/paksmith-fuzz-store-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) abort();
    return std::string(made);
  }();
  return dir;
}

// The secret of the fuzzer's cache folder: 192 bytes 0, 1, 2, ...
const std::string& fuzz_cache_secret() {
  static const std::string secret = [] {
    std::string s(192, '\0');
    for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<char>(i);
    return s;
  }();
  return secret;
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  uint8_t content[16] = {};
  int tile = 64;
  if (size >= 32) {
    tile = static_cast<int>(le32(data + 12) % 32766);
    memcpy(content, data + 16, 16);
  }
  sheet_key_t key = sheet_key_of_digest(content, tile);

  // The store keys its checksums with the secret in its folder; this one is
  // fixed, so that entries made with it (the seeds) are whole.
  static sheet_store_t store = [] {
    std::string key_path = scratch() + "/key";
    FILE* k = fopen(key_path.c_str(), "wb");
    if (!k) abort();
    fwrite(fuzz_cache_secret().data(), 1, fuzz_cache_secret().size(), k);
    fclose(k);
    chmod(key_path.c_str(), 0600);
    return sheet_store_t(scratch(), sheet_store_t::DEFAULT_CAP);
  }();
  sheet_t from_bytes;
  png_messages_t messages_from_bytes;
  bool whole = decode_sheet_entry(data, size, key, from_bytes, messages_from_bytes, fuzz_cache_secret());

  std::string path = store.entry_path(key);
  std::string folder = scratch() + "/sheets";
  mkdir(folder.c_str(), 0700);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  sheet_t from_file;
  png_messages_t messages_from_file;
  bool read = store.get(key, from_file, messages_from_file);
  // The store reads entries in pieces; it must judge them as a whole read does.
  if (read != whole) abort();
  // The words read may lie in the entry's mapped bytes: compared wherever they lie.
  const bool same_words = from_file.word_count() == from_bytes.word_count() &&
                          std::equal(from_file.all_words(), from_file.all_words() + from_file.word_count(),
                                     from_bytes.all_words());
  if (read && (!same_words || from_file.tiles.size() != from_bytes.tiles.size() ||
               messages_from_file != messages_from_bytes)) {
    abort();
  }
  // A refused entry is removed; a whole one stays.
  if (access(path.c_str(), F_OK) == 0 ? !read : read) abort();
  unlink(path.c_str());
  return 0;
}
