// The layering of src/: the writer framework, the definition reader and the
// utilities know nothing of the driver, the image code or the object writers.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/docs_support.h"
#include "support/test_support.h"

namespace {

TEST(Layout, LowerLayersIncludeNothingFromTheUpperOnes) {
  const char* lower[] = {"src/nodes", "src/definitions", "src/utils"};
  const char* upper[] = {"driver/", "images/", "writers/"};
  for (const char* folder : lower) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(source_path(folder))) {
      files++;
      std::istringstream lines(read_text(entry.path().string()));
      std::string line;
      while (std::getline(lines, line)) {
        if (line.rfind("#include \"", 0) != 0) continue;
        for (const char* up : upper) {
          EXPECT_EQ(line.find(std::string("\"") + up), std::string::npos)
              << entry.path().filename().string() << ": " << line;
        }
      }
    }
    EXPECT_GT(files, 0u) << folder;
  }
}

} // namespace
