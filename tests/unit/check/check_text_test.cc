// CHECK called in-process on text held in memory, as an editor calls it: the
// findings come back as data, with places, kinds and fixes.

#include <gtest/gtest.h>

#include "check/definition_checker.h"
#include "compile/writer_list.h"
#include "support/test_support.h"

namespace {

TEST(CheckText, FindingsOfTextInMemoryAsData) {
  register_all_writers();
  temp_dir_t dir;
  // Non-ASCII text before the key: columns count characters, not bytes.
  const std::string text = "obj=good\nname=Grüne Äpfel\nmetric=Stück\nvaleu=3\n---\nobj=vehicle\nname=V\n"
                           "waytype=road\nfreight=Grüne Äpfl\nemptyimage[s]=gone.0.0\n";
  std::vector<finding_t> findings = check_definition_text(dir / "x.dat", text);
  ASSERT_EQ(findings.size(), 3u);
  const finding_t& key = findings[0];
  EXPECT_EQ(key.place.line, 4);
  EXPECT_EQ(key.place.column, 1);
  EXPECT_EQ(key.place.end_column, 6);
  EXPECT_EQ(key.kind, "unknown-key");
  EXPECT_EQ(key.fix, "value");
  EXPECT_EQ(key.place.object, "good.Grüne Äpfel");
  EXPECT_EQ(findings[1].kind, "unresolved-reference");
  EXPECT_EQ(findings[1].fix, "");
  EXPECT_EQ(findings[1].place.line, 9);
  EXPECT_EQ(findings[1].place.column, 9);
  EXPECT_EQ(findings[1].place.end_column, 19);  // just after "Grüne Äpfl", 10 characters
  EXPECT_EQ(findings[2].kind, "image-reference");
  EXPECT_EQ(findings[2].severity, severity_t::error);
  // The same text checked with a kind ignored, and an empty text.
  EXPECT_EQ(check_definition_text(dir / "x.dat", text, {"unknown-key", "image-reference"}).size(), 1u);
  EXPECT_TRUE(check_definition_text(dir / "y.dat", "").empty());
}

} // namespace
