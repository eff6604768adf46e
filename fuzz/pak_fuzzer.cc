// Fuzzes pak files through LIST, DUMP, MERGE and EXTRACT.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "compile/root_writer.h"
#include "fuzz_support.h"

namespace {

// A scratch directory, the current directory of the process, so that EXTRACT
// writes its files there.
const std::string& scratch() {
  static std::string dir = [] {
    char pattern[] = "/tmp/paksmith-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || chdir(made) != 0) abort();
    return std::string(made);
  }();
  return dir;
}

void clear_scratch() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(scratch(), ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_init();
  clear_scratch();
  std::string input = scratch() + "/in.pak";
  FILE* f = fopen(input.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  guarded([&] { root_writer_t::instance.list({input}); });
  guarded([&] { root_writer_t::instance.dump({input}); });
  guarded([&] { root_writer_t::instance.merge(scratch() + "/lib.pak", {input, input}); });
  guarded([&] { root_writer_t::instance.extract(input); });
  return 0;
}
