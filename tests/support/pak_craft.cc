/*
 * Turns in-memory node trees into the bytes of a pak file. The craft functions build nodes by
 * value, encode_subtree writes a node followed by its children depth first, and craft_pak puts the
 * header in front of a ROOT node. Nothing here checks a tree, so a test can also encode nodes
 * whose contents make no sense.
 */
#include "support/pak_craft.h"

#include <fstream>

craft_node_t craft(const std::string& type, std::vector<uint8_t> data, std::vector<craft_node_t> children) {
  return craft_node_t{type, std::move(data), std::move(children)};
}

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

craft_node_t craft_text(const std::string& text) {
  std::vector<uint8_t> data = bytes_of(text);
  data.push_back(0);
  return craft("TEXT", data);
}

craft_node_t craft_xref(const std::string& type, bool required, const std::string& name) {
  // The type field has a fixed width of four bytes: "AB" becomes A, B, 0, 0, and characters after
  // the fourth are dropped. The name has no fixed width and ends at its zero byte.
  std::vector<uint8_t> data(4, 0);
  for (size_t i = 0; i < type.size() && i < 4; i++) data[i] = static_cast<uint8_t>(type[i]);
  data.push_back(required ? 1 : 0);
  for (char c : name) data.push_back(static_cast<uint8_t>(c));
  data.push_back(0);
  return craft("XREF", data);
}

craft_node_t craft_good(const std::string& name) {
  return craft("GOOD", {0x03, 0x80, 0, 0, 0, 0, 0, 100, 0, 0xFF},
               {craft_text(name), craft_text(""), craft_text("")});
}

std::vector<uint8_t> pak_header(uint32_t version) {
  std::vector<uint8_t> b = bytes_of("Ferrovane object file\nCompiled with Pakforge 0.1.3exp\n\x1A");
  // Low byte first: 1003 is 0x3EB and goes out as EB 03 00 00.
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(version >> (8 * i)));
  return b;
}

namespace {

void put(std::vector<uint8_t>& out, uint32_t value, int width) {
  for (int i = 0; i < width; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void encode_into(std::vector<uint8_t>& out, const craft_node_t& node) {
  for (size_t i = 0; i < 4; i++) out.push_back(i < node.type.size() ? static_cast<uint8_t>(node.type[i]) : 0);
  put(out, static_cast<uint32_t>(node.children.size()), 2);
  uint32_t size = static_cast<uint32_t>(node.data.size());
  // 0xFFFF in the short size field announces a four-byte size, so a node of exactly 65535 bytes
  // must take the long form too: 65534 gives FE FF, 65535 gives FF FF FF FF 00 00.
  if (size < 0xFFFF) {
    put(out, size, 2);
  } else {
    put(out, 0xFFFF, 2);
    put(out, size, 4);
  }
  out.insert(out.end(), node.data.begin(), node.data.end());
  for (const craft_node_t& c : node.children) encode_into(out, c);
}

} // namespace

std::vector<uint8_t> encode_subtree(const craft_node_t& node) {
  std::vector<uint8_t> out;
  encode_into(out, node);
  return out;
}

std::vector<uint8_t> craft_pak(const std::vector<craft_node_t>& objects, uint32_t version) {
  return concat(pak_header(version), encode_subtree(craft("ROOT", {}, objects)));
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

