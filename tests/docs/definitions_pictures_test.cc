// The pictures of docs/definitions.md are current: drawn again from the
// example pack by scripts/make_doc_pictures.py, they match the committed
// tables and PNG files.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

TEST(DefinitionsPictures, AreCurrent) {
  temp_dir_t dir;
  run_result_t r = run_command("python3 " + shell_word(std::string(PAKSMITH_SOURCE_DIR) +
                                                       "/scripts/make_doc_pictures.py") +
                                   " --check --paksmith " + shell_word(PAKSMITH_BIN),
                               dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace
