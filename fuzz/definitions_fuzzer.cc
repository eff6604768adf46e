// Fuzzes definition text: read object by object and written by every writer
// into an in-memory pak, then checked by CHECK (whose writers write into an
// output that keeps nothing), with the example pack's sheets in reach of
// image references. A pak that compiles is decompiled and the folder compiled
// again, which must give the same bytes.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "decompile/decompile.h"
#include "definitions/datfile.h"
#include "check/definition_checker.h"
#include "compile/root_writer.h"
#include "fuzz_support.h"
#include "nodes/obj_writer.h"
#include "utils/run_settings.h"

namespace {

std::vector<uint8_t> compile(const uint8_t* data, size_t size) {
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!stream) return {};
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
  return out.bytes();
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void round_trip_failed(const std::string& folder, const char* what) {
  fprintf(stderr, "round trip: %s (the folder is kept: %s)\n", what, folder.c_str());
  abort();
}

// DECOMPILE of the pak, then PAK<n> of its folder with the tile size its
// Makefile names: the same bytes.
void round_trip(const std::vector<uint8_t>& pak) {
  static unsigned count = 0;
  const std::string base = "/tmp/paksmith-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(count++);
  std::filesystem::remove_all(base);
  { std::ofstream(base + ".pak", std::ios::binary).write(reinterpret_cast<const char*>(pak.data()), static_cast<std::streamsize>(pak.size())); }
  decompile_request_t request;
  request.paks = {base + ".pak"};
  request.folder = base + "/";
  if (decompile_paks(request) != 0) round_trip_failed(base, "DECOMPILE did not succeed");
  std::ifstream makefile(base + "/Makefile");
  std::string text((std::istreambuf_iterator<char>(makefile)), std::istreambuf_iterator<char>());
  size_t at = text.find("QUIET PAK");
  if (at == std::string::npos) round_trip_failed(base, "the Makefile names no PAK command");
  tile_size = text[at + 9] == ' ' ? 64 : atoi(text.c_str() + at + 9);
  try {
    root_writer_t::instance.write_pak(base + ".back.pak", {base + "/"}, 1);
  } catch (...) {
    round_trip_failed(base, "PAK of the folder failed");
  }
  if (file_bytes(base + ".back.pak") != pak) round_trip_failed(base, "PAK of the folder gives other bytes");
  std::filesystem::remove_all(base);
  std::filesystem::remove(base + ".pak");
  std::filesystem::remove(base + ".back.pak");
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
  std::vector<uint8_t> pak;
  bool compiled = false;
  guarded([&] {
    pak = compile(data, size);
    compiled = true;
  });
  if (compiled) guarded([&] { round_trip(pak); });
  dat_dir = PAKSMITH_FUZZ_SHEETS "/";
  guarded([&] { check(data, size); });
  return 0;
}
