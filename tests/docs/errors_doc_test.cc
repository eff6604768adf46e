// docs/errors.md explains every text the program prints: the message texts are
// collected from the source, so a new message without an explanation fails.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/docs_support.h"
#include "support/test_support.h"

namespace {

// Keeps just the message texts, in scan order and with duplicates, so that a scan can be compared
// with plain strings; file and line are dropped.
std::vector<std::string> texts(const std::vector<source_message_t>& messages) {
  std::vector<std::string> t;
  for (const source_message_t& m : messages) t.push_back(m.text);
  return t;
}

// Each case is scanned as the single file x.cc. Adjacent literals count as one text, while a
// literal inside a nested call such as get("name") does not count. A text held in a constant, a
// macro or a strformat result counts once it reaches an output call, so the same strformat yields
// nothing when its result goes to obj.get.
TEST(MessageScanner, FindsTheTextsOfOutputCallsOnly) {
  struct case_t {
    const char* source;
    std::vector<std::string> expected;
  };
  const case_t cases[] = {
      {R"(printf("WARNING: cannot read %s\n", path.c_str());)", {"WARNING: cannot read %s\n"}},
      {R"(fprintf(stderr, "two " "parts\n");)", {"two parts\n"}},
      {R"(printf("x %s\n", obj.get("name"));)", {"x %s\n"}},
      {R"(throw obj_pak_exception_t("cls", strformat("bad %d", n));)", {"cls", "bad %d"}},
      {R"(throw pak_read_error_t{"cut off"};)", {"cut off"}},
      {"const char NO_ROOM[] = \"no room\";\nvoid f() { report_damaged(path, NO_ROOM); }", {"no room"}},
      {"#define WHERE \"here()\"\nvoid f() { program_log().fatal(WHERE, \"gone %s\", s); }", {"here()", "gone %s"}},
      {"[[noreturn]] void stop_with(const char* why);\nvoid f() { stop_with(\"why not\"); }", {"why not"}},
      {"// printf(\"commented out\");\n/* fatal(\"a\", \"b\"); */ int x = 1;", {}},
      {R"(std::string key = strformat("image[%d]", i); obj.get(key);)", {}},
      {R"(std::string why = strformat("%s gives " "no seasons", v); stop(why);)", {"%s gives no seasons"}},
      {R"(printf("quote \" and 'tick' inside\n");)", {"quote \" and 'tick' inside\n"}},
  };
  for (const case_t& c : cases) {
    // The whole list is compared, so an extra text fails the case just as a missing one does.
    EXPECT_EQ(texts(scan_messages({{"x.cc", c.source}})), c.expected) << c.source;
  }
}

TEST(MessageScanner, SplitsAndNormalisesMessages) {
  // Pieces are split at line breaks and trimmed, and each printf conversion becomes the single
  // byte \x01, so %d and %i compare equal.
  EXPECT_EQ(message_pieces("*** FATAL ***:\nMissing freightimage[%d][%s]!\n"),
            (std::vector<std::string>{"*** FATAL ***:", "Missing freightimage[\x01][\x01]!"}));
  EXPECT_EQ(message_pieces("   reading file %s\n"), std::vector<std::string>{"reading file \x01"});
  // Only conversions and blanks are left here, so there is no wording to look up and the list is
  // empty.
  EXPECT_EQ(message_pieces("%-16s %s\n"), std::vector<std::string>{});
  // A width or precision given as a star belongs to its conversion: %4.*s leaves one mark, not
  // two.
  EXPECT_EQ(message_pieces(" -> %4.*s-node (%s) '%.*s'"), std::vector<std::string>{"-> \x01-node (\x01) '\x01'"});
  std::vector<std::string> doc = normalised_lines("| `*** FATAL ***:` then `Missing freightimage[%d][%s]!` | a \\| b |");
  EXPECT_TRUE(explained(doc, message_pieces("*** FATAL ***:\nMissing freightimage[%i][%s]!\n")));
  // The same pieces in the other order are not found: the doc line must show them in the order the
  // program prints them.
  EXPECT_FALSE(explained(doc, message_pieces("Missing freightimage[%d][%s]!\n*** FATAL ***:\n")));
  EXPECT_TRUE(explained(doc, {"a | b"}));
}

TEST(ErrorsDoc, ExplainsEveryMessageOfTheSource) {
  std::vector<source_message_t> messages = scan_source_tree(source_path("src"));
  // The scan must see messages of every kind, or it could pass by finding none.
  std::vector<std::string> found = texts(messages);
  // These are compared as full texts, conversions and line breaks included, so rewording one of
  // them in src/ means changing it here too.
  for (const char* known : {"ERROR: cannot create destination file %s: %s\n", "invalid waytype \"%s\"\n",
                            "no image number in %s", "skipping unknown %s object %s\n",
                            "the header has no end marker (0x1A)", "Paksmith version 55 for Ferrovane 112.0 and higher\n",
                            "building_writer_t::write_obj()", "read_png: Invalid image size.\n"}) {
    EXPECT_NE(std::find(found.begin(), found.end(), known), found.end()) << "the scan missed: " << known;
  }

  std::string doc = read_text(source_path("docs/errors.md"));
  ASSERT_FALSE(doc.empty()) << "docs/errors.md is missing";
  std::vector<std::string> lines = normalised_lines(doc);
  int checked = 0;
  for (const source_message_t& m : messages) {
    std::vector<std::string> pieces = message_pieces(m.text);
    // A format such as "%-16s %s\n" has no piece to explain and is not counted either.
    if (pieces.empty()) continue;
    checked++;
    std::string shown;
    // Line breaks are shown as \n so that a failure names its message on one line.
    for (char c : m.text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    EXPECT_TRUE(explained(lines, pieces)) << "docs/errors.md does not explain the message of src/" << m.file << ":"
                                          << m.line << ": " << shown;
  }
  // The count covers messages that were really compared, so a splitter that returned nothing for
  // most texts would fail here.
  EXPECT_GT(checked, 100);
}

TEST(ErrorsDoc, ShowsTheUsageTextAsPrinted) {
  temp_dir_t dir;
  // QUIET without a command makes the program print its usage and exit with 3.
  run_result_t r = run_paksmith({"QUIET"}, dir.path());
  ASSERT_EQ(r.status, 3);
  std::vector<doc_block_t> blocks = fenced_blocks(read_text(source_path("docs/errors.md")), "text");
  ASSERT_FALSE(blocks.empty());
  // The program frames the text with empty lines, which the block leaves out.
  EXPECT_EQ("\n" + blocks.front().text + "\n", r.out);
}

} // namespace
