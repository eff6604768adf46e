/*
 * Loads image sheets as encoded tiles and keeps recently used ones within a memory budget. A
 * lookup searches the cached list first, then asks the source of sheets loaded ahead, then runs
 * the loader, which reads the file, tries the store under a key made from its bytes, and otherwise
 * decodes it. The list and the path map must change together, since the map holds iterators into
 * the list.
 */
#include "images/sheet_cache.h"

#include "images/sheet_store.h"
#include "nodes/pak_format.h"


// Counts lengths, not capacities. A cached sheet must not change: eviction computes this amount
// anew and subtracts it from the total it was added to on entry.
size_t sheet_t::memory() const {
  return sizeof(sheet_t) + path.size() + tiles.size() * sizeof(encoded_tile_t) + words.size() * sizeof(uint16_t);
}

void sheet_loader_t::decode(int tile_size, loaded_sheet_t& loaded, const std::function<void()>& on_band) {
  sheet_t& sheet = loaded.sheet;
  words.clear();
  encoded_image_t img;
  uint32_t t = static_cast<uint32_t>(tile_size);
  loaded.status = decode_png_bands(file.data(), file.size(), band, sheet.width, sheet.height, tile_size,
                                   [&](const uint8_t* rows, uint32_t first_row) {
    if (first_row == 0) sheet.tiles.reserve(size_t(sheet.width / t) * (sheet.height / t));
    sheet_view_t view{rows, sheet.width, t};
    for (uint32_t left = 0; left < sheet.width; left += t) {
      size_t first_word = words.size();
      encoder.encode(view, left, 0, t, img, words);
      // Recorded before the words may be cut off below: a tile that is too large keeps its count,
      // and the next tile starts at the same first_word. The store's parse_table rebuilds
      // first_word by the same rule.
      sheet.tiles.push_back({img.x, img.y, img.w, img.h, img.word_count, first_word});
      // Such a tile cannot be written; only its count is kept, for the message.
      if (img.word_count > pak_format::MAX_IMAGE_WORDS) words.truncate(first_word);
    }
    if (on_band) on_band();
  }, loaded.messages, &fast);
  if (loaded.status != png_status_t::ok) return;
  sheet.tiles_across = sheet.width / t;
  sheet.words.assign(words.data(), words.data() + words.size());
}

void sheet_loader_t::load(const std::string& path, int tile_size, loaded_sheet_t& loaded,
                          const std::function<void()>& on_band) {
  // The file is read once: the bytes that decide the store's key are the
  // bytes decoded, even when the file changes meanwhile.
  if (!read_sheet_file(path.c_str(), file, loaded.messages)) {
    loaded.status = png_status_t::cannot_open;
    return;
  }
  sheet_key_t key;
  bool stored = store && store->enabled();
  if (stored) {
    key = make_sheet_key(file.data(), file.size(), tile_size);
    // A separate object, because a failing get may already have filled part of the sheet and its
    // messages.
    loaded_sheet_t from_store;
    if (store->get(key, from_store.sheet, from_store.messages)) {
      loaded = std::move(from_store);
      loaded.sheet.path = path;
      loaded.from_store = true;
      return;
    }
  }
  decode(tile_size, loaded, on_band);
  if (loaded.status != png_status_t::ok) return;
  loaded.sheet.path = path;
  // A sheet that fails to decode is never stored, so its messages and status
  // come from decoding it every time.
  if (stored) store->put(key, loaded.sheet, loaded.messages);
}

const sheet_t* sheet_cache_t::get(const std::string& path, int tile_size, png_status_t& status) {
  auto found = by_path.find(path);
  if (found != by_path.end()) {
    // Splicing moves the list node without invalidating the iterator in by_path.
    sheets.splice(sheets.begin(), sheets, found->second);
    status = png_status_t::ok;
    return &sheets.front();
  }
  loaded_sheet_t loaded;
  if (!ahead || !ahead->take(path, tile_size, loaded)) loader.load(path, tile_size, loaded);
  print_png_messages(loaded.messages, path);
  if (store) store->print_warning_once();
  status = loaded.status;
  if (status != png_status_t::ok) return nullptr;
  if (!loaded.from_store) decode_count++;
  decoded_paths.insert(path);
  total_bytes += loaded.sheet.memory();
  // Taken before eviction, so the peak includes the new sheet on top of the old ones: 250 MiB
  // cached and 10 MiB loaded give 260, even with a budget of 256.
  if (total_bytes > peak_total_bytes) peak_total_bytes = total_bytes;
  sheets.push_front(std::move(loaded.sheet));
  by_path.emplace(path, sheets.begin());
  evict_beyond_budget();
  if (ahead) ahead->cached_bytes_changed(total_bytes);
  return &sheets.front();
}

void sheet_cache_t::evict_beyond_budget() {
  while (total_bytes > budget_bytes && sheets.size() > 1) {
    sheet_t& oldest = sheets.back();
    total_bytes -= oldest.memory();
    // Must come before pop_back, which destroys the path that `oldest` refers to.
    by_path.erase(oldest.path);
    sheets.pop_back();
  }
}

void sheet_cache_t::set_budget(size_t bytes) {
  budget_bytes = bytes;
  evict_beyond_budget();
  if (ahead) ahead->cached_bytes_changed(total_bytes);
}

void sheet_cache_t::clear() {
  sheets.clear();
  by_path.clear();
  decoded_paths.clear();
  total_bytes = 0;
  peak_total_bytes = 0;
  decode_count = 0;
}
