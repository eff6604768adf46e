// The node walks in-process, with writers that exist only in this test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "driver/writer_list.h"
#include "nodes/fourcc.h"
#include "nodes/obj_writer.h"
#include "support/pak_craft.h"

namespace {

// Registered under node types no real writer uses, by type only, so CAPABILITIES is unaffected.
class keyword_writer_t : public obj_writer_t {
public:
  keyword_writer_t(uint32_t type, const char* keyword) : type_(type), keyword_(keyword) {}
  std::string read_node_name(pak_reader_t& in) override { return read_text_node(in); }
  uint32_t get_type() const override { return type_; }
  const char* get_type_name() const override { return keyword_; }

private:
  uint32_t type_;
  const char* keyword_;
};

keyword_writer_t sixteen(fourcc("ZK16"), "keyword-16-chars");
keyword_writer_t longer(fourcc("ZK20"), "a-keyword-of-20-char");

void register_test_writers() {
  static bool done = false;
  if (done) return;
  done = true;
  register_all_writers();
  obj_writer_t::register_writer(&sixteen, false);
  obj_writer_t::register_writer(&longer, false);
}

// Runs `walk` on `bytes` and returns what it printed.
template <class F>
std::string printed(const std::vector<uint8_t>& bytes, F walk) {
  register_test_writers();
  pak_reader_t in(bytes, "test.pak");
  char* text = nullptr;
  size_t length = 0;
  FILE* sink = open_memstream(&text, &length);
  walk(in, sink);
  fclose(sink);
  std::string s(text, length);
  free(text);
  return s;
}

TEST(NodeWalk, KeywordsOfSixteenOrMoreCharactersArePrintedWhole) {
  std::vector<uint8_t> bytes = concat(encode_subtree(craft("ZK16", {}, {craft_text("Name")})),
                                      encode_subtree(craft("ZK20", {}, {craft_text("Other")})));
  std::string out = printed(bytes, [](pak_reader_t& in, FILE* sink) {
    obj_writer_t::list_nodes(in, sink);
    obj_writer_t::list_nodes(in, sink);
  });
  EXPECT_EQ(out, "keyword-16-chars Name\na-keyword-of-20-char Other\n");
}

TEST(NodeWalk, DumpIndentsThreeBlanksPerLevelWithoutRecursing) {
  // Deep enough that one stack frame per level would overflow the stack. The
  // levels below the first two are of an unregistered type and print nothing.
  const int depth = 200000;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < depth; i++) {
    bytes.insert(bytes.end(), {'Z', i < 2 ? uint8_t('K') : uint8_t('N'), '1', '6', 1, 0, 0, 0});
  }
  bytes = concat(bytes, encode_subtree(craft_text("leaf")));
  std::string out = printed(bytes, [](pak_reader_t& in, FILE* sink) {
    obj_writer_t::dump_nodes(in, 1, sink);
    EXPECT_TRUE(in.at_end());
  });
  std::string first = "   ZK16-node (keyword-16-chars) 0 bytes\n"
                      "      ZK16-node (keyword-16-chars) 0 bytes\n";
  EXPECT_EQ(out.substr(0, first.size()), first);
  std::string last = std::string(3 * (depth + 1), ' ') + "TEXT-node (text) 5 bytes 'leaf'\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

} // namespace
