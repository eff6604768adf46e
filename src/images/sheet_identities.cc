/*
 * Keeps a map from device and inode to the digest a file's bytes had when last read, and turns
 * that map into a checksummed byte string and back. A lookup succeeds only when size and times
 * still match and the record passes trusted; otherwise the caller has to hash the file and hand
 * the result to remember. One mutex guards the map and the dirty flag, which tells whether the
 * index needs writing.
 */
#include "images/sheet_identities.h"

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

const char MAGIC[8] = {'P', 'K', 'S', 'M', 'I', 'D', 'S', 0x1a};
constexpr uint32_t VERSION = 1;
constexpr size_t HEADER_SIZE = 8 + 4 + 4;
// Comes to 72 bytes, so an index of one record is 16 + 72 + 8 = 96 bytes. It has to agree with the
// fields that encode writes and decode reads, in the same order.
constexpr size_t RECORD_SIZE = 3 * 8 + 8 + 4 + 8 + 4 + 8 + 16;
constexpr size_t CHECKSUM_SIZE = 8;

void put(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Moves the caller's pointer on and checks no bounds, so the size must be proven beforehand.
uint64_t take(const uint8_t*& at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint64_t(at[i]) << (8 * i);
  at += bytes;
  return v;
}

// XXH3 accepts no secret below its minimum size, so a shorter one gives the unkeyed checksum.
// Encoding and decoding need the same secret to agree.
uint64_t checksum(const uint8_t* bytes, size_t size, const std::string& secret) {
  if (secret.size() >= XXH3_SECRET_SIZE_MIN) return XXH3_64bits_withSecret(bytes, size, secret.data(), secret.size());
  return XXH3_64bits(bytes, size);
}

// Files with both numbers 0 would all share one key in the map.
bool has_identity(const file_status_t& status) {
  return status.kind == file_kind_t::regular && (status.device != 0 || status.inode != 0);
}

// Device and inode are left out because the map lookup has already matched them.
bool matches(const sheet_identity_record_t& r, const file_status_t& s) {
  return r.size == s.size && r.modified_seconds == s.modified_seconds &&
         r.modified_nanoseconds == s.modified_nanoseconds && r.changed_seconds == s.changed_seconds &&
         r.changed_nanoseconds == s.changed_nanoseconds;
}

} // namespace

// With a read at second 1000, times up to 998 pass and 999 fails. The present time plays no part,
// so a record's verdict changes only when the record is replaced.
bool sheet_identities_t::trusted(const sheet_identity_record_t& r) {
  // Times kept to whole seconds only come from file systems (FAT, some
  // network shares) whose clock may not be this machine's: two writes a
  // fraction of a second apart show the same times however long ago they were.
  if (r.modified_nanoseconds == 0 && r.changed_nanoseconds == 0) return false;
  // Times in the same second as the read, or later, or just before it, may
  // not have moved for a write that came after the read began.
  return r.modified_seconds <= r.read_at - RACY_SECONDS && r.changed_seconds <= r.read_at - RACY_SECONDS;
}

bool sheet_identities_t::known(const file_status_t& status, uint8_t content[16]) const {
  if (!has_identity(status)) return false;
  std::lock_guard<std::mutex> guard(lock);
  auto found = records.find({status.device, status.inode});
  if (found == records.end() || !matches(found->second, status) || !trusted(found->second)) return false;
  memcpy(content, found->second.content, 16);
  return true;
}

void sheet_identities_t::remember(const file_status_t& status, int64_t read_at, const uint8_t content[16]) {
  if (!has_identity(status)) return;
  sheet_identity_record_t r;
  r.device = status.device;
  r.inode = status.inode;
  r.size = status.size;
  r.modified_seconds = status.modified_seconds;
  r.modified_nanoseconds = status.modified_nanoseconds;
  r.changed_seconds = status.changed_seconds;
  r.changed_nanoseconds = status.changed_nanoseconds;
  r.read_at = read_at;
  memcpy(r.content, content, 16);
  std::lock_guard<std::mutex> guard(lock);
  // A new key gets a zeroed record here, which is not trusted and so is overwritten below.
  sheet_identity_record_t& kept = records[{r.device, r.inode}];
  // A trusted record of the same file and bytes stays as it is, so that an
  // index nothing new was learnt for is not written again.
  if (matches(kept, status) && memcmp(kept.content, content, 16) == 0 && trusted(kept) && kept.read_at <= read_at &&
      kept.device == r.device && kept.inode == r.inode) {
    return;
  }
  // A file changed at second 1000 and read at 1001 is not trusted; reading it again at 1005 lands
  // here and makes it so.
  kept = r;
  dirty = true;
}

