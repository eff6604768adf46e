#ifndef PAKSMITH_NODES_PAK_FORMAT_H
#define PAKSMITH_NODES_PAK_FORMAT_H

// The fixed numbers of the pak file format, and the node types the writers
// name. A pak file is the header text, the byte 0x1A, the version as u32 and
// one ROOT node; every node is a header (type, child count, data size) with
// its data, followed by its children.

#include <cstdint>

#include "nodes/fourcc.h"

namespace pak_format {

constexpr char HEADER_TEXT[] = "Ferrovane object file\nCompiled with Pakforge 0.1.3exp\n";
constexpr uint8_t HEADER_END = 0x1A;
constexpr uint32_t VERSION = 1003;

// The child count is a u16. A merged library and a writer refuse more.
constexpr uint32_t MAX_CHILDREN = 0xFFFF;
// A data size of this value or more is written as this mark in the u16 size
// field followed by the size as u32.
constexpr uint32_t LONG_SIZE_MARK = 0xFFFF;
// An IMG node holds at most this many words of encoded rows; a tile that
// needs more is refused.
constexpr uint32_t MAX_IMAGE_WORDS = 65535;

} // namespace pak_format

// The node types of the writers and of the references between objects.
namespace node_type {

constexpr uint32_t ROOT = fourcc("ROOT");
constexpr uint32_t TEXT = fourcc("TEXT");
constexpr uint32_t XREF = fourcc("XREF");
constexpr uint32_t IMG = fourcc("IMG");
constexpr uint32_t IMG1 = fourcc("IMG1");
constexpr uint32_t IMG2 = fourcc("IMG2");
constexpr uint32_t GOOD = fourcc("GOOD");
constexpr uint32_t VHCL = fourcc("VHCL");
constexpr uint32_t WAY = fourcc("WAY");
constexpr uint32_t WYOB = fourcc("WYOB");
constexpr uint32_t BRDG = fourcc("BRDG");
constexpr uint32_t TUNL = fourcc("TUNL");
constexpr uint32_t CRSS = fourcc("CRSS");
constexpr uint32_t SIGN = fourcc("SIGN");
constexpr uint32_t BUIL = fourcc("BUIL");
constexpr uint32_t TILE = fourcc("TILE");
constexpr uint32_t FACT = fourcc("FACT");
constexpr uint32_t FSMO = fourcc("FSMO");
constexpr uint32_t FSUP = fourcc("FSUP");
constexpr uint32_t FPRO = fourcc("FPRO");
constexpr uint32_t FFIE = fourcc("FFIE");
constexpr uint32_t FFCL = fourcc("FFCL");
constexpr uint32_t TREE = fourcc("TREE");
constexpr uint32_t GOBJ = fourcc("GOBJ");
constexpr uint32_t GRND = fourcc("GRND");
constexpr uint32_t CCAR = fourcc("CCAR");
constexpr uint32_t PASS = fourcc("PASS");
constexpr uint32_t MENU = fourcc("MENU");
constexpr uint32_t CURS = fourcc("CURS");
constexpr uint32_t SYMB = fourcc("SYMB");
constexpr uint32_t FIEL = fourcc("FIEL");
constexpr uint32_t SMOK = fourcc("SMOK");
constexpr uint32_t MISC = fourcc("MISC");
constexpr uint32_t SOUN = fourcc("SOUN");

} // namespace node_type

#endif
