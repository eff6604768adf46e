// Fuzzes definition text: read object by object and written by every writer
// into an in-memory pak, then checked by CHECK (whose writers write into an
// output that keeps nothing), with the example pack's sheets in reach of
// image references.

#include <cstdio>

#include "definitions/datfile.h"
#include "check/definition_checker.h"
#include "compile/root_writer.h"
#include "fuzz_support.h"
#include "nodes/obj_writer.h"
#include "utils/run_settings.h"

namespace {

void compile(const uint8_t* data, size_t size) {
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!stream) return;
  datfile_t file;
  file.open(stream);
  pak_output_t out;
  root_writer_t::write_header(out);
  obj_node_t root(&root_writer_t::instance, 0, nullptr);
  datobj_t obj;
  while (file.read_object(obj)) {
    obj_writer_t::dispatch_write(out, root, obj);
  }
  root.finish(out);
}

void check(const uint8_t* data, size_t size) {
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  FILE* report = fopen("/dev/null", "w");
  if (!stream || !report) {
    if (stream) fclose(stream);
    if (report) fclose(report);
    return;
  }
  datfile_t file;
  file.open(stream);
  std::vector<dat_note_t> notes;
  file.set_notes(&notes);
  definition_checker_t checker;
  checker.begin_file("fuzz.dat");
  datobj_t obj;
  while (file.read_object(obj)) {
    checker.add_notes("fuzz.dat", notes);
    notes.clear();
    checker.check_object("fuzz.dat", obj);
  }
  checker.add_notes("fuzz.dat", notes);
  checker.finish(report, print_style_t{});
  fclose(report);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  dat_dir = PAKSMITH_FUZZ_SHEETS "/";
  guarded([&] { compile(data, size); });
  dat_dir = PAKSMITH_FUZZ_SHEETS "/";
  guarded([&] { check(data, size); });
  return 0;
}
