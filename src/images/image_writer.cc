#include "images/image_writer.h"

#include <bit>
#include <vector>

#include "images/image_reference.h"
#include "images/img_node.h"
#include "images/png_reader.h"
#include "images/sheet_cache.h"
#include "nodes/obj_pak_exception.h"
#include "nodes/pak_format.h"
#include "utils/input_record.h"
#include "utils/message_sink.h"
#include "utils/run_outcome.h"
#include "utils/run_settings.h"
#include "utils/strformat.h"

image_writer_t image_writer_t::instance;

sheet_cache_t& image_writer_t::sheet_cache() {
  static sheet_cache_t cache;
  return cache;
}

namespace {

[[noreturn]] void fail(const std::string& message) { throw obj_pak_exception_t("image_writer_t", message); }

// The words of one IMG node and its box, offsets applied.
struct image_data_t {
  uint16_t x = 0, y = 0, w = 0, h = 0;
  const uint16_t* words = nullptr;
  uint32_t word_count = 0;
};

// The sheet at `path` from the cache, decoded when it is not there.
const sheet_t& load_sheet(const std::string& path) {
  png_status_t status;
  const sheet_t* sheet = image_writer_t::sheet_cache().get(path, tile_size, status);
  if (!sheet) {
    if (status == png_status_t::cannot_open) {
      fail(strformat("cannot open %s: %s", path.c_str(), image_writer_t::sheet_cache().open_problem().c_str()));
    }
    // A sheet that cannot be decoded ends the run; its message is printed already.
    throw definition_refused_t{};
  }
  return *sheet;
}

// The tile the reference names, checked against the sheet's size.
const encoded_tile_t& find_tile(const sheet_t& sheet, const image_reference_t& ref, const std::string& path) {
  int64_t t = tile_size;
  int64_t across = sheet.width / t;
  int64_t down = sheet.height / t;
  int64_t row, column;
  if (ref.two_numbers) {
    row = ref.first;
    column = ref.column;
  } else {
    row = ref.first >= 0 ? ref.first / across : -1;
    column = ref.first >= 0 ? ref.first % across : -1;
  }
  if (row < 0 || column < 0 || column >= across || row >= down) {
    fail(strformat("invalid image number in %s.%s", path.c_str(), ref.number_text.c_str()));
  }
  return sheet.tile(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
}

// The IMG data of a reference to a sheet: its tile's words and box, moved by
// the reference's offsets.
image_data_t resolve_image(const image_reference_t& ref) {
  std::string path = sheet_path(dat_dir, ref);
  record_input(path);
  const sheet_t& sheet = load_sheet(path);
  const encoded_tile_t& tile = find_tile(sheet, ref, path);
  if (tile.word_count > pak_format::MAX_IMAGE_WORDS) {
    message_printf("ERROR: packed image size (%i) exceeded 65535 bytes!\n", static_cast<int>(tile.word_count));
    throw definition_refused_t{};
  }
  image_data_t data;
  data.x = static_cast<uint16_t>(tile.x + ref.x_offset);
  data.y = static_cast<uint16_t>(tile.y + ref.y_offset);
  data.w = tile.w;
  data.h = tile.h;
  data.words = sheet.words_of(tile);
  data.word_count = static_cast<uint32_t>(tile.word_count);
  return data;
}

// Writes the IMG node of `data` as a child of `parent`.
void write_img_node(obj_writer_t* writer, pak_output_t& out, obj_node_t& parent, const image_data_t& data,
                    uint8_t flag) {
  const uint16_t x = data.x, y = data.y, w = data.w, h = data.h;
  const uint16_t* words = data.words;
  const uint32_t n = data.word_count;
  const uint32_t head_size = img_node::layout().size();
  obj_node_t node(writer, head_size + 2 * n, &parent);
  // The head goes in with one write: a pack has tens of thousands of images.
  uint8_t head[16];
  put_field(head, img_node::X, x);
  put_field(head, img_node::Y, y);
  put_field(head, img_node::W, w);
  put_field(head, img_node::FORMAT, img_node::FORMAT_VERSION);
  put_field(head, img_node::H, h);
  put_field(head, img_node::FLAG, flag);
  node.write_data_at(out, head, 0, static_cast<int>(head_size));
  const int at = static_cast<int>(head_size);
  if (n > 0) {
    if constexpr (std::endian::native == std::endian::little) {
      // The words stay in the sheet until the output has written them: the
      // sheet cache gives the sheets it lets go of to the output to keep.
      node.write_data_in_place_at(out, words, at, static_cast<int>(2 * n));
    } else {
      std::vector<uint8_t> bytes(2 * static_cast<size_t>(n));
      for (uint32_t i = 0; i < n; i++) {
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
      }
      node.write_data_at(out, bytes.data(), at, static_cast<int>(bytes.size()));
    }
  }
  node.finish(out);
}

} // namespace

const node_layout_t* image_writer_t::get_layout() const { return &img_node::layout(); }

void image_writer_t::write_image(pak_output_t& out, obj_node_t& parent, const std::string& reference) {
  out.note_image(reference);
  image_reference_t ref;
  image_data_t data;
  try {
    if (!parse_image_reference(reference, ref)) {
      fail(strformat("no image number in %s", ref.text.c_str()));
    }
    if (!ref.empty) data = resolve_image(ref);
  } catch (obj_pak_exception_t& e) {
    // The reference lets the driver name the key that holds it.
    e.set_subject(reference);
    throw;
  } catch (definition_refused_t& e) {
    e.subject = reference;
    throw;
  }
  write_img_node(this, out, parent, data, ref.flag);
}

