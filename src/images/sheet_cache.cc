#include "images/sheet_cache.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "images/sheet_store.h"
#include "nodes/pak_format.h"
#include "platform/files.h"

namespace {

// The room that the sheets being decoded share, taken after each header.
std::mutex room_lock;
std::condition_variable room_freed;
uint64_t room_used = 0;

// Holds a sheet's share of the room while it is decoded.
struct decoding_share_t {
  uint64_t bytes = 0;
  ~decoding_share_t() {
    if (!bytes) return;
    std::lock_guard<std::mutex> guard(room_lock);
    room_used -= bytes;
    room_freed.notify_all();
  }
  // Takes `wanted` bytes of the room, waiting for them when `wait`; false
  // when they are not free and not waited for. A sheet always fits a room
  // nobody else uses.
  bool take(uint64_t wanted, bool wait) {
    std::unique_lock<std::mutex> guard(room_lock);
    while (room_used != 0 && room_used + wanted > sheet_loader_t::DECODE_ROOM_BYTES) {
      if (!wait) return false;
      room_freed.wait(guard);
    }
    room_used += wanted;
    bytes = wanted;
    return true;
  }
};

} // namespace

void sheet_loader_t::decode(int tile_size, loaded_sheet_t& loaded, const sheet_load_options_t& options) {
  sheet_t& sheet = loaded.sheet;
  words.clear();
  encoded_image_t img;
  uint32_t t = static_cast<uint32_t>(tile_size);
  decoding_share_t share;
  png_header_handler_t on_header = [&share, &options](uint32_t w, uint32_t h) {
    if (!share.take(decoding_bytes(w, h), !options.ahead)) throw sheet_given_up_t{};
  };
  loaded.status = decode_png_bands(file.data(), file.size(), band, sheet.width, sheet.height, tile_size,
                                   [&](const uint8_t* rows, size_t stride, uint32_t first_row) {
    if (first_row == 0) sheet.tiles.reserve(size_t(sheet.width / t) * (sheet.height / t));
    sheet_view_t view{rows, sheet.width, t, stride};
    for (uint32_t left = 0; left < sheet.width; left += t) {
      size_t first_word = words.size();
      encoder.encode(view, left, 0, t, img, words);
      sheet.tiles.push_back({img.x, img.y, img.w, img.h, img.word_count, first_word});
      // Such a tile cannot be written; only its count is kept, for the message.
      if (img.word_count > pak_format::MAX_IMAGE_WORDS) words.truncate(first_word);
    }
    if (options.on_band) options.on_band();
  }, loaded.messages, &fast, options.max_pixel_bytes, on_header);
  // The pixels of a huge (interlaced) sheet go before its words are copied.
  if (band.capacity() > MAX_KEPT_SCRATCH_BYTES) std::vector<uint8_t>().swap(band);
  if (loaded.status != png_status_t::ok) return;
  sheet.tiles_across = sheet.width / t;
  if (options.make_room) options.make_room(sheet.memory() + words.size() * sizeof(uint16_t));
  sheet.words.assign(words.data(), words.data() + words.size());
}

void sheet_loader_t::release_large_scratch() {
  if (file.capacity() > MAX_KEPT_SCRATCH_BYTES) std::vector<uint8_t>().swap(file);
  if (band.capacity() > MAX_KEPT_SCRATCH_BYTES) std::vector<uint8_t>().swap(band);
  if (words.size() * sizeof(uint16_t) > MAX_KEPT_SCRATCH_BYTES) words.release();
}

