#include "images/sheet_cache.h"

#include "images/sheet_store.h"
#include "nodes/pak_format.h"

size_t sheet_t::memory() const {
  size_t bytes = sizeof(sheet_t) + path.size() + tiles.size() * sizeof(encoded_tile_t) + words.size() * sizeof(uint16_t);
  for (const sheet_message_t& m : messages) bytes += sizeof m + m.text.size();
  return bytes;
}

png_status_t sheet_loader_t::decode(int tile_size, sheet_t& sheet) {
  words.clear();
  encoded_image_t img;
  uint32_t t = static_cast<uint32_t>(tile_size);
  png_status_t status = decode_png_bands(file.data(), file.size(), band, sheet.width, sheet.height, tile_size,
                                         [&](const uint8_t* rows, uint32_t first_row) {
    if (first_row == 0) sheet.tiles.reserve(size_t(sheet.width / t) * (sheet.height / t));
    sheet_view_t view{rows, sheet.width, t};
    for (uint32_t left = 0; left < sheet.width; left += t) {
      size_t first_word = words.size();
      encoder.encode(view, left, 0, t, img, words);
      sheet.tiles.push_back({img.x, img.y, img.w, img.h, img.word_count, first_word});
      // Such a tile cannot be written; only its count is kept, for the message.
      if (img.word_count > pak_format::MAX_IMAGE_WORDS) words.truncate(first_word);
    }
  }, sheet.messages);
  if (status != png_status_t::ok) return status;
  sheet.tiles_across = sheet.width / t;
  sheet.words.assign(words.data(), words.data() + words.size());
  return status;
}

png_status_t sheet_loader_t::load(const std::string& path, int tile_size, sheet_t& sheet, sheet_store_t* store) {
  sheet.path = path;
  // The file is read once: the bytes that decide the store's key are the
  // bytes decoded, even when the file changes meanwhile.
  if (!read_sheet_file(path.c_str(), file, sheet.messages)) return png_status_t::cannot_open;
  sheet_key_t key;
  bool stored = store && store->enabled();
  if (stored) {
    key = make_sheet_key(file.data(), file.size(), tile_size);
    sheet_t from_store;
    if (store->get(key, from_store)) {
      sheet = std::move(from_store);
      sheet.path = path;
      sheet.from_store = true;
      return png_status_t::ok;
    }
  }
  png_status_t status = decode(tile_size, sheet);
  // A sheet that fails to decode is never stored, so its messages and status
  // come from decoding it every time.
  if (status == png_status_t::ok && stored) store->put(key, sheet);
  return status;
}

const sheet_t* sheet_cache_t::get(const std::string& path, int tile_size, png_status_t& status) {
  auto found = by_path.find(path);
  if (found != by_path.end()) {
    sheets.splice(sheets.begin(), sheets, found->second);
    status = png_status_t::ok;
    return &sheets.front();
  }
  sheet_t sheet;
  status = loader.load(path, tile_size, sheet, store);
  print_sheet_messages(sheet.messages, path);
  if (store) store->print_warning_once();
  if (status != png_status_t::ok) return nullptr;
  if (!sheet.from_store) decode_count++;
  decoded_paths.insert(path);
  total_bytes += sheet.memory();
  if (total_bytes > peak_total_bytes) peak_total_bytes = total_bytes;
  sheets.push_front(std::move(sheet));
  by_path.emplace(path, sheets.begin());
  evict_beyond_budget();
  return &sheets.front();
}

void sheet_cache_t::evict_beyond_budget() {
  while (total_bytes > budget_bytes && sheets.size() > 1) {
    sheet_t& oldest = sheets.back();
    total_bytes -= oldest.memory();
    by_path.erase(oldest.path);
    sheets.pop_back();
  }
}

void sheet_cache_t::set_budget(size_t bytes) {
  budget_bytes = bytes;
  evict_beyond_budget();
}

void sheet_cache_t::clear() {
  sheets.clear();
  by_path.clear();
  decoded_paths.clear();
  total_bytes = 0;
  peak_total_bytes = 0;
  decode_count = 0;
}
