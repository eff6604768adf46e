// Fuzzes definition text: read object by object and written by every writer
// into an in-memory pak, with the example pack's sheets in reach of image references.

#include <cstdio>

#include "definitions/datfile.h"
#include "driver/root_writer.h"
#include "fuzz_support.h"
#include "nodes/obj_writer.h"
#include "utils/run_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  guarded([&] {
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!stream) return;
    datfile_t file;
    file.open(stream);
    dat_dir = PAKSMITH_FUZZ_SHEETS "/";
    pak_output_t out;
    root_writer_t::write_header(out);
    obj_node_t root(&root_writer_t::instance, 0, nullptr);
    datobj_t obj;
    while (file.read_object(obj)) {
      obj_writer_t::dispatch_write(out, root, obj);
    }
    root.finish(out);
  });
  return 0;
}