void sheet_loader_t::load(const std::string& path, int tile_size, loaded_sheet_t& loaded,
                          const sheet_load_options_t& options) {
  struct release_t {
    sheet_loader_t& loader;
    ~release_t() { loader.release_large_scratch(); }
  } release{*this};
  bool stored = store && store->enabled();
  // A stored sheet over this run's size limit is decoded again, which
  // refuses it after its header as a run without the store would.
  auto take_stored = [&](const sheet_key_t& key) {
    loaded_sheet_t from_store;
    if (!store->get(key, from_store.sheet, from_store.messages) ||
        uint64_t(from_store.sheet.width) * from_store.sheet.height * 3 > options.max_pixel_bytes) {
      return false;
    }
    loaded = std::move(from_store);
    loaded.sheet.path = path;
    loaded.from_store = true;
    return true;
  };
  // A sheet file the store's index knows unchanged is not read at all. It
  // is found as reading would find it: spelled as on disk, a regular file
  // (through links). Its change time moves with its permissions, so one it
  // knows can still be opened.
  file_status_t status;
  uint8_t content[16];
  // The entry looked up for a known file, which missed, is not looked up again.
  bool missed_known = false;
  if (stored && file_status(path, status) && status.kind == file_kind_t::regular && name_spelled_as_on_disk(path) &&
      store->known_content(status, content)) {
    if (take_stored(sheet_key_of_digest(content, tile_size))) return;
    missed_known = true;
  }
  int64_t read_at = stored ? store->now_seconds() : 0;
  // The file is read once: the bytes that decide the store's key are the
  // bytes decoded, even when the file changes meanwhile.
  if (!read_sheet_file(path.c_str(), file, loaded.messages, &loaded.open_problem, &status)) {
    loaded.status = png_status_t::cannot_open;
    return;
  }
  sheet_key_t key;
  if (stored) {
    key = make_sheet_key(file.data(), file.size(), tile_size);
    // Only bytes read whole, from a file that kept its size, stand for it.
    if (status.size == file.size()) store->remember_content(status, read_at, key.content);
    if (!(missed_known && memcmp(key.content, content, sizeof content) == 0) && take_stored(key)) return;
  }
  decode(tile_size, loaded, options);
  if (loaded.status != png_status_t::ok) return;
  loaded.sheet.path = path;
  // A sheet that fails to decode is never stored, so its messages and status
  // come from decoding it every time.
  if (stored) store->put(key, loaded.sheet, loaded.messages);
}

const sheet_t* sheet_cache_t::get(const std::string& path, int tile_size, png_status_t& status) {
  auto found = by_path.find(path);
  if (found != by_path.end()) {
    sheets.splice(sheets.begin(), sheets, found->second);
    status = png_status_t::ok;
    return &sheets.front();
  }
  loaded_sheet_t loaded;
  if (!ahead || !ahead->take(path, tile_size, loaded)) {
    // The cache makes room before the new sheet's words are copied, so that
    // the cached sheets, the scratch and the copy are not all held at once.
    sheet_load_options_t options;
    options.max_pixel_bytes = sheet_limit_bytes;
    options.make_room = [this](size_t bytes) { evict_beyond_budget(bytes); };
    loader.load(path, tile_size, loaded, options);
  }
  print_png_messages(loaded.messages, path);
  if (store) store->print_warning_once();
  status = loaded.status;
  last_open_problem = loaded.open_problem;
  if (status != png_status_t::ok) return nullptr;
  if (!loaded.from_store) decode_count++;
  decoded_paths.insert(path);
  total_bytes += loaded.sheet.memory();
  if (total_bytes > peak_total_bytes) peak_total_bytes = total_bytes;
  sheets.push_front(std::move(loaded.sheet));
  by_path.emplace(path, sheets.begin());
  evict_beyond_budget();
  if (ahead) ahead->cached_bytes_changed(total_bytes);
  return &sheets.front();
}

void sheet_cache_t::evict_beyond_budget(size_t incoming) {
  // The sheet just loaded is always kept; before it is added, every sheet may go.
  size_t keep = incoming ? 0 : 1;
  while (total_bytes + incoming > budget_bytes && sheets.size() > keep) {
    sheet_t& oldest = sheets.back();
    total_bytes -= oldest.memory();
    by_path.erase(oldest.path);
    if (sheet_keeper) sheet_keeper(std::move(oldest));
    sheets.pop_back();
  }
}

bool sheet_cache_t::release(const std::string& path, sheet_t& sheet) {
  auto found = by_path.find(path);
  if (found == by_path.end()) return false;
  total_bytes -= found->second->memory();
  sheet = std::move(*found->second);
  sheets.erase(found->second);
  by_path.erase(found);
  return true;
}

void sheet_cache_t::set_budget(size_t bytes) {
  budget_bytes = bytes;
  evict_beyond_budget();
  if (ahead) ahead->cached_bytes_changed(total_bytes);
}

void sheet_cache_t::clear() {
  if (sheet_keeper) {
    for (sheet_t& sheet : sheets) sheet_keeper(std::move(sheet));
  }
  sheets.clear();
  by_path.clear();
  decoded_paths.clear();
  total_bytes = 0;
  peak_total_bytes = 0;
  decode_count = 0;
}
