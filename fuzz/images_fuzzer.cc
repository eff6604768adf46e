// Fuzzes PNG sheets and image references through PNG input and image encoding.
// Input: one byte choosing the tile size (16 to 256), the reference's tail up
// to a zero byte (such as ".1.0,3,-2"), then the PNG bytes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "compile/root_writer.h"
#include "fuzz_support.h"
#include "images/image_writer.h"
#include "images/imagelist_writer.h"
#include "utils/run_settings.h"
#include "utils/strformat.h"

namespace {

const std::string& scratch() {
  static std::string dir = [] {
    char pattern[] = "/tmp/paksmith-fuzz-img-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) abort();
    return std::string(made) + "/";
  }();
  return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  if (size < 2) return 0;
  int tile = 16 + data[0] % 241;
  const uint8_t* end = static_cast<const uint8_t*>(memchr(data + 1, 0, size - 1));
  if (!end) return 0;
  std::string tail(reinterpret_cast<const char*>(data + 1), static_cast<size_t>(end - (data + 1)));
  const uint8_t* png = end + 1;
  size_t png_size = size - static_cast<size_t>(png - data);

  // A new sheet name every time, so the sheet cache never serves an older
  // input; the cache is emptied too, so that it does not grow from input to input.
  image_writer_t::sheet_cache().clear();
  static unsigned long counter = 0;
  std::string sheet = strformat("s%lu", counter++);
  std::string path = scratch() + sheet + ".png";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(png, 1, png_size, f);
  fclose(f);

  guarded([&] {
    tile_size = tile;
    dat_dir = scratch();
    pak_output_t out;
    root_writer_t::write_header(out);
    obj_node_t root(&root_writer_t::instance, 0, nullptr);
    slist_tpl<std::string> refs;
    refs.append(sheet + tail);
    refs.append(sheet + ".0");
    imagelist_writer_t::instance.write_image_list(out, root, refs);
    root.finish(out);
  });
  unlink(path.c_str());
  return 0;
}
