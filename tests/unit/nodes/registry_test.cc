/*
 * Checks the table of node writers from two sides: the list that registration walks, and lookup by
 * node type or keyword. The registry is shared by the whole test program, so the lookup tests call
 * register_all_writers themselves and depend on no earlier test. The last test adds a second
 * writer for a type already taken and expects a logged error and an unchanged lookup.
 */
#include <gtest/gtest.h>

#include <set>

#include "nodes/fourcc.h"
#include "nodes/obj_writer.h"
#include "nodes/text_writer.h"
#include "compile/writer_list.h"

namespace {

// Claims the node type of TEXT and a keyword of its own.
class impostor_writer_t : public obj_writer_t {
public:
  uint32_t get_type() const override { return fourcc("TEXT"); }
  const char* get_type_name() const override { return "impostor-text"; }
};

TEST(Registry, ListHasUniqueTypesAndKeywords) {
  std::set<uint32_t> types;
  std::set<std::string> keywords;
  for (const writer_entry_t* w = writer_list_begin(); w != writer_list_end(); ++w) {
    EXPECT_TRUE(types.insert(w->writer->get_type()).second) << w->writer->get_type_name();
    EXPECT_TRUE(keywords.insert(w->writer->get_type_name()).second) << w->writer->get_type_name();
  }
}

TEST(Registry, LookupIsExactAndByType) {
  register_all_writers();
  EXPECT_NE(obj_writer_t::writer_by_name("good"), nullptr);
  EXPECT_EQ(obj_writer_t::writer_by_name("Good"), nullptr);
  // Writers registered by node type only are not reachable by keyword.
  EXPECT_EQ(obj_writer_t::writer_by_name("text"), nullptr);
  EXPECT_EQ(obj_writer_t::writer_by_type(fourcc("TEXT")), &text_writer_t::instance);
  EXPECT_EQ(obj_writer_t::writer_by_type(fourcc("NONE")), nullptr);
}

TEST(Registry, DuplicateTypeIsLoggedAndFirstWriterKeepsIt) {
  register_all_writers();
  // Static, so that the writer outlives this test: register_writer gets its address.
  static impostor_writer_t impostor;
  testing::internal::CaptureStderr();
  obj_writer_t::register_writer(&impostor, false);
  std::string err = testing::internal::GetCapturedStderr();
  // Position 0 means that nothing may be logged ahead of the duplicate message.
  EXPECT_EQ(err.find("ERROR: hashtable_tpl::put:\tDuplicate hash!\n"), 0u) << err;
  EXPECT_NE(err.find("For help with this error"), std::string::npos);
  EXPECT_EQ(obj_writer_t::writer_by_type(fourcc("TEXT")), &text_writer_t::instance);
}

} // namespace
