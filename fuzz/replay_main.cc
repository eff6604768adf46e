// Runs a fuzz target over files or directories of inputs, without the fuzzing
// engine: the regression test of every committed seed and reproducer. A path
// that does not exist or cannot be read fails the run (exit status 1), so a
// misspelt or missing folder is never taken for an empty one. Names beginning
// with a dot are passed over (a folder without reproducers holds only .keep).

#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool cannot_read(const std::string& path) {
  fprintf(stderr, "replay: cannot read %s\n", path.c_str());
  return false;
}

bool run_file(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return cannot_read(path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

// Runs every file below `path`; false when any of it cannot be read.
bool run_path(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return cannot_read(path);
  if (!S_ISDIR(st.st_mode)) return run_file(path);
  DIR* d = opendir(path.c_str());
  if (!d) return cannot_read(path);
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(d);
  bool all_read = true;
  for (const std::string& name : names) all_read = run_path(path + "/" + name) && all_read;
  return all_read;
}

} // namespace

int main(int argc, char** argv) {
  bool all_read = true;
  for (int i = 1; i < argc; i++) all_read = run_path(argv[i]) && all_read;
  return all_read ? 0 : 1;
}
