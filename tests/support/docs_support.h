#ifndef PAKSMITH_TESTS_SUPPORT_DOCS_SUPPORT_H
#define PAKSMITH_TESTS_SUPPORT_DOCS_SUPPORT_H

// Helpers for the tests that keep the documentation true: reading the
// Markdown files and finding the message texts of the source.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

std::string source_path(const std::string& relative); // below the source tree

// The fenced code blocks of a Markdown text whose info string is `info`
// (```dat), with the line of their opening fence.
struct doc_block_t {
  std::string text;
  int line;
};
std::vector<doc_block_t> fenced_blocks(const std::string& markdown, const std::string& info);

// The rows of the first Markdown table after the heading line `heading`, each
// as its trimmed cells; the header and the separator row are left out.
std::vector<std::vector<std::string>> table_after(const std::string& markdown, const std::string& heading);

// The `obj` value of every object of a definition text, read by the program's
// own definition reader.
std::vector<std::string> object_types(const std::string& definition);

// The object types the built program lists under CAPABILITIES.
const std::set<std::string>& built_capabilities();


// A text the source prints: one literal (or constant) handed to an output or
// error call, with escapes decoded.
struct source_message_t {
  std::string file;
  int line;
  std::string text;
};

// The message texts of C++ source files (path -> content): the string
// literals passed to printf, fprintf, fputs, the program log, the exception
// types, the early-end helpers (every function declared [[noreturn]]) and the
// first argument of a strformat in such a call, and the constants such calls
// name; also every strformat text that holds a blank, wherever it goes.
// Other literals nested in such calls (obj.get("name")) are not messages.
std::vector<source_message_t> scan_messages(const std::map<std::string, std::string>& files);
// The same over every .cc and .h file below `dir`.
std::vector<source_message_t> scan_source_tree(const std::string& dir);

// The lines of a message that a reader must find: split at line ends,
// trimmed, with every printf conversion replaced by one placeholder, and
// without lines that hold no letter.
std::vector<std::string> message_pieces(const std::string& text);

// The lines of a Markdown document, with table escapes undone and printf
// conversions replaced as in `message_pieces`.
std::vector<std::string> normalised_lines(const std::string& markdown);

// True when one line of `lines` holds all pieces, in order.
bool explained(const std::vector<std::string>& lines, const std::vector<std::string>& pieces);

// The codes of the visible pixels of an IMG node, decoded from its rows.
std::vector<uint16_t> visible_codes(const pak_node_t& img);

#endif
