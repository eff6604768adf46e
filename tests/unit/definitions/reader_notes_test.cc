// What the reader remembers for CHECK: the line of every key, and the lines it
// read in its own silent way.

#include <gtest/gtest.h>

#include <cstdio>

#include "definitions/datfile.h"
#include "support/test_support.h"

namespace {

// Reads every object of `text` with notes on; renders each note as
// "<line> <kind> <key> <first line>" and each object's keys as "key@line".
struct read_t {
  std::vector<std::string> notes;
  std::vector<std::string> keys;
};

const char* kind_name(dat_note_kind_t kind) {
  switch (kind) {
    case dat_note_kind_t::byte_order_mark: return "bom";
    case dat_note_kind_t::indented_line: return "indented-line";
    case dat_note_kind_t::indented_key: return "indented-key";
    case dat_note_kind_t::blank_before_eq: return "blank-before-eq";
    case dat_note_kind_t::line_cut: return "cut";
    case dat_note_kind_t::second_obj: return "second-obj";
    case dat_note_kind_t::duplicate_key: return "duplicate";
    case dat_note_kind_t::no_equals: return "no-equals";
    case dat_note_kind_t::ignore: return "ignore";
  }
  return "?";
}

read_t read_with_notes(const std::string& text) {
  read_t result;
  FILE* stream = text_stream(text);
  datfile_t file;
  file.open(stream);
  std::vector<dat_note_t> notes;
  file.set_notes(&notes);
  datobj_t obj;
  while (file.read_object(obj)) {
    std::string keys;
    for (const datobj_t::entry_t& e : obj.entries()) {
      keys += std::string(keys.empty() ? "" : " ") + e.key + "@" + std::to_string(e.line);
    }
    result.keys.push_back(keys);
  }
  for (const dat_note_t& n : notes) {
    result.notes.push_back(std::to_string(n.line) + " " + kind_name(n.kind) + " " + n.key + " " +
                           std::to_string(n.first_line));
  }
  return result;
}

TEST(ReaderNotes, KeysKeepTheirColumns) {
  // Columns count characters, not bytes: "ü" is one column.
  FILE* stream = text_stream(std::string("obj=good\nnäme =Coal\nname=\n", 27));
  datfile_t file;
  file.open(stream);
  datobj_t obj;
  ASSERT_TRUE(file.read_object(obj));
  ASSERT_EQ(obj.entries().size(), 3u);
  EXPECT_EQ(obj.entries()[1].key_end, 5);       // "näme" ends before column 5
  EXPECT_EQ(obj.entries()[1].value_column, 7);  // "Coal" begins after " ="
  EXPECT_EQ(obj.entries()[2].value_column, 6);
}

TEST(ReaderNotes, KeysKeepTheirLines) {
  read_t r = read_with_notes("# comment\n---\nobj=good\n\nName=Coal\n---\r\n---\nobj=way\r\nwaytype=road");
  EXPECT_EQ(r.keys, (std::vector<std::string>{"obj@3 name@5", "obj@8 waytype@9"}));
  EXPECT_TRUE(r.notes.empty());
}

TEST(ReaderNotes, SilentReadingsAreNoted) {
  struct case_t {
    std::string text;
    std::vector<std::string> notes;
  };
  const std::string long_line = "copyright=" + std::string(5000, 'x') + "\nname=after\n";
  const case_t cases[] = {
      {"\xEF\xBB\xBFobj=good\n", {"1 bom  0"}},
      {"obj=good\n  name=Coal\n # no = here\n", {"2 indented-line name 0"}},
      {"obj=good\n\tname=Coal\n", {"2 indented-key \tname 0"}},
      {"obj=good\nname =Coal\nvalue\t=3\n", {"2 blank-before-eq name 0", "3 blank-before-eq value\t 0"}},
      {"obj=good\nname=Coal\nName=Grain\n", {"3 duplicate name 2"}},
      // After the second "obj=" every key repeats the first object's: one note says why.
      {"obj=good\nname=Coal\nobj=good\nname=Grain\nvalue=3\n", {"3 second-obj obj 1"}},
      // The cut piece and its tail share the line number; the next line counts on.
      {"obj=good\n" + long_line, {"2 cut  0"}},
      // A line of text without "=" is dropped; an empty or blank one is not worth a word.
      {"obj=good\nspeed 60\n\n\t\npayload: 10\n", {"2 no-equals  0", "5 no-equals  0"}},
      // A suppression comment names the kinds for the line after it, comments between them aside.
      {"obj=good\n# paksmith: ignore unknown-key, empty-value\n# more\nvaleu=3\n#paksmith: ignore\n",
       {"4 ignore unknown-key 0", "4 ignore empty-value 0"}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(read_with_notes(c.text).notes, c.notes);
  }
  EXPECT_EQ(read_with_notes("obj=good\n" + long_line).keys.back().substr(0, 12), "obj@1 copyri");
  EXPECT_NE(read_with_notes("obj=good\n" + long_line).keys.back().find(" name@3"), std::string::npos);
}

TEST(ReaderNotes, AccessLogRecordsEveryLookupWithItsAccessor) {
  FILE* stream = text_stream(std::string("a=1\nb=x\nc=1,2\nd=3,4\n", 20));
  datfile_t file;
  file.open(stream);
  datobj_t obj;
  ASSERT_TRUE(file.read_object(obj));
  key_access_log_t log;
  obj.set_access_log(&log);
  obj.get_int("a", 7);
  obj.get("b");
  obj.get_ints("c");
  obj.get_coord("d", coord_t{0, 0});
  obj.get_int("missing", 7);
  obj.set_access_log(nullptr);
  obj.get("a");
  ASSERT_EQ(log.size(), 5u);
  std::string shown;
  for (const key_access_t& a : log) {
    shown += a.key + ":" + std::to_string(static_cast<int>(a.kind)) + (a.found ? "+" : "-") +
             std::to_string(a.result) + " ";
  }
  EXPECT_EQ(shown, "a:1+1 b:0+0 c:3+0 d:2+0 missing:1-7 ");
  EXPECT_STREQ(obj.last_key(), "a");
}

} // namespace
