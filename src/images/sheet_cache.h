#ifndef PAKSMITH_IMAGES_SHEET_CACHE_H
#define PAKSMITH_IMAGES_SHEET_CACHE_H

// Image sheets, decoded once and kept for reuse across images, objects and
// definition files. Objects often take their images from two or three sheets
// in turn (back and front layers, winter images, freight images), so keeping
// only the last sheet would decode the same sheets again and again.
//
// A sheet is kept in the form the IMG nodes need: every tile already cut,
// trimmed to its bounding box and run-length encoded. Each band of tile rows
// is encoded right after it is decoded, while its pixels are still in the
// processor's caches; the pixels themselves are not kept. Encoded tiles also
// take less memory than pixels, so more sheets fit the budget.
//
// The cache keeps every sheet it decoded until they exceed the budget; then
// the least recently used sheets go first. The sheet just loaded is always
// kept, so a budget smaller than one sheet still works, only with more
// decoding. Sheets are found by their path, compared byte for byte. A sheet
// that cannot be opened is not remembered: the next reference tries again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "images/image_encoding.h"
#include "images/png_fast_decoder.h"
#include "images/png_reader.h"
#include "images/sheet.h"

// A sheet as loading left it: the reader's status, the sheet when that is
// ok, and the reader's messages, not printed yet.
struct loaded_sheet_t {
  png_status_t status = png_status_t::ok;
  sheet_t sheet;
  png_messages_t messages;
  bool from_store = false;  // read from the sheet store instead of decoded
  std::string open_problem;  // why the file could not be read, with status cannot_open
};

class sheet_store_t;

// How a sheet is loaded beyond its path and tile size.
struct sheet_load_options_t {
  // Runs after each band; may throw to give up the sheet.
  std::function<void()> on_band;
  // A sheet of more pixel bytes than this is refused after its header.
  uint64_t max_pixel_bytes = DEFAULT_MAX_PIXEL_BYTES;
  // Told the bytes the sheet will take just before its words are copied out
  // of the scratch, when its pixels are gone, so the cache can make room.
  std::function<void(size_t)> make_room;
  // Loading ahead of use. All sheets being decoded, on any thread, share a
  // room of DECODE_ROOM_BYTES: after its header a sheet waits for its share,
  // but one loaded ahead that does not fit is given up instead (thrown
  // sheet_given_up_t), to be loaded by the cache when it is needed.
  bool ahead = false;
};

struct sheet_given_up_t {};

// Decodes sheets and encodes their tiles, keeping its scratch memory (the
// file's bytes, the band of pixels, the words being collected, the
// encoder's and the fast PNG decoder's) from one sheet to the next. It
// serves one thread; each thread that loads sheets has its own. With a sheet
// store, a sheet the store holds is read from it instead of decoded, and a
// sheet decoded is stored.
class sheet_loader_t {
public:
  explicit sheet_loader_t(sheet_store_t* s = nullptr) : store(s) {}
  void set_store(sheet_store_t* s) { store = s; }

  // What a sheet is thought to need while it is decoded and encoded: its
  // pixels (an interlaced sheet is held whole) and as much again for words.
  static uint64_t decoding_bytes(uint32_t width, uint32_t height) { return uint64_t(width) * height * 3 * 2; }
  // The room the sheets being decoded share, whatever the number of threads;
  // real sheets need a few MiB each, so only huge ones ever wait.
  static constexpr uint64_t DECODE_ROOM_BYTES = uint64_t(256) << 20;
  // Scratch memory beyond this is given back after each sheet, so that one
  // huge sheet does not leave its file, pixels and words held beside the cache.
  static constexpr size_t MAX_KEPT_SCRATCH_BYTES = size_t(32) << 20;

  // Reads the sheet at `path` and, unless the store holds it, decodes it and
  // encodes every tile of edge `tile_size` into `loaded`, band by band;
  // prints nothing.
  void load(const std::string& path, int tile_size, loaded_sheet_t& loaded,
            const sheet_load_options_t& options = sheet_load_options_t());

private:
  void decode(int tile_size, loaded_sheet_t& loaded, const sheet_load_options_t& options);
  void release_large_scratch();

