#ifndef PAKSMITH_IMAGES_SHEET_STORE_H
#define PAKSMITH_IMAGES_SHEET_STORE_H

// The folder of encoded sheets kept between runs, so that a sheet that did
// not change since an earlier run is read back instead of decoded and encoded
// again.
//
// Entries are found by content: the key is a digest of the sheet file's
// bytes, the tile size and SHEET_FORMAT_VERSION, so a changed sheet is a new
// key whatever its name, size or time stamp. An entry holds all that decoding
// the sheet gave: its size, the messages the decoding printed and every
// tile's box and words. Its layout, every number little-endian:
//
//   header: magic "PKSMSHT\x1a" (8 bytes), SHEET_FORMAT_VERSION (u32), tile
//     size (u32), digest of the sheet's bytes (16), table size (u64), count
//     of kept words (u64);
//   table: width, height (u32 each); message count (u32), each message a
//     stream (u8: 1 standard output, 2 standard error), a length (u32) and
//     its text; tile count (u32), each tile x, y, w, h (u16 each) and its
//     word count (u64);
//   the kept words (u16 each), then the XXH3-64 checksum of all bytes
//   before it (u64).
//
// The words come last and their number first, so that they are written from
// and read into the sheet's own memory.
//
// An entry is written under a temporary name in the cache folder and renamed
// into place, so a reader sees a whole entry or none, also when several
// processes share the folder. Reading checks the header, every length, the
// checksum and that the sheet is one decoding could give (every box inside
// its tile, every run inside its box); an entry that fails is removed and
// counts as a miss, so a damaged cache can only slow a run down.
//
// What the cache gives goes into paks, so it is used only when it is the
// user's own (platform/private_folder.h): the cache folder and its folder
// "sheets" are made with mode 0700, must be owned by the user, not writable
// by group or others and no symbolic links; entries are regular files of the
// user, opened without following links, and every file is reached relative
// to the open folder. The checksum is keyed with random bytes kept in the
// file "key" (mode 0600), so an entry copied in from another cache is a
// miss. A folder that fails these checks or cannot be created or written
// turns the store off for the rest of the run, with one warning for the
// caller to print, naming the folder and the reason. When the entries
// exceed the size cap, the least
// recently used (oldest modification time, refreshed on every hit) go first.
//
// Beside the entries the store keeps an index of the sheet files read
// (images/sheet_identities.h, the file "identities" in the cache folder), so
// that a sheet file that did not change since it was read is known by its
// identity, without reading or hashing it again.
//
// Every member may be called from several threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "images/png_reader.h"
#include "images/sheet.h"
#include "images/sheet_identities.h"
#include "platform/private_folder.h"

// The version of what an entry holds: the decoder's conversions and
// messages, the tile encoder's words and the entry layout. Any change that
// alters the words or messages a sheet gives must raise it, so that entries
// of older programs are never served; a unit test pins the encoder's output
// to this number.
constexpr uint32_t SHEET_FORMAT_VERSION = 2;

struct sheet_key_t {
  uint8_t content[16] = {};  // digest of the sheet file's bytes
  uint32_t tile_size = 0;
  uint8_t id[16] = {};       // digest of the version, the tile size and `content`: the entry's name
  std::string name() const;  // `id` as 32 hex digits
};

sheet_key_t make_sheet_key(const uint8_t* bytes, size_t size, int tile_size);
// The key of a sheet whose bytes have the digest `content`.
sheet_key_t sheet_key_of_digest(const uint8_t content[16], int tile_size);

// The entry of `sheet` (whose path is not kept) and the messages of its
// decoding under `key`.
// `secret`, when given, keys the checksum (see sheet_store_t).
std::vector<uint8_t> encode_sheet_entry(const sheet_key_t& key, const sheet_t& sheet, const png_messages_t& messages,
                                        const std::string& secret = std::string());

