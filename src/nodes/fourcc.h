#ifndef PAKSMITH_NODES_FOURCC_H
#define PAKSMITH_NODES_FOURCC_H

#include <cstdint>

// A node type as a 32-bit number whose lowest byte is the first character;
// three-letter types end in a zero byte ("WAY", "IMG").
constexpr uint32_t fourcc(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}
constexpr uint32_t fourcc(const char (&name)[4]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16;
}

#endif
