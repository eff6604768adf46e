/*
 * Pins the object types the program can pack from two sides: the text CAPABILITIES prints, and the
 * linked writer list walked directly. The printed keywords are sorted by name, while the list has
 * an order of its own that must stay as written here. A new writer therefore needs an entry in
 * both tests.
 */
#include <gtest/gtest.h>

#include "compile/writer_list.h"
#include "support/test_support.h"

namespace {

TEST(Capabilities, ListsEveryKeywordInOrder) {
  temp_dir_t dir;
  run_result_t r = run_paksmith({"QUIET", "CAPABILITIES"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "This program can pack the following object types (pak version 1003) :\n"
            "   bridge\n   building\n   citycar\n   crossing\n   cursor\n   factory\n   field\n"
            "   good\n   ground\n   ground_obj\n   menu\n   misc\n   pedestrian\n   roadsign\n"
            "   smoke\n   sound\n   symbol\n   tree\n   tunnel\n   vehicle\n   way\n   way-object\n");
}

TEST(Capabilities, WriterListIsCompleteInItsFixedOrder) {
  const char* const expected[] = {
      "TEXT", "IMG",  "IMG1", "IMG2", "ROOT", "XREF", "SOUN", "MENU", "CURS", "SYMB", "MISC", "GOOD",
      "GRND", "WAY",  "WYOB", "CRSS", "BRDG", "TUNL", "FIEL", "GOBJ", "SMOK", "BUIL", "TILE", "FACT",
      "FSUP", "FPRO", "FSMO", "FFIE", "FFCL", "VHCL", "SIGN", "CCAR", "PASS", "TREE",
  };
  std::vector<std::string> types;
  int by_keyword = 0;
  for (const writer_entry_t* w = writer_list_begin(); w != writer_list_end(); ++w) {
    uint32_t t = w->writer->get_type();
    std::string name;
    // The type code holds its letters from the lowest byte up; three-letter types such as WAY have
    // a zero fourth byte, which is left out.
    for (int i = 0; i < 4; i++) {
      char c = static_cast<char>(t >> (8 * i));
      if (c) name += c;
    }
    types.push_back(name);
    by_keyword += w->by_keyword;
  }
  EXPECT_EQ(types, std::vector<std::string>(std::begin(expected), std::end(expected)));
  // The 22 keywords printed above; the other 12 of the 34 writers have none.
  EXPECT_EQ(by_keyword, 22);
}

} // namespace
