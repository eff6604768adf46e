// The node walks in-process, with writers that exist only in this test.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "compile/writer_list.h"
#include "nodes/fourcc.h"
#include "nodes/obj_writer.h"
#include "support/pak_craft.h"
#include "support/test_support.h"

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
  written_stream_t sink;
  walk(in, sink.get());
  return sink.text();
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

TEST(NodeWalk, DumpIndentsThreeBlanksPerLevelUpToACapWithoutRecursing) {
  // Deep enough that one stack frame per level would overflow the stack. The
  // first 70 levels are of a registered type; the rest print nothing.
  const int depth = 200000;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < depth; i++) {
    bytes.insert(bytes.end(), {'Z', i < 70 ? uint8_t('K') : uint8_t('N'), '1', '6', 1, 0, 0, 0});
  }
  bytes = concat(bytes, encode_subtree(craft_text("leaf")));
  std::string out = printed(bytes, [](pak_reader_t& in, FILE* sink) {
    obj_writer_t::dump_nodes(in, 1, sink);
    EXPECT_TRUE(in.at_end());
  });
  std::vector<std::string> lines;
  for (size_t at = 0, next; at < out.size(); at = next + 1) {
    next = out.find('\n', at);
    if (next == std::string::npos) next = out.size();
    lines.push_back(out.substr(at, next - at));
  }
  ASSERT_EQ(lines.size(), 71u);
  const std::string node = "ZK16-node (keyword-16-chars) 0 bytes";
  const std::string cap(3 * 64, ' ');
  struct case_t {
    size_t line;
    std::string expected;
  };
  const case_t cases[] = {
      {0, "   " + node},
      {1, "      " + node},
      {63, cap + node},
      {64, cap + "[depth 65] " + node},
      {69, cap + "[depth 70] " + node},
      {70, cap + "[depth 200001] TEXT-node (text) 5 bytes 'leaf'"},
  };
  for (const case_t& c : cases) EXPECT_EQ(lines[c.line], c.expected) << "line " << c.line;
}

} // namespace
