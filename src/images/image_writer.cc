#include "images/image_writer.h"

#include <bit>
#include <cstring>
#include <vector>

#include "definitions/parse_number.h"
#include "images/image_encoding.h"
#include "images/png_reader.h"
#include "images/sheet_cache.h"
#include "nodes/obj_pak_exception.h"
#include "utils/run_end.h"
#include "utils/run_settings.h"
#include "utils/strformat.h"

image_writer_t image_writer_t::instance;

namespace {

[[noreturn]] void fail(const std::string& message, const std::string& reference) {
  throw obj_pak_exception_t("image_writer_t", message, reference);
}

} // namespace

sheet_cache_t& image_writer_t::sheet_cache() {
  static sheet_cache_t cache;
  return cache;
}

bool parse_image_reference(const std::string& reference, image_reference_t& ref) {
  std::string r = reference;
  ref.flag = 1;
  if (r.size() > 2 && r[0] == '>') {
    ref.flag = 0;
    r = r.substr(2);
  }
  ref.text = r;
  ref.empty = r.empty() || r == "-";
  if (ref.empty) return true;
  size_t name_start = r.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  size_t dot = r.find('.', name_start);
  if (dot == std::string::npos) return false;
  ref.sheet = r.substr(0, dot);
  ref.number_text = r.substr(dot + 1);
  const char* numbers = ref.number_text.c_str();
  ref.first = read_decimal(numbers);
  ref.column = -1;
  ref.x_offset = 0;
  ref.y_offset = 0;
  ref.two_numbers = false;
  const char* second_dot = strchr(numbers, '.');
  if (second_dot) {
    ref.column = read_decimal(second_dot + 1);
    if (const char* comma = strchr(numbers, ',')) {
      ref.x_offset = static_cast<int16_t>(read_decimal(comma + 1));
      if (const char* comma2 = strchr(comma + 1, ',')) {
        ref.y_offset = static_cast<int16_t>(read_decimal(comma2 + 1));
      }
    }
    ref.two_numbers = ref.column != -1;
  }
  return true;
}

void image_writer_t::write_image(pak_output_t& out, obj_node_t& parent, const std::string& reference) {
  out.note_image(reference);
  image_reference_t ref;
  if (!parse_image_reference(reference, ref)) {
    fail(strformat("no image number in %s", ref.text.c_str()), reference);
  }
  uint16_t x = 0, y = 0, w = 0, h = 0;
  const uint16_t* words = nullptr;
  uint32_t n = 0;
  if (!ref.empty) {
    std::string sheet_path = dat_dir + ref.sheet + ".png";
    png_status_t status;
    const sheet_t* sheet = sheet_cache().get(sheet_path, tile_size, status);
    if (!sheet) {
      if (status == png_status_t::cannot_open) fail(strformat("cannot open %s", sheet_path.c_str()), reference);
      // A sheet that cannot be decoded ends the run; its message is printed already.
      stop_run(1);
    }
    int64_t t = tile_size;
    int64_t across = sheet->width / t;
    int64_t down = sheet->height / t;
    int64_t row, column;
    if (ref.two_numbers) {
      row = ref.first;
      column = ref.column;
    } else {
      row = ref.first >= 0 ? ref.first / across : -1;
      column = ref.first >= 0 ? ref.first % across : -1;
    }
    if (row < 0 || column < 0 || column >= across || row >= down) {
      fail(strformat("invalid image number in %s.%s", sheet_path.c_str(), ref.number_text.c_str()), reference);
    }
    const encoded_tile_t& tile = sheet->tile(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
    if (tile.word_count > 65535) {
      printf("ERROR: packed image size (%i) exceeded 65535 bytes!\n", static_cast<int>(tile.word_count));
      end_run_abnormally();
    }
    x = static_cast<uint16_t>(tile.x + ref.x_offset);
    y = static_cast<uint16_t>(tile.y + ref.y_offset);
    w = tile.w;
    h = tile.h;
    words = sheet->words_of(tile);
    n = static_cast<uint32_t>(tile.word_count);
  }

  obj_node_t node(this, 10 + 2 * n, &parent);
  uint8_t head[10] = {
      static_cast<uint8_t>(x),      static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(y),
      static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(w),      static_cast<uint8_t>(w >> 8),
      3,                            static_cast<uint8_t>(h),      static_cast<uint8_t>(h >> 8),
      ref.flag,
  };
  node.write_data_at(out, head, 0, 10);
  if (n > 0) {
    if constexpr (std::endian::native == std::endian::little) {
      node.write_data_at(out, words, 10, static_cast<int>(2 * n));
    } else {
      std::vector<uint8_t> bytes(2 * static_cast<size_t>(n));
      for (uint32_t i = 0; i < n; i++) {
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
      }
      node.write_data_at(out, bytes.data(), 10, static_cast<int>(bytes.size()));
    }
  }
  node.finish(out);
}
