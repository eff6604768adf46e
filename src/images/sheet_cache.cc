#include "images/sheet_cache.h"

#include "images/image_encoding.h"
#include "images/sheet_store.h"

size_t sheet_t::memory() const {
  size_t bytes = sizeof(sheet_t) + path.size() + tiles.size() * sizeof(encoded_tile_t) + words.size() * sizeof(uint16_t);
  for (const sheet_message_t& m : messages) bytes += sizeof m + m.text.size();
  return bytes;
}

namespace {

// Decodes the PNG in `file` and encodes every tile of it, band by band.
png_status_t decode_sheet(const std::vector<uint8_t>& file, int tile_size, sheet_t& sheet) {
  // Kept from sheet to sheet: the band of pixels and the words being collected.
  static std::vector<uint8_t> band;
  static word_collector_t words;
  static encoded_image_t img;
  words.clear();
  uint32_t t = static_cast<uint32_t>(tile_size);
  png_status_t status = decode_png_bands(file.data(), file.size(), band, sheet.width, sheet.height, tile_size,
                                         [&](const uint8_t* rows, uint32_t first_row) {
    if (first_row == 0) sheet.tiles.reserve(size_t(sheet.width / t) * (sheet.height / t));
    sheet_view_t view{rows, sheet.width, t};
    for (uint32_t left = 0; left < sheet.width; left += t) {
      size_t first_word = words.size();
      encode_tile_onto(view, left, 0, t, img, words);
      sheet.tiles.push_back({img.x, img.y, img.w, img.h, img.word_count, first_word});
      if (img.word_count > 65535) words.truncate(first_word);
    }
  }, sheet.messages);
  if (status != png_status_t::ok) return status;
  sheet.tiles_across = sheet.width / t;
  sheet.words.assign(words.data(), words.data() + words.size());
  return status;
}

} // namespace

png_status_t sheet_cache_t::load_sheet(const std::string& path, int tile_size, sheet_t& sheet) {
  // The file is read once: the bytes that decide the store's key are the
  // bytes decoded, even when the file changes meanwhile.
  static std::vector<uint8_t> file;
  if (!read_sheet_file(path.c_str(), file, sheet.messages)) return png_status_t::cannot_open;
  sheet_key_t key;
  bool stored = store && store->enabled();
  if (stored) {
    key = make_sheet_key(file.data(), file.size(), tile_size);
    sheet_t stored_sheet;
    if (store->get(key, stored_sheet)) {
      sheet = std::move(stored_sheet);
      return png_status_t::ok;
    }
  }
  png_status_t status = decode_sheet(file, tile_size, sheet);
  if (status != png_status_t::ok) return status;
  decode_count++;
  // A sheet that fails to decode is never stored, so its messages and status
  // come from the sheet itself every time.
  if (stored) store->put(key, sheet);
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
  status = load_sheet(path, tile_size, sheet);
  print_sheet_messages(sheet.messages, path);
  if (store) store->print_warning_once();
  if (status != png_status_t::ok) return nullptr;
  sheet.path = path;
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