  sheet_store_t* store;
  std::vector<uint8_t> file;
  std::vector<uint8_t> band;
  word_collector_t words;
  tile_encoder_t encoder;
  png_fast_decoder_t fast;
};

// Sheets loaded ahead of their use by other threads (sheet_workers_t).
class sheet_source_t {
public:
  virtual ~sheet_source_t() = default;
  // Hands over the sheet at `path` loaded at `tile_size`, waiting while it
  // is being loaded. False when it was not loaded ahead: the caller loads it.
  virtual bool take(const std::string& path, int tile_size, loaded_sheet_t& loaded) = 0;
  // Told the cache's memory after every change, so that loading ahead keeps
  // within the budget.
  virtual void cached_bytes_changed(size_t bytes) = 0;
};

class sheet_cache_t {
public:
  // 256 MiB: encoded, several hundred sheets of 1024 x 1024 pixels.
  static constexpr size_t DEFAULT_BUDGET = size_t(256) << 20;

  explicit sheet_cache_t(size_t budget = DEFAULT_BUDGET) : budget_bytes(budget) {}

  // The sheet at `path`, decoded and encoded at `tile_size` when it is not
  // cached, or taken from the sheets loaded ahead. The reader's messages
  // are printed here, each time the sheet is loaded. On any failure returns
  // nullptr with the reader's status in `status`. The sheet stays valid
  // until the next call.
  const sheet_t* get(const std::string& path, int tile_size, png_status_t& status);
  // Why the sheet of the last get that failed with cannot_open could not be
  // read: the system's reason, or the kind of file it is.
  const std::string& open_problem() const { return last_open_problem; }

  // Where sheets loaded ahead come from; nullptr for none (the sheets are
  // then loaded by get itself).
  void set_source(sheet_source_t* source) { ahead = source; }

  // The store (kept between runs) in which sheets are looked up before they
  // are decoded, and stored once decoded, here and by the loaders of the
  // workers; nullptr for none.
  void set_store(sheet_store_t* s) {
    store = s;
    loader.set_store(s);
  }
  sheet_store_t* sheet_store() const { return store; }

  // The most decoded pixel bytes of one sheet (see png_reader.h).
  void set_sheet_limit(uint64_t bytes) { sheet_limit_bytes = bytes; }
  uint64_t sheet_limit() const { return sheet_limit_bytes; }

  // Changes the budget; sheets beyond it are dropped at once.
  void set_budget(size_t bytes);
  size_t budget() const { return budget_bytes; }
  // Drops every sheet and resets the statistics.
  void clear();
  // Takes the sheet at `path` out of the cache into `sheet`, for its memory
  // to be freed elsewhere; false when it is not cached. The sources are not
  // told: the caller tells them.
  bool release(const std::string& path, sheet_t& sheet);

  // Where the sheets the cache drops go while something may still read their
  // words (an output writing them from where they lie); with none, they are
  // freed at once. It gets the sheets dropped for the budget and by clear;
  // the callers of release pass theirs on to it.
  using keeper_t = std::function<void(sheet_t&&)>;
  void set_keeper(keeper_t k) { sheet_keeper = std::move(k); }
  const keeper_t& keeper() const { return sheet_keeper; }

  // Statistics of the run so far: sheets decoded (not those the store gave).
  uint64_t decodes() const { return decode_count; }
  size_t distinct_sheets() const { return decoded_paths.size(); }
  size_t cached_bytes() const { return total_bytes; }
  size_t peak_bytes() const { return peak_total_bytes; }

private:
  // Drops the least recently used sheets until `incoming` more bytes fit the
  // budget (or no sheet is left).
  void evict_beyond_budget(size_t incoming = 0);

  size_t budget_bytes;
  uint64_t sheet_limit_bytes = DEFAULT_MAX_PIXEL_BYTES;
  size_t total_bytes = 0;
  size_t peak_total_bytes = 0;
  uint64_t decode_count = 0;
  std::list<sheet_t> sheets;  // most recently used first
  std::unordered_map<std::string, std::list<sheet_t>::iterator> by_path;
  std::unordered_set<std::string> decoded_paths;
  sheet_loader_t loader;
  sheet_source_t* ahead = nullptr;
  sheet_store_t* store = nullptr;
  std::string last_open_problem;
  keeper_t sheet_keeper;
};

#endif
