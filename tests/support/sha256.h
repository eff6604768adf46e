#ifndef PAKSMITH_TESTS_SUPPORT_SHA256_H
#define PAKSMITH_TESTS_SUPPORT_SHA256_H

// SHA-256, for tests that pin output files to recorded digests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class sha256_t {
public:
  sha256_t();
  void update(const void* data, size_t length);
  void update(const std::string& text) { update(text.data(), text.size()); }
  void update(const std::vector<uint8_t>& bytes) { update(bytes.data(), bytes.size()); }
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string hex_digest();

private:
  void block(const uint8_t* p);
  uint32_t state[8];
  uint8_t pending[64];
  size_t pending_length = 0;
  uint64_t total_length = 0;
};

std::string sha256_hex(const std::vector<uint8_t>& bytes);

#endif