// Encoding does not clear the flag; only a successful decode does.
bool sheet_identities_t::changed() const {
  std::lock_guard<std::mutex> guard(lock);
  return dirty;
}

void sheet_identities_t::mark_changed() {
  std::lock_guard<std::mutex> guard(lock);
  dirty = true;
}

size_t sheet_identities_t::size() const {
  std::lock_guard<std::mutex> guard(lock);
  return records.size();
}

std::vector<uint8_t> sheet_identities_t::encode(const std::string& secret) const {
  std::vector<const sheet_identity_record_t*> kept;
  {
    std::lock_guard<std::mutex> guard(lock);
    kept.reserve(records.size());
    for (const auto& entry : records) kept.push_back(&entry.second);
  }
  // The most recently read first, so that a full index drops the oldest;
  // then by identity, so that the same records give the same bytes.
  std::sort(kept.begin(), kept.end(), [](const sheet_identity_record_t* a, const sheet_identity_record_t* b) {
    if (a->read_at != b->read_at) return a->read_at > b->read_at;
    if (a->device != b->device) return a->device < b->device;
    return a->inode < b->inode;
  });
  // decode refuses an index with more records than this.
  if (kept.size() > MAX_RECORDS) kept.resize(MAX_RECORDS);
  std::vector<uint8_t> out(MAGIC, MAGIC + sizeof MAGIC);
  out.reserve(HEADER_SIZE + kept.size() * RECORD_SIZE + CHECKSUM_SIZE);
  put(out, VERSION, 4);
  put(out, kept.size(), 4);
  for (const sheet_identity_record_t* r : kept) {
    put(out, r->device, 8);
    put(out, r->inode, 8);
    put(out, r->size, 8);
    // The cast keeps the bits, so a time before 1970 survives: -1 is written as eight 0xFF bytes
    // and decode casts it back to -1.
    put(out, static_cast<uint64_t>(r->modified_seconds), 8);
    put(out, r->modified_nanoseconds, 4);
    put(out, static_cast<uint64_t>(r->changed_seconds), 8);
    put(out, r->changed_nanoseconds, 4);
    put(out, static_cast<uint64_t>(r->read_at), 8);
    out.insert(out.end(), r->content, r->content + 16);
  }
  // The checksum is computed before put appends anything, so it covers exactly the bytes ahead of
  // it.
  put(out, checksum(out.data(), out.size(), secret), 8);
  return out;
}

bool sheet_identities_t::decode(const uint8_t* bytes, size_t size, const std::string& secret) {
  std::unordered_map<file_key_t, sheet_identity_record_t, file_key_hash_t> read;
  // Takes the lock itself, so it must not be called with the lock held. Old records go too, and
  // dirty stays as it was.
  auto fail = [this]() {
    std::lock_guard<std::mutex> guard(lock);
    records.clear();
    return false;
  };
  if (size < HEADER_SIZE + CHECKSUM_SIZE || memcmp(bytes, MAGIC, sizeof MAGIC) != 0) return fail();
  const uint8_t* at = bytes + sizeof MAGIC;
  uint64_t version = take(at, 4), count = take(at, 4);
  // Bounding the count first keeps the product from overflowing. The exact size, 168 bytes for two
  // records, is what keeps each take in the loop inside the buffer.
  if (version != VERSION || count > MAX_RECORDS || size != HEADER_SIZE + count * RECORD_SIZE + CHECKSUM_SIZE) {
    return fail();
  }
  const uint8_t* end = bytes + size - CHECKSUM_SIZE;
  // A copy, since take advances its pointer.
  const uint8_t* stored = end;
  if (take(stored, 8) != checksum(bytes, size - CHECKSUM_SIZE, secret)) return fail();
  for (uint64_t i = 0; i < count; i++) {
    sheet_identity_record_t r;
    r.device = take(at, 8);
    r.inode = take(at, 8);
    r.size = take(at, 8);
    r.modified_seconds = static_cast<int64_t>(take(at, 8));
    r.modified_nanoseconds = static_cast<uint32_t>(take(at, 4));
    r.changed_seconds = static_cast<int64_t>(take(at, 8));
    r.changed_nanoseconds = static_cast<uint32_t>(take(at, 4));
    r.read_at = static_cast<int64_t>(take(at, 8));
    memcpy(r.content, at, 16);
    at += 16;
    if (r.modified_nanoseconds >= 1000000000u || r.changed_nanoseconds >= 1000000000u) return fail();
    // encode writes each key once, so a repeated one marks the index as damaged.
    if (!read.emplace(file_key_t{r.device, r.inode}, r).second) return fail();
  }
  // Records are swapped in only after all of them passed, so no other thread sees half an index.
  std::lock_guard<std::mutex> guard(lock);
  records = std::move(read);
  dirty = false;
  return true;
}