// Reads an entry back into `sheet` (all but its path) and `messages`. False,
// with both unspecified, when the bytes are not a whole, undamaged entry of
// `key` checked with `secret`, or hold a sheet the decoder and the encoder
// could not have made (a box outside its tile, runs outside their box, a
// sheet over the decoder's edge limit).
bool decode_sheet_entry(const uint8_t* bytes, size_t size, const sheet_key_t& key, sheet_t& sheet,
                        png_messages_t& messages, const std::string& secret = std::string());

class sheet_store_t {
public:
  static constexpr uint64_t DEFAULT_CAP = uint64_t(1) << 30;

  // A store in `folder`, created when the first entry is written.
  sheet_store_t(std::string folder, uint64_t cap_bytes);

  const std::string& folder() const { return root; }
  uint64_t cap() const { return cap_bytes; }
  // False once the folder turned out unusable.
  bool enabled() const { return !disabled.load(); }

  // Fills `sheet` and `messages` from the entry of `key` and marks the
  // entry as just used. False on a miss; a damaged entry is removed and is a
  // miss too.
  bool get(const sheet_key_t& key, sheet_t& sheet, png_messages_t& messages);
  // Writes the entry of `sheet` and `messages` under `key`, replacing any
  // entry there.
  void put(const sheet_key_t& key, const sheet_t& sheet, const png_messages_t& messages);
  // Removes the least recently used entries until they take at most nine
  // tenths of the cap, when they take more than the cap, and temporary files
  // left by runs that ended on the way.
  void trim();

  // Prints the warning of an unusable folder on standard error, the first
  // time it is called after the store turned itself off. Only the thread
  // that prints the run's messages calls it.
  void print_warning_once();

  // The digest of the bytes of the sheet file whose status is `status`,
  // when the index of identities knows that file unchanged since it was read.
  bool known_content(const file_status_t& status, uint8_t content[16]);
  // Notes in the index that the sheet file of status `status` (taken on
  // the open file before it was read), whose reading began at `read_at`
  // (now_seconds()), held bytes of the digest `content`.
  void remember_content(const file_status_t& status, int64_t read_at, const uint8_t content[16]);
  // Writes the index when it learnt anything, after a compile. A failure
  // costs only reading and hashing the sheets next time, so it is not told.
  void save_identities();
  // The clock that dates the reads of sheet files: the system's, in seconds
  // since 1970, unless a test sets another.
  int64_t now_seconds() const;
  void set_clock(std::function<int64_t()> c) { clock = std::move(c); }

  struct stats_t {
    uint64_t hits, misses, written, damaged;
    uint64_t known;  // sheet files known by their identity, neither read nor hashed
  };
  stats_t stats() const { return {hits.load(), misses.load(), written.load(), damaged.load(), known.load()}; }

  // Where the entry of `key` lies (whether or not it exists).
  std::string entry_path(const sheet_key_t& key) const;

private:
  // Opens (and makes) the cache folder and its folder of entries once they
  // pass the checks of private_folder_t, and reads or makes the secret;
  // false once the store is off.
  bool open_folders();
  bool load_secret(std::string& problem);
  // Reads the index of identities once, after the folders are open.
  void load_identities();
  void turn_off(const std::string& what, const std::string& reason);

  std::string root;         // the cache folder
  std::string entries_dir;  // root + "/sheets"
  uint64_t cap_bytes;

  std::atomic<bool> disabled{false};
  std::atomic<bool> folders_open{false};
  std::mutex setup;  // guards opening the folders
  private_folder_t top, sheets;
  std::atomic<uint64_t> hits{0}, misses{0}, written{0}, damaged{0}, known{0};
  sheet_identities_t identities;
  std::atomic<bool> identities_loaded{false};
  std::function<int64_t()> clock;
  std::atomic<uint64_t> written_bytes_since_trim{0};
  std::atomic<uint64_t> temp_counter{0};
  std::mutex mutex;  // guards the warning and trimming
  std::string failed_folder;
  std::string failed_reason;
  // Keys every entry's checksum: random bytes kept in the cache folder.
  std::string secret;
  bool warned = false;
};

#endif
