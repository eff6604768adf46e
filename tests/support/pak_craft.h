#ifndef PAKSMITH_TESTS_SUPPORT_PAK_CRAFT_H
#define PAKSMITH_TESTS_SUPPORT_PAK_CRAFT_H

// Hand-made pak files for the reading commands: node trees built in the test,
// encoded independently of the program's own writer.

#include <cstdint>
#include <string>
#include <vector>

struct craft_node_t {
  std::string type; // up to four characters; shorter types end in zero bytes
  std::vector<uint8_t> data;
  std::vector<craft_node_t> children;
};

craft_node_t craft(const std::string& type, std::vector<uint8_t> data = {},
                   std::vector<craft_node_t> children = {});
// A TEXT node holding the text and its zero byte.
craft_node_t craft_text(const std::string& text);
// An XREF node: type characters, required flag, name and zero byte.
craft_node_t craft_xref(const std::string& type, bool required, const std::string& name);
// A good as the goods writer lays it out: 10 data bytes, TEXT name, copyright, metric.
craft_node_t craft_good(const std::string& name);

std::vector<uint8_t> bytes_of(const std::string& text);
// The header text, 0x1A and the version.
std::vector<uint8_t> pak_header(uint32_t version = 1003);
// One node with its whole subtree, in file order.
std::vector<uint8_t> encode_subtree(const craft_node_t& node);
// A whole pak file: header, ROOT with `objects` as children.
std::vector<uint8_t> craft_pak(const std::vector<craft_node_t>& objects, uint32_t version = 1003);

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Concatenation, for expected file contents.
std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b);

#endif
