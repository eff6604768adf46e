#include "images/sheet_cache.h"

const sheet_t* sheet_cache_t::get(const std::string& path, int tile_size, png_status_t& status) {
  auto found = by_path.find(path);
  if (found != by_path.end()) {
    sheets.splice(sheets.begin(), sheets, found->second);
    status = png_status_t::ok;
    return &sheets.front();
  }
  sheet_t sheet;
  status = load_png_file(sheet.pixels, sheet.width, sheet.height, path.c_str(), tile_size);
  if (status != png_status_t::ok) return nullptr;
  decode_count++;
  decoded_paths.insert(path);
  sheet.path = path;
  total_bytes += sheet.pixels.size();
  if (total_bytes > peak_total_bytes) peak_total_bytes = total_bytes;
  sheets.push_front(std::move(sheet));
  by_path.emplace(path, sheets.begin());
  evict_beyond_budget();
  return &sheets.front();
}

void sheet_cache_t::evict_beyond_budget() {
  while (total_bytes > budget_bytes && sheets.size() > 1) {
    sheet_t& oldest = sheets.back();
    total_bytes -= oldest.pixels.size();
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
