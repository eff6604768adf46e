// The benchmark's mini pack, generated afresh, must compile to exactly the
// bytes recorded before the compiler was tuned for speed: making it faster
// never changes what it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/sha256.h"
#include "support/test_support.h"

namespace {

struct regression_case_t {
  int tile;
  const char* command;
  const char* types;
  // Of every generated file, in MANIFEST order: a change here means the
  // generator changed, not the compiler.
  const char* input_digest;
  const char* output_digest;
};

// Digests recorded with the compiler as it was before any speed work.
const regression_case_t CASES[] = {
    {64, "PAK",
     "good,sound,smoke,field,menu,cursor,symbol,misc,way,way-object,bridge,vehicle,building,factory,"
     "tree,ground_obj,ground,citycar,pedestrian",
     "92b80f8821e9507508c44695023b00e039faec6b25b0b205feb7a432f075e99d", "81748250b93c6420fc56bbff7cdab8ff6746a95d25cb626e78dce64db85222dc"},
    {128, "PAK128",
     "good,sound,smoke,field,menu,cursor,symbol,misc,way,way-object,bridge,vehicle,building,factory,"
     "tree,ground_obj,ground,citycar,pedestrian",
     "72a4828cc43e5a80f51cd670dae0a51ac5618a96864815785a8775f341b0082e", "5c0b9ae5ea4318bb5b95dffe2b80ee27efac3162e159cd56e3a3e56e62e82e3c"},
};

std::vector<std::pair<std::string, std::string>> manifest(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::ifstream in(dir + "/MANIFEST");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    entries.emplace_back(kind, name);
  }
  return entries;
}

TEST(BenchRegression, MiniPackCompilesToTheRecordedBytes) {
  for (const regression_case_t& c : CASES) {
    SCOPED_TRACE(c.command);
    temp_dir_t dir;
    std::string pack = dir / "pack";
    std::string generate = std::string("python3 ") + PAKSMITH_SOURCE_DIR + "/bench/gen_pack.py " + pack +
                           " --profile mini --jobs 4 --tile " + std::to_string(c.tile) + " --types " + c.types +
                           " >/dev/null";
    ASSERT_EQ(system(generate.c_str()), 0) << generate;

    sha256_t inputs;
    std::vector<std::string> args = {"QUIET", c.command, "out.pak"};
    for (const auto& [kind, name] : manifest(pack)) {
      inputs.update(name);
      inputs.update(read_file(pack + "/" + name));
      if (kind == "dat") args.push_back(name);
    }
    ASSERT_EQ(inputs.hex_digest(), c.input_digest)
        << "bench/gen_pack.py no longer generates the recorded mini pack";

    run_result_t r = run_paksmith(args, pack);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(sha256_hex(read_file(pack + "/out.pak")), c.output_digest);
  }
}

} // namespace
