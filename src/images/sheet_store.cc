#include "images/sheet_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "utils/stderr_print.h"

namespace {

const char MAGIC[8] = {'P', 'K', 'S', 'M', 'S', 'H', 'T', 0x1a};
constexpr size_t HEADER_SIZE = 8 + 4 + 4 + 16 + 8;
constexpr size_t CHECKSUM_SIZE = 8;
constexpr size_t TILE_RECORD_SIZE = 4 * 2 + 8;
const char ENTRY_SUFFIX[] = ".sheet";
const char TEMP_SUFFIX[] = ".tmp";
// Temporary files older than this belong to runs that ended on the way.
constexpr time_t STALE_TEMP_SECONDS = 3600;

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

void put_bytes(std::vector<uint8_t>& out, const void* bytes, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), b, b + n);
}

// Reads little-endian numbers from a byte range, failing (and staying
// failed) instead of reading past its end.
class byte_reader_t {
public:
  byte_reader_t(const uint8_t* bytes, size_t size) : at(bytes), left(size) {}
  bool ok() const { return good; }
  size_t remaining() const { return left; }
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

void digest_bytes(const XXH128_hash_t& h, uint8_t out[16]) {
  XXH128_canonical_t c;
  XXH128_canonicalFromHash(&c, h);
  memcpy(out, c.digest, 16);
}

bool read_whole(int fd, std::vector<uint8_t>& bytes, size_t size) {
  bytes.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, bytes.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_whole(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ends_with(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// True when `path` is a folder, made now or before.
bool make_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

} // namespace

std::string sheet_key_t::name() const {
  static const char HEX[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : id) {
    s += HEX[b >> 4];
    s += HEX[b & 15];
  }
  return s;
}

sheet_key_t make_sheet_key(const uint8_t* bytes, size_t size, int tile_size) {
  sheet_key_t key;
  digest_bytes(XXH3_128bits(bytes, size), key.content);
  key.tile_size = static_cast<uint32_t>(tile_size);
  std::vector<uint8_t> named;
  put_bytes(named, MAGIC, sizeof MAGIC);
  put_u32(named, SHEET_FORMAT_VERSION);
  put_u32(named, key.tile_size);
  put_bytes(named, key.content, sizeof key.content);
  digest_bytes(XXH3_128bits(named.data(), named.size()), key.id);
  return key;
}

std::vector<uint8_t> encode_sheet_entry(const sheet_key_t& key, const sheet_t& sheet) {
  std::vector<uint8_t> out;
  out.reserve(HEADER_SIZE + 64 + sheet.tiles.size() * TILE_RECORD_SIZE + sheet.words.size() * 2 + CHECKSUM_SIZE);
  put_bytes(out, MAGIC, sizeof MAGIC);
  put_u32(out, SHEET_FORMAT_VERSION);
  put_u32(out, key.tile_size);
  put_bytes(out, key.content, sizeof key.content);
  put_u64(out, 0);  // the payload size, filled in below
  size_t payload_start = out.size();
  put_u32(out, sheet.width);
  put_u32(out, sheet.height);
  put_u32(out, static_cast<uint32_t>(sheet.messages.size()));
  for (const sheet_message_t& m : sheet.messages) {
    out.push_back(m.to_stderr ? 2 : 1);
    put_u32(out, static_cast<uint32_t>(m.text.size()));
    put_bytes(out, m.text.data(), m.text.size());
  }
  put_u32(out, static_cast<uint32_t>(sheet.tiles.size()));
  for (const encoded_tile_t& t : sheet.tiles) {
    put_u16(out, t.x);
    put_u16(out, t.y);
    put_u16(out, t.w);
    put_u16(out, t.h);
    put_u64(out, t.word_count);
  }
  put_u64(out, sheet.words.size());
  for (uint16_t w : sheet.words) put_u16(out, w);
  uint64_t payload = out.size() - payload_start;
  for (int i = 0; i < 8; i++) out[payload_start - 8 + size_t(i)] = static_cast<uint8_t>(payload >> (8 * i));
  put_u64(out, XXH3_64bits(out.data(), out.size()));
  return out;
}

bool decode_sheet_entry(const uint8_t* bytes, size_t size, const sheet_key_t& key, sheet_t& sheet) {
  if (size < HEADER_SIZE + CHECKSUM_SIZE) return false;
  byte_reader_t checksum(bytes + size - CHECKSUM_SIZE, CHECKSUM_SIZE);
  if (checksum.u64() != XXH3_64bits(bytes, size - CHECKSUM_SIZE)) return false;
  byte_reader_t r(bytes, size - CHECKSUM_SIZE);
  if (memcmp(r.take(sizeof MAGIC), MAGIC, sizeof MAGIC) != 0) return false;
  if (r.u32() != SHEET_FORMAT_VERSION || r.u32() != key.tile_size) return false;
  if (memcmp(r.take(16), key.content, 16) != 0) return false;
  if (r.u64() != r.remaining()) return false;

  sheet.width = r.u32();
  sheet.height = r.u32();
  uint32_t t = key.tile_size;
  if (t == 0 || sheet.width % t != 0 || sheet.height % t != 0) return false;
  sheet.tiles_across = sheet.width / t;
  uint32_t message_count = r.u32();
  sheet.messages.clear();
  for (uint32_t i = 0; i < message_count && r.ok(); i++) {
    uint8_t stream = static_cast<uint8_t>(r.number(1));
    uint32_t length = r.u32();
    const uint8_t* text = r.take(length);
    if (!text || (stream != 1 && stream != 2)) return false;
    sheet.messages.push_back({stream == 2, std::string(reinterpret_cast<const char*>(text), length)});
  }
  uint64_t tile_count = r.u32();
  if (!r.ok() || tile_count != uint64_t(sheet.tiles_across) * (sheet.height / t) ||
      tile_count > r.remaining() / TILE_RECORD_SIZE) {
    return false;
  }
  sheet.tiles.clear();
  sheet.tiles.reserve(static_cast<size_t>(tile_count));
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
    if (tile.word_count <= 65535) kept += tile.word_count;
    sheet.tiles.push_back(tile);
  }
  uint64_t word_count = r.u64();
  if (!r.ok() || word_count != kept || word_count != r.remaining() / 2 || r.remaining() % 2 != 0) return false;
  const uint8_t* words = r.take(static_cast<size_t>(word_count) * 2);
  sheet.words.resize(static_cast<size_t>(word_count));
  for (size_t i = 0; i < sheet.words.size(); i++) {
    sheet.words[i] = static_cast<uint16_t>(words[2 * i] | words[2 * i + 1] << 8);
  }
  return r.ok();
}

sheet_store_t::sheet_store_t(std::string folder, uint64_t cap)
    : root(std::move(folder)), entries_dir(root + "/sheets"), cap_bytes(cap) {}

std::string sheet_store_t::entry_path(const sheet_key_t& key) const {
  return entries_dir + "/" + key.name() + ENTRY_SUFFIX;
}

bool sheet_store_t::get(const sheet_key_t& key, sheet_t& sheet) {
  if (disabled.load()) return false;
  std::string path = entry_path(key);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    misses++;
    return false;
  }
  struct stat st;
  std::vector<uint8_t> bytes;
  bool good = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= cap_bytes &&
              read_whole(fd, bytes, static_cast<size_t>(st.st_size)) &&
              decode_sheet_entry(bytes.data(), bytes.size(), key, sheet);
  if (good) {
    // The modification time orders entries for trimming; failing to set it
    // (a folder only readable) costs nothing but the order.
    futimens(fd, nullptr);
  }
  close(fd);
  if (!good) {
    damaged++;
    misses++;
    unlink(path.c_str());
    return false;
  }
  hits++;
  return true;
}

bool sheet_store_t::make_folders() {
  if (folders_made.load()) return true;
  // Every folder on the way is created, like mkdir -p.
  for (size_t slash = root.find('/', 1); slash != std::string::npos; slash = root.find('/', slash + 1)) {
    make_folder(root.substr(0, slash));
  }
  if (!make_folder(root)) {
    turn_off(root, errno);
    return false;
  }
  if (!make_folder(entries_dir)) {
    turn_off(entries_dir, errno);
    return false;
  }
  folders_made = true;
  return true;
}

void sheet_store_t::put(const sheet_key_t& key, const sheet_t& sheet) {
  if (disabled.load() || !make_folders()) return;
  std::vector<uint8_t> bytes = encode_sheet_entry(key, sheet);
  std::string path = entry_path(key);
  std::string temp = entries_dir + "/" + key.name() + "." + std::to_string(getpid()) + "." +
                     std::to_string(temp_counter++) + TEMP_SUFFIX;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    turn_off(entries_dir, errno);
    return;
  }
  bool ok = write_whole(fd, bytes);
  int error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    turn_off(entries_dir, error);
    return;
  }
  written++;
  if ((written_bytes_since_trim += bytes.size()) > cap_bytes) trim();
}

