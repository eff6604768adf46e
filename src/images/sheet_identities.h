#ifndef PAKSMITH_IMAGES_SHEET_IDENTITIES_H
#define PAKSMITH_IMAGES_SHEET_IDENTITIES_H

// What the sheet store knows of sheet files without reading them: for each
// file read before, its identity as the file system gives it (device, inode,
// size, modification and change times to the nanosecond) and the digest of
// the bytes it held then. A compile that finds a sheet file with the same
// identity takes the digest from here and the encoded sheet from the store,
// and neither reads nor hashes the file.
//
// Writing a file moves its modification time, and anything that sets that
// time back (or renames another file into its place, or changes its
// permissions) moves its change time, which no program can set. Times are
// kept only as finely as the file system's clock ticks, though: a file
// written twice within one tick, once before it was read and once after,
// shows the same times both ways. So a record is trusted only when both
// times are clearly older than the moment the file's reading began, at least
// two whole seconds (which also covers file systems that keep times to two
// seconds); any other record is hashed again, and once a later read finds
// its times old enough the record is trusted from then on. Times kept to
// whole seconds only (both nanosecond parts 0) are never trusted. Each record keeps
// the time of its own read, so a record carried over from an older index is
// judged by the read that made it.
//
// The index is kept in the store's folder as one file, checked on read with
// a checksum keyed by the store's secret: an index that fails is ignored
// (every sheet is read and hashed) and written anew. Its layout, every
// number little-endian:
//
//   magic "PKSMIDS\x1a" (8 bytes), version (u32), record count (u32);
//   each record: device, inode, size (u64 each), modification time (i64
//     seconds, u32 nanoseconds), change time (the same), the time its read
//     began (i64 seconds), digest of the bytes (16);
//   the XXH3-64 checksum of all bytes before it (u64).
//
// Every member may be called from several threads at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.h"

struct sheet_identity_record_t {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified_seconds = 0;
  uint32_t modified_nanoseconds = 0;
  int64_t changed_seconds = 0;
  uint32_t changed_nanoseconds = 0;
  int64_t read_at = 0;  // seconds since 1970, taken before the file was opened
  uint8_t content[16] = {};
};

class sheet_identities_t {
public:
  // Records beyond this many are dropped when the index is encoded, the
  // least recently read first.
  static constexpr size_t MAX_RECORDS = size_t(1) << 16;
  // How much older than their read a record's times must be to trust it.
  static constexpr int64_t RACY_SECONDS = 2;

  // Whether `record` may be trusted for a file whose status matches it.
  static bool trusted(const sheet_identity_record_t& record);

  // The digest of the bytes of the file whose status is `status`, when a
  // trusted record matches its identity; false otherwise.
  bool known(const file_status_t& status, uint8_t content[16]) const;
  // Notes that the file of status `status` (taken on the open file before
  // its bytes were read), whose reading began at `read_at`, held bytes of
  // the digest `content`. A status without an identity is not noted.
  void remember(const file_status_t& status, int64_t read_at, const uint8_t content[16]);

  // Whether anything was noted since the index was decoded (or it was found
  // damaged): only then is it worth writing.
  bool changed() const;
  void mark_changed();
  size_t size() const;

  // The index's bytes, keyed with `secret`.
  std::vector<uint8_t> encode(const std::string& secret) const;
  // Replaces the records with those of `bytes`; false, with no records
  // left, when the bytes are not a whole, undamaged index checked with `secret`.
  bool decode(const uint8_t* bytes, size_t size, const std::string& secret);

private:
  struct file_key_t {
    uint64_t device, inode;
    bool operator==(const file_key_t& o) const { return device == o.device && inode == o.inode; }
  };
  struct file_key_hash_t {
    size_t operator()(const file_key_t& k) const {
      return std::hash<uint64_t>()(k.inode * 0x9E3779B97F4A7C15ull ^ k.device);
    }
  };

  mutable std::mutex lock;
  std::unordered_map<file_key_t, sheet_identity_record_t, file_key_hash_t> records;
  bool dirty = false;
};

#endif
