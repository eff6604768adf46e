// The inflating limit of a pack: reads every distinct sheet once and inflates
// its image data with libdeflate, on N threads that take the sheets in turn,
// and does nothing else: no filters undone, no tiles encoded, no pak written.
// A compile on N threads that decodes every sheet cannot be faster than this.
//
//   inflate_limit [--threads N] PACK_DIR      the sheets listed in PACK_DIR/MANIFEST
//   inflate_limit [--threads N] SHEET.png...  the sheets given
//
// N is the number of cores the process may run on unless given.
//
// Prints one line: the number of sheets, the inflated bytes and a checksum of
// them, the same for every N (so the inflating cannot be optimised away).

#include <libdeflate.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool read_whole(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes.clear();
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

// What one thread keeps between sheets.
struct scratch_t {
  std::vector<uint8_t> file, idat, out;
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  ~scratch_t() { libdeflate_free_decompressor(inflater); }
};

// Inflates one sheet; the number of bytes it gave, or -1 on any error.
int64_t inflate_sheet(const std::string& path, scratch_t& s, uint32_t& checksum) {
  if (!read_whole(path, s.file) || s.file.size() < 33 || memcmp(s.file.data() + 1, "PNG", 3) != 0) return -1;
  uint32_t width = 0, height = 0, depth = 8, channels = 3;
  s.idat.clear();
  for (size_t at = 8; at + 12 <= s.file.size();) {
    uint32_t length = be32(s.file.data() + at);
    const uint8_t* type = s.file.data() + at + 4;
    const uint8_t* body = type + 4;
    if (length > s.file.size() - at - 12) return -1;
    if (memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      width = be32(body);
      height = be32(body + 4);
      depth = body[8];
      static const uint32_t by_colour[7] = {1, 0, 3, 1, 2, 0, 4};
      channels = body[9] < 7 ? by_colour[body[9]] : 0;
    } else if (memcmp(type, "IDAT", 4) == 0) {
      s.idat.insert(s.idat.end(), body, body + length);
    } else if (memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += size_t(length) + 12;
  }
  if (width == 0 || channels == 0) return -1;
  // Room for every row with its filter byte, and for the passes of an
  // interlaced sheet.
  size_t row_bytes = (size_t(width) * channels * depth + 7) / 8;
  s.out.resize((row_bytes + 8) * height + 64);
  size_t got = 0;
  if (libdeflate_zlib_decompress(s.inflater, s.idat.data(), s.idat.size(), s.out.data(), s.out.size(), &got) !=
      LIBDEFLATE_SUCCESS) {
    return -1;
  }
  uint32_t sum = 0;
  for (size_t i = 0; i < got; i += 4096) sum = sum * 31 + s.out[i];
  checksum += sum;
  return static_cast<int64_t>(got);
}

std::vector<std::string> manifest_sheets(const std::string& dir) {
  std::vector<std::string> sheets;
  std::ifstream in(dir + "/MANIFEST");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if (kind == "png") sheets.push_back(dir + "/" + name);
  }
  return sheets;
}

unsigned available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sheets;
  unsigned threads = available_cores();
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10));
      if (threads == 0) threads = 1;
      continue;
    }
    if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ".png") == 0) {
      sheets.push_back(arg);
    } else {
      std::vector<std::string> listed = manifest_sheets(arg);
      if (listed.empty()) {
        fprintf(stderr, "inflate_limit: no sheets listed in %s/MANIFEST\n", arg.c_str());
        return 2;
      }
      sheets.insert(sheets.end(), listed.begin(), listed.end());
    }
  }
  if (sheets.empty()) {
    fprintf(stderr, "usage: inflate_limit [--threads N] PACK_DIR | SHEET.png...\n");
    return 2;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<uint64_t> bytes(threads, 0);
  std::vector<uint32_t> sums(threads, 0);
  auto work = [&](unsigned t) {
    scratch_t scratch;
    for (size_t i; (i = next++) < sheets.size();) {
      int64_t got = inflate_sheet(sheets[i], scratch, sums[t]);
      if (got < 0) {
        fprintf(stderr, "inflate_limit: cannot inflate %s\n", sheets[i].c_str());
        failed = true;
        return;
      }
      bytes[t] += uint64_t(got);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; t++) pool.emplace_back(work, t);
  work(0);
  for (std::thread& t : pool) t.join();
  if (failed) return 1;
  uint64_t total = 0;
  uint32_t checksum = 0;
  for (unsigned t = 0; t < threads; t++) {
    total += bytes[t];
    checksum += sums[t];
  }
  printf("inflate_limit: %zu sheets, %llu bytes inflated on %u threads, checksum %08x\n", sheets.size(),
         static_cast<unsigned long long>(total), threads, checksum);
  return 0;
}
