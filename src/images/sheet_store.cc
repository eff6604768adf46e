#include "images/sheet_store.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "images/image_encoding.h"
#include "images/png_reader.h"
#include "nodes/pak_format.h"
#include "platform/files.h"
#include "platform/private_folder.h"
#include "platform/process.h"
#include "platform/run_end.h"
#include "platform/text.h"
#include "utils/stderr_print.h"

namespace {

const char MAGIC[8] = {'P', 'K', 'S', 'M', 'S', 'H', 'T', 0x1a};
constexpr size_t HEADER_SIZE = 8 + 4 + 4 + 16 + 8 + 8;
constexpr size_t CHECKSUM_SIZE = 8;
constexpr size_t TILE_RECORD_SIZE = 4 * 2 + 8;
const char ENTRY_SUFFIX[] = ".sheet";
// The secret that keys the entries' checksums, in the cache folder.
const char SECRET_NAME[] = "key";
constexpr size_t SECRET_BYTES = 192;
const char TEMP_SUFFIX[] = ".tmp";
// The index of the sheet files' identities, in the cache folder.
const char IDENTITIES_NAME[] = "identities";
// No index of at most MAX_RECORDS records is larger.
constexpr uint64_t MAX_IDENTITIES_BYTES = 64 + uint64_t(sheet_identities_t::MAX_RECORDS) * 128;
// Temporary files older than this belong to runs that ended on the way.
constexpr time_t STALE_TEMP_SECONDS = 3600;

// Overwrites bytes that must already exist, lowest first: 0x1234 in 2 bytes becomes 34 12. The
// put_ functions below append instead.
void store_le(uint8_t* at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The start of an entry's header, which also names the entry: magic,
// version, tile size and the digest of the sheet's bytes.
constexpr size_t KEY_PART_SIZE = 8 + 4 + 4 + 16;
// Writes exactly KEY_PART_SIZE bytes at fixed offsets 0, 8, 12 and 16. They serve both as the
// header's start and as the input of the entry's name, so a change here makes existing entries
// unreachable.
void store_key_part(uint8_t* at, const sheet_key_t& key) {
  memcpy(at, MAGIC, sizeof MAGIC);
  store_le(at + 8, SHEET_FORMAT_VERSION, 4);
  store_le(at + 12, key.tile_size, 4);
  memcpy(at + 16, key.content, sizeof key.content);
}

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads little-endian numbers from a byte range, failing (and staying
// failed) instead of reading past its end.
class byte_reader_t {
public:
  byte_reader_t(const uint8_t* bytes, size_t size) : at(bytes), left(size) {}
  bool ok() const { return good; }
  size_t remaining() const { return left; }
  // Compares with what is left instead of adding to the pointer, so a huge length read from a file
  // cannot overflow. After one failure each later call gives nullptr too.
  const uint8_t* take(size_t n) {
    if (!good || n > left) {
      good = false;
      return nullptr;
    }
    const uint8_t* p = at;
    at += n;
    left -= n;
    return p;
  }
  // Gives 0 after a failure, so callers may read several numbers in a row and test ok() once,
  // before they rely on them.
  uint64_t number(int bytes) {
    const uint8_t* p = take(static_cast<size_t>(bytes));
    uint64_t v = 0;
    for (int i = 0; p && i < bytes; i++) v |= uint64_t(p[i]) << (8 * i);
    return v;
  }
  uint16_t u16() { return static_cast<uint16_t>(number(2)); }
  uint32_t u32() { return static_cast<uint32_t>(number(4)); }
  uint64_t u64() { return number(8); }

private:
  const uint8_t* at;
  size_t left;
  bool good = true;
};

// The canonical form has a fixed byte order, so hosts of either endianness get the same digests
// and names.
void digest_bytes(const XXH128_hash_t& h, uint8_t out[16]) {
  XXH128_canonical_t c;
  XXH128_canonicalFromHash(&c, h);
  memcpy(out, c.digest, 16);
}

bool read_into(file_t& file, void* into, size_t size) {
  uint8_t* at = static_cast<uint8_t*>(into);
  size_t done = 0;
  while (done < size) {
    int64_t n = file.read_some(at + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool read_whole(file_t& file, std::vector<uint8_t>& bytes, size_t size) {
  bytes.resize(size);
  return read_into(file, bytes.data(), size);
}

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

} // namespace

// Two digits a byte, high half first, which gives 32 characters for the 16 bytes of the id.
std::string sheet_key_t::name() const {
  static const char HEX[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : id) {
    s += HEX[b >> 4];
    s += HEX[b & 15];
  }
  return s;
}

// The key depends on the file's bytes and not on its path, so copies of a sheet share one entry
// and a changed sheet gets another.
sheet_key_t make_sheet_key(const uint8_t* bytes, size_t size, int tile_size) {
  uint8_t content[16];
  digest_bytes(XXH3_128bits(bytes, size), content);
  return sheet_key_of_digest(content, tile_size);
}

sheet_key_t sheet_key_of_digest(const uint8_t content[16], int tile_size) {
  sheet_key_t key;
  memcpy(key.content, content, sizeof key.content);
  key.tile_size = static_cast<uint32_t>(tile_size);
  uint8_t named[KEY_PART_SIZE];
  store_key_part(named, key);
  // The id hashes version, tile size and content digest together, so the same sheet at two tile
  // sizes has two names.
  digest_bytes(XXH3_128bits(named, sizeof named), key.id);
  return key;
}

namespace {

// The words as they lie in an entry: little-endian u16.
const uint8_t* words_as_bytes(const sheet_t& sheet, std::vector<uint8_t>& converted) {
  if constexpr (std::endian::native == std::endian::little) {
    return reinterpret_cast<const uint8_t*>(sheet.all_words());
  }
  converted.clear();
  for (size_t i = 0; i < sheet.word_count(); i++) put_u16(converted, sheet.all_words()[i]);
  return converted.data();
}

// XXH3-64 of the entry's bytes, keyed with the cache folder's secret when
// there is one: an entry copied in from another cache then fails its check.
uint64_t entry_checksum(const std::vector<uint8_t>& head, const uint8_t* words, size_t word_bytes,
                        const std::string& secret) {
  XXH3_state_t state;
  if (secret.size() >= XXH3_SECRET_SIZE_MIN) {
    XXH3_64bits_reset_withSecret(&state, secret.data(), secret.size());
  } else {
    XXH3_64bits_reset(&state);
  }
  XXH3_64bits_update(&state, head.data(), head.size());
  XXH3_64bits_update(&state, words, word_bytes);
  return XXH3_64bits_digest(&state);
}

// The header and the table (size, messages, tiles) of an entry.
std::vector<uint8_t> encode_head(const sheet_key_t& key, const sheet_t& sheet, const png_messages_t& messages) {
  std::vector<uint8_t> out(HEADER_SIZE);
  out.reserve(HEADER_SIZE + 64 + sheet.tiles.size() * TILE_RECORD_SIZE);
  store_key_part(out.data(), key);
  store_le(out.data() + KEY_PART_SIZE + 8, sheet.word_count(), 8);  // the table's size goes before it, below
  put_u32(out, sheet.width);
  put_u32(out, sheet.height);
  put_u32(out, static_cast<uint32_t>(messages.size()));
  for (const png_message_t& m : messages) {
    out.push_back(m.to_stderr ? 2 : 1);
    put_u32(out, static_cast<uint32_t>(m.text.size()));
    out.insert(out.end(), m.text.begin(), m.text.end());
  }
  put_u32(out, static_cast<uint32_t>(sheet.tiles.size()));
  for (const encoded_tile_t& t : sheet.tiles) {
    put_u16(out, t.x);
    put_u16(out, t.y);
    put_u16(out, t.w);
    put_u16(out, t.h);
    put_u64(out, t.word_count);
  }
  store_le(out.data() + KEY_PART_SIZE, out.size() - HEADER_SIZE, 8);
  return out;
}

// Checks an entry's header against `key` and the entry's size in bytes;
// gives the sizes of its table and words.
bool parse_header(const uint8_t* header, uint64_t entry_size, const sheet_key_t& key, uint64_t& table_size,
                  uint64_t& word_count) {
  // `header` must hold HEADER_SIZE bytes, so the reads here cannot fail and take gives no nullptr
  // to memcmp.
  byte_reader_t r(header, HEADER_SIZE);
  if (memcmp(r.take(sizeof MAGIC), MAGIC, sizeof MAGIC) != 0) return false;
  if (r.u32() != SHEET_FORMAT_VERSION || r.u32() != key.tile_size) return false;
  // The whole digest is compared, so an entry under the right name but made from other bytes is
  // refused.
  if (memcmp(r.take(16), key.content, 16) != 0) return false;
  table_size = r.u64();
  word_count = r.u64();
  // Each size is checked against what the entry holds before it is used.
  uint64_t rest = entry_size - HEADER_SIZE - CHECKSUM_SIZE;
  // The order keeps the sums from wrapping: the word count is bounded by division before it is
  // doubled. An entry of 1056 bytes leaves 1000 after header and checksum; with a table of 200 the
  // word count must be exactly 400. A `rest` that wrapped for too small an entry is caught by the
  // first test.
  return entry_size >= HEADER_SIZE + CHECKSUM_SIZE && table_size <= rest && word_count <= (rest - table_size) / 2 &&
         table_size + 2 * word_count == rest;
}

// Reads an entry's table into `sheet` (all but its words).
bool parse_table(const uint8_t* table, size_t size, uint64_t word_count, uint32_t t, sheet_t& sheet,
                 png_messages_t& messages) {
  byte_reader_t r(table, size);
  sheet.width = r.u32();
  sheet.height = r.u32();
  if (t == 0 || sheet.width % t != 0 || sheet.height % t != 0) return false;
  sheet.tiles_across = sheet.width / t;
  uint32_t message_count = r.u32();
  messages.clear();
  // Stops at the first failed read, so a damaged count cannot keep it running past the table's
  // end.
  for (uint32_t i = 0; i < message_count && r.ok(); i++) {
    uint8_t stream = static_cast<uint8_t>(r.number(1));
    uint32_t length = r.u32();
    const uint8_t* text = r.take(length);
    if (!text || (stream != 1 && stream != 2)) return false;
    messages.push_back({stream == 2, std::string(reinterpret_cast<const char*>(text), length)});
  }
  uint64_t tile_count = r.u32();
  // The count must fit both the sheet's size and the bytes left, which also bounds the reserve
  // below by the entry's real size.
  if (!r.ok() || tile_count != uint64_t(sheet.tiles_across) * (sheet.height / t) ||
      tile_count * TILE_RECORD_SIZE != r.remaining()) {
    return false;
  }
  sheet.tiles.clear();
  sheet.tiles.reserve(static_cast<size_t>(tile_count));
  // Running total of the words kept so far, from which each tile's first_word follows: counts of
  // 10, 0 and 5 give 0, 10 and 10, and a total of 15.
  uint64_t kept = 0;
  for (uint64_t i = 0; i < tile_count; i++) {
    encoded_tile_t tile;
    tile.x = r.u16();
    tile.y = r.u16();
    tile.w = r.u16();
    tile.h = r.u16();
    tile.word_count = r.u64();
    tile.first_word = static_cast<size_t>(kept);
    // Tiles of more words than an IMG node holds keep only their count.
    if (tile.word_count <= pak_format::MAX_IMAGE_WORDS) kept += tile.word_count;
    sheet.tiles.push_back(tile);
  }
  // The total must match the header's count, or a tile would point past the end of the words.
  return r.ok() && kept == word_count;
}

// Whether `n` words are `h` rows of runs as the tile encoder writes them for
// a box `w` pixels wide: each row a first run (skip, count, colours), then
// runs of a skip and a count of at least one, then a word 0; no run reaches
// past the box, and every colour is a 15-bit colour or a special one.
bool rows_fit_box(const uint16_t* words, uint64_t n, uint32_t w, uint32_t h) {
  uint64_t at = 0;
  // The colours are most of the words: their check is one running maximum,
  // which the compiler does many words at a time. A 15-bit colour is below
  // 0x8000 and a special one below 0x8000 + SPECIAL_COLOUR_COUNT, so every
  // code fits when the largest is below that.
  auto colours_fit = [&](uint32_t count) {
    if (count > n - at) return false;
    const uint16_t* colours = words + at;
    uint16_t largest = 0;
    for (uint32_t i = 0; i < count; i++) largest = std::max(largest, colours[i]);
    at += count;
    return largest < 0x8000 + SPECIAL_COLOUR_COUNT;
  };
  for (uint32_t row = 0; row < h; row++) {
    if (n - at < 2) return false;
    uint32_t skip = words[at], count = words[at + 1];
    at += 2;
    // Only a wholly transparent row has a first run without colours.
    if (count == 0 && skip != w) return false;
    uint64_t x = uint64_t(skip) + count;
    if (x > w || !colours_fit(count)) return false;
    for (;;) {
      if (at >= n) return false;
      skip = words[at++];
      if (skip == 0) break;
      if (at >= n) return false;
      count = words[at++];
      x += uint64_t(skip) + count;
      if (count == 0 || x > w || !colours_fit(count)) return false;
    }
  }
  return at == n;
}

// Whether an entry's sheet is one the decoder and the encoder could have
// made: inside the decoder's edge limit, every box inside its tile, no tile
// with more words than its box can take, and every kept tile's words rows
// that stay inside its box. A checksum only proves that an entry is whole;
// this keeps an entry from anyone else from putting into a pak what no
// sheet gives.
bool sheet_is_well_formed(const sheet_t& sheet, uint32_t t) {
  if (sheet.width == 0 || sheet.height == 0 || sheet.width > MAX_SHEET_EDGE || sheet.height > MAX_SHEET_EDGE) {
    return false;
  }
  for (const encoded_tile_t& tile : sheet.tiles) {
    if (tile.w == 0 || tile.h == 0) {
      // A tile without visible pixels: an empty box and no words.
      if (tile.w != 0 || tile.h != 0 || tile.word_count != 0 || tile.x > t || tile.y > t) return false;
      continue;
    }
    if (uint32_t(tile.x) + tile.w > t || uint32_t(tile.y) + tile.h > t) return false;
    // A row of w pixels takes at most ceil(3w / 2) + 2 words.
    if (tile.word_count > uint64_t(tile.h) * ((3 * uint64_t(tile.w) + 1) / 2 + 2)) return false;
    if (tile.word_count > pak_format::MAX_IMAGE_WORDS) continue;  // only its count is kept
    if (!rows_fit_box(sheet.words_of(tile), tile.word_count, tile.w, tile.h)) return false;
  }
  return true;
}

// Turns words read as little-endian bytes into host order.
void words_from_entry(std::vector<uint16_t>& words) {
  if constexpr (std::endian::native != std::endian::little) {
    for (uint16_t& w : words) w = static_cast<uint16_t>(w >> 8 | w << 8);
  }
}

} // namespace

std::vector<uint8_t> encode_sheet_entry(const sheet_key_t& key, const sheet_t& sheet, const png_messages_t& messages,
                                        const std::string& secret) {
  std::vector<uint8_t> out = encode_head(key, sheet, messages);
  std::vector<uint8_t> converted;
  const uint8_t* words = words_as_bytes(sheet, converted);
  uint64_t checksum = entry_checksum(out, words, sheet.word_count() * 2, secret);
  out.insert(out.end(), words, words + sheet.word_count() * 2);
  put_u64(out, checksum);
  return out;
}

bool decode_sheet_entry(const uint8_t* bytes, size_t size, const sheet_key_t& key, sheet_t& sheet,
                        png_messages_t& messages, const std::string& secret) {
  uint64_t table_size = 0, word_count = 0;
  if (size < HEADER_SIZE + CHECKSUM_SIZE || !parse_header(bytes, size, key, table_size, word_count)) return false;
  if (!parse_table(bytes + HEADER_SIZE, static_cast<size_t>(table_size), word_count, key.tile_size, sheet,
                   messages)) {
    return false;
  }
  const uint8_t* words = bytes + HEADER_SIZE + table_size;
  sheet.viewed_words = nullptr;
  sheet.viewed_count = 0;
  sheet.view_holder.reset();
  sheet.words.resize(static_cast<size_t>(word_count));
  if (!sheet.words.empty()) memcpy(sheet.words.data(), words, sheet.words.size() * 2);
  words_from_entry(sheet.words);
  std::vector<uint8_t> head(bytes, words);
  byte_reader_t checksum(words + word_count * 2, CHECKSUM_SIZE);
  return checksum.u64() == entry_checksum(head, words, static_cast<size_t>(word_count) * 2, secret) &&
         sheet_is_well_formed(sheet, key.tile_size);
}

sheet_store_t::sheet_store_t(std::string folder, uint64_t cap)
    : root(std::move(folder)), entries_dir(root + "/sheets"), cap_bytes(cap) {}

int64_t sheet_store_t::now_seconds() const {
  return clock ? clock() : static_cast<int64_t>(time(nullptr));
}

void sheet_store_t::load_identities() {
  if (identities_loaded.load()) return;
  std::lock_guard<std::mutex> lock(setup);
  if (identities_loaded.load()) return;
  uint64_t size = 0;
  file_t file;
  if (top.open_file(IDENTITIES_NAME, file, size)) {
    std::vector<uint8_t> bytes;
    // An index that cannot be read whole or fails its checks is left
    // empty, and written anew at the end of the run.
    if (size > MAX_IDENTITIES_BYTES || !read_whole(file, bytes, static_cast<size_t>(size)) ||
        !identities.decode(bytes.data(), bytes.size(), secret)) {
      identities.mark_changed();
    }
  } else if (errno != ENOENT) {
    identities.mark_changed();
  }
  identities_loaded = true;
}

bool sheet_store_t::known_content(const file_status_t& status, uint8_t content[16]) {
  if (disabled.load() || !open_folders()) return false;
  load_identities();
  if (!identities.known(status, content)) return false;
  known++;
  return true;
}

void sheet_store_t::remember_content(const file_status_t& status, int64_t read_at, const uint8_t content[16]) {
  if (disabled.load() || !open_folders()) return;
  load_identities();
  identities.remember(status, read_at, content);
}

void sheet_store_t::save_identities() {
  if (disabled.load() || !folders_open.load() || !identities_loaded.load() || !identities.changed()) return;
  std::vector<uint8_t> bytes = identities.encode(secret);
  std::string temp = std::string(IDENTITIES_NAME) + "." + std::to_string(current_process_id()) + "." +
                     std::to_string(temp_counter++) + TEMP_SUFFIX;
  file_t file;
  if (!top.create_file(temp, file)) return;
  std::string temp_path = root + "/" + temp;
  register_temp_file(temp_path.c_str());
  bool ok = file.write_all(bytes.data(), bytes.size());
  ok = file.close() && ok;
  // Of two runs saving at once the last one's index stays; each is whole.
  if (!ok || !top.rename_file(temp, IDENTITIES_NAME)) top.remove_file(temp);
  unregister_temp_file(temp_path.c_str());
}

std::string sheet_store_t::entry_path(const sheet_key_t& key) const {
  return entries_dir + "/" + key.name() + ENTRY_SUFFIX;
}

namespace {

// Reads the entry open as `fd`, of `size` bytes, into `sheet`: the header and
// the table first, then the words straight into their place.
bool read_entry(file_t& fd, uint64_t size, const sheet_key_t& key, sheet_t& sheet, png_messages_t& messages,
                const std::string& secret) {
  std::vector<uint8_t> head;
  uint64_t table_size = 0, word_count = 0;
  if (size < HEADER_SIZE + CHECKSUM_SIZE || !read_whole(fd, head, HEADER_SIZE) ||
      !parse_header(head.data(), size, key, table_size, word_count)) {
    return false;
  }
  std::vector<uint8_t> table;
  if (!read_whole(fd, table, static_cast<size_t>(table_size)) ||
      !parse_table(table.data(), table.size(), word_count, key.tile_size, sheet, messages)) {
    return false;
  }
  head.insert(head.end(), table.begin(), table.end());
  sheet.words.clear();
  sheet.viewed_words = nullptr;
  sheet.viewed_count = 0;
  sheet.view_holder.reset();
  // Where the words lie in the entry as they are in memory (little-endian,
  // at an even offset), the sheet takes them from the entry's mapped pages:
  // no memory of its own to clear, nothing copied. Entries are replaced only
  // whole, by a rename, so the mapped bytes stay what was checked.
  if constexpr (std::endian::native == std::endian::little) {
    if (word_count > 0 && head.size() % alignof(uint16_t) == 0) {
      if (std::shared_ptr<const uint8_t> bytes = map_file_bytes(fd, static_cast<size_t>(size))) {
        const uint8_t* words = bytes.get() + head.size();
        byte_reader_t stored(words + word_count * 2, CHECKSUM_SIZE);
        if (memcmp(bytes.get(), head.data(), head.size()) != 0 ||
            stored.u64() != entry_checksum(head, words, static_cast<size_t>(word_count) * 2, secret)) {
          return false;
        }
        std::vector<uint16_t>().swap(sheet.words);
        sheet.viewed_words = reinterpret_cast<const uint16_t*>(words);
        sheet.viewed_count = static_cast<size_t>(word_count);
        sheet.view_holder = std::move(bytes);
        return sheet_is_well_formed(sheet, key.tile_size);
      }
    }
  }
  sheet.words.resize(static_cast<size_t>(word_count));
  std::vector<uint8_t> checksum;
  if (!read_into(fd, sheet.words.data(), sheet.words.size() * 2) || !read_whole(fd, checksum, CHECKSUM_SIZE)) {
    return false;
  }
  byte_reader_t stored(checksum.data(), CHECKSUM_SIZE);
  if (stored.u64() != entry_checksum(head, reinterpret_cast<const uint8_t*>(sheet.words.data()),
                                     sheet.words.size() * 2, secret)) {
    return false;
  }
  words_from_entry(sheet.words);
  return sheet_is_well_formed(sheet, key.tile_size);
}

} // namespace

bool sheet_store_t::get(const sheet_key_t& key, sheet_t& sheet, png_messages_t& messages) {
  if (disabled.load() || !open_folders()) return false;
  std::string name = key.name() + ENTRY_SUFFIX;
  uint64_t size = 0;
  file_t file;
  if (!sheets.open_file(name, file, size)) {
    misses++;
    // Something there that is not a regular file of the user's is no entry.
    if (errno == EINVAL) {
      damaged++;
      sheets.remove_file(name);
    }
    return false;
  }
  bool good = size <= cap_bytes && read_entry(file, size, key, sheet, messages, secret);
  if (good) {
    // The modification time orders entries for trimming; failing to set it
    // (a folder only readable) costs nothing but the order.
    file.touch();
  }
  file.close();
  if (!good) {
    damaged++;
    misses++;
    sheets.remove_file(name);
    return false;
  }
  hits++;
  return true;
}

bool sheet_store_t::open_folders() {
  if (folders_open.load()) return true;
  std::lock_guard<std::mutex> lock(setup);
  if (folders_open.load()) return true;
  if (disabled.load()) return false;
  std::string problem;
  if (!top.open(root, problem)) {
    turn_off(root, problem);
    return false;
  }
  if (!sheets.open_inside(top, "sheets", problem)) {
    turn_off(entries_dir, problem);
    return false;
  }
  if (!load_secret(problem)) {
    turn_off(root + "/" + SECRET_NAME, problem);
    return false;
  }
  folders_open = true;
  return true;
}

bool sheet_store_t::load_secret(std::string& problem) {
  // Three tries: another run may make the key between a look and a link.
  for (int attempt = 0; attempt < 3; attempt++) {
    uint64_t size = 0;
    uint32_t permissions = 0;
    file_t file;
    bool found = top.open_file(SECRET_NAME, file, size, &permissions);
    bool usable = false;
    if (found) {
      std::string bytes(SECRET_BYTES, '\0');
      usable = size == SECRET_BYTES && (permissions & 077) == 0 && read_into(file, bytes.data(), bytes.size());
      file.close();
      if (usable) {
        secret = std::move(bytes);
        return true;
      }
    } else if (errno != ENOENT && errno != EINVAL) {
      problem = error_text(errno);
      return false;
    }
    // None yet, or one that others could read or that is damaged: a new one,
    // which makes every entry written with the old one a miss.
    std::string fresh(SECRET_BYTES, '\0');
    std::string temp = std::string(SECRET_NAME) + "." + std::to_string(current_process_id()) + "." +
                       std::to_string(temp_counter++) + TEMP_SUFFIX;
    file_t out;
    if (!top.create_file(temp, out) || !random_bytes(fresh.data(), fresh.size())) {
      problem = error_text(errno);
      if (out.is_open()) {
        out.close();
        top.remove_file(temp);
      }
      return false;
    }
    bool saved = out.write_all(fresh.data(), fresh.size());
    saved = out.close() && saved;
    // A key only others could read is replaced; a missing one is linked in,
    // so that of two runs making one at once, both take the first.
    bool placed = saved && (found ? top.rename_file(temp, SECRET_NAME) : top.link_file(temp, SECRET_NAME));
    int error = errno;
    top.remove_file(temp);
    if (!saved) {
      problem = error_text(error);
      return false;
    }
    if (placed) {
      secret = std::move(fresh);
      return true;
    }
    if (error != EEXIST) {
      problem = error_text(error);
      return false;
    }
  }
  problem = "its key keeps changing";
  return false;
}

void sheet_store_t::put(const sheet_key_t& key, const sheet_t& sheet, const png_messages_t& messages) {
  if (disabled.load() || !open_folders()) return;
  // The header and table, the words from where the sheet holds them, and
  // the checksum, in one write.
  std::vector<uint8_t> head = encode_head(key, sheet, messages);
  std::vector<uint8_t> converted;
  const uint8_t* words = words_as_bytes(sheet, converted);
  size_t word_bytes = sheet.word_count() * 2;
  std::vector<uint8_t> checksum;
  put_u64(checksum, entry_checksum(head, words, word_bytes, secret));
  byte_piece_t pieces[3] = {{head.data(), head.size()}, {words, word_bytes}, {checksum.data(), checksum.size()}};
  uint64_t entry_size = head.size() + word_bytes + checksum.size();
  std::string name = key.name() + ENTRY_SUFFIX;
  std::string temp =
      key.name() + "." + std::to_string(current_process_id()) + "." + std::to_string(temp_counter++) + TEMP_SUFFIX;
  file_t file;
  if (!sheets.create_file(temp, file) && errno == ENOENT) {
    // The folder was removed meanwhile (the cache cleared during the run).
    {
      std::lock_guard<std::mutex> lock(setup);
      folders_open = false;
    }
    if (open_folders()) sheets.create_file(temp, file);
  }
  if (!file.is_open()) {
    if (enabled()) turn_off(entries_dir, error_text(errno));
    return;
  }
  // An interrupted run removes it, like its unfinished outputs.
  std::string temp_path = entries_dir + "/" + temp;
  register_temp_file(temp_path.c_str());
  bool ok = file.write_all(pieces, 3);
  int error = errno;
  if (!file.close() && ok) {
    ok = false;
    error = errno;
  }
  if (ok && !sheets.rename_file(temp, name)) {
    ok = false;
    error = errno;
  }
  if (!ok) sheets.remove_file(temp);
  unregister_temp_file(temp_path.c_str());
  if (!ok) {
    turn_off(entries_dir, error_text(error));
    return;
  }
  written++;
  if ((written_bytes_since_trim += entry_size) > cap_bytes) trim();
}

void sheet_store_t::trim() {
  if (disabled.load() || !folders_open.load()) return;
  std::lock_guard<std::mutex> lock(mutex);
  written_bytes_since_trim = 0;
  std::vector<private_entry_t> files;
  if (!sheets.list_files(files)) return;
  std::vector<private_entry_t> entries;
  uint64_t total = 0;
  time_t now = time(nullptr);
  for (private_entry_t& f : files) {
    if (ends_with(f.name, TEMP_SUFFIX)) {
      if (now - f.modified_seconds > STALE_TEMP_SECONDS) sheets.remove_file(f.name);
    } else if (ends_with(f.name, ENTRY_SUFFIX)) {
      total += f.size;
      entries.push_back(std::move(f));
    }
  }
  if (total <= cap_bytes) return;
  std::sort(entries.begin(), entries.end(), [](const private_entry_t& a, const private_entry_t& b) {
    if (a.modified_seconds != b.modified_seconds) return a.modified_seconds < b.modified_seconds;
    return a.modified_nanoseconds < b.modified_nanoseconds;
  });
  uint64_t target = cap_bytes / 10 * 9;
  for (const private_entry_t& e : entries) {
    if (total <= target) break;
    if (sheets.remove_file(e.name) || errno == ENOENT) total -= e.size;
  }
}

void sheet_store_t::turn_off(const std::string& what, const std::string& reason) {
  std::lock_guard<std::mutex> lock(mutex);
  if (disabled.exchange(true)) return;
  failed_folder = what;
  failed_reason = reason;
}

void sheet_store_t::print_warning_once() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!disabled.load() || warned) return;
  warned = true;
  stderr_printf("WARNING: cannot use the cache folder %s (%s), compiling without it\n", failed_folder.c_str(),
                failed_reason.c_str());
}
