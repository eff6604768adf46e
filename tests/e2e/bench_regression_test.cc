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

// Digests recorded with the image and output code as it was before any speed
// work (the writers of tunnels, crossings and road signs, which came later,
// compiled on top of that code).
const char ALL_TYPES[] =
    "good,sound,smoke,field,menu,cursor,symbol,misc,way,way-object,bridge,tunnel,crossing,roadsign,vehicle,"
    "building,factory,tree,ground_obj,ground,citycar,pedestrian";
const regression_case_t CASES[] = {
    {64, "PAK", ALL_TYPES, "01d6ce873c9cc99278eb1d5ba57428007986aa7452439265ce6d21fef351a77f",
     "1c514822a24a651b1c0d90e78c1141e2ae3f95d157dd0329a6c21a4aa3db03d3"},
    {128, "PAK128", ALL_TYPES, "8401ec5928257fe77277a85fe988b7809cf0e9332e822f6291135ebc7662f233",
     "6a0fbcb32debf007990ec05f8a383ef36ded959efa8188d06283be644bd4ac09"},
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

    // The same bytes and messages whatever the number of threads decoding sheets.
    run_result_t r = expect_same_for_job_counts(args, pack, "out.pak");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(sha256_hex(read_file(pack + "/out.pak")), c.output_digest);

    // The same pack holds no mistake CHECK knows of.
    args.erase(args.begin() + 1, args.begin() + 3);
    args.insert(args.begin() + 1, std::string(c.command) == "PAK" ? "CHECK" : "CHECK128");
    run_result_t checked = run_paksmith(args, pack);
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("0 errors, 0 warnings in "), std::string::npos) << checked.out;
    EXPECT_EQ(checked.out.find(": warning: "), std::string::npos) << checked.out;
  }
}

} // namespace