void sheet_store_t::trim() {
  std::lock_guard<std::mutex> lock(mutex);
  written_bytes_since_trim = 0;
  DIR* dir = opendir(entries_dir.c_str());
  if (!dir) return;
  struct entry_t {
    std::string path;
    uint64_t size;
    struct timespec used;
  };
  std::vector<entry_t> entries;
  uint64_t total = 0;
  time_t now = time(nullptr);
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    bool entry = ends_with(name, ENTRY_SUFFIX);
    bool temp = ends_with(name, TEMP_SUFFIX);
    if (!entry && !temp) continue;
    std::string path = entries_dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (temp) {
      if (now - st.st_mtime > STALE_TEMP_SECONDS) unlink(path.c_str());
      continue;
    }
    entries.push_back({path, uint64_t(st.st_size), st.st_mtim});
    total += uint64_t(st.st_size);
  }
  closedir(dir);
  if (total <= cap_bytes) return;
  std::sort(entries.begin(), entries.end(), [](const entry_t& a, const entry_t& b) {
    if (a.used.tv_sec != b.used.tv_sec) return a.used.tv_sec < b.used.tv_sec;
    return a.used.tv_nsec < b.used.tv_nsec;
  });
  uint64_t target = cap_bytes / 10 * 9;
  for (const entry_t& e : entries) {
    if (total <= target) break;
    if (unlink(e.path.c_str()) == 0 || errno == ENOENT) total -= e.size;
  }
}

void sheet_store_t::turn_off(const std::string& what, int error) {
  std::lock_guard<std::mutex> lock(mutex);
  if (disabled.exchange(true)) return;
  failed_folder = what;
  failed_errno = error;
}

void sheet_store_t::print_warning_once() {
  std::lock_guard<std::mutex> lock(mutex);
  if (!disabled.load() || warned) return;
  warned = true;
  stderr_printf("WARNING: cannot use the cache folder %s (%s), compiling without it\n", failed_folder.c_str(),
                strerror(failed_errno));
}
