#ifndef PAKSMITH_NODES_DISCARD_OUTPUT_H
#define PAKSMITH_NODES_DISCARD_OUTPUT_H

// The output of a dry run: the writers run as they do for a pak file, and
// every byte they write is dropped, while the references they write, the
// images they encode and the numbers they cut are kept for inspection.

#include <cstdint>
#include <string>
#include <vector>

#include "nodes/pak_output.h"

struct xref_note_t {
  uint32_t type;
  std::string name;
  bool required;
};

struct cut_note_t {
  int64_t value;
  int bytes;
};

class discard_output_t : public pak_output_t {
public:
  discard_output_t();

  void note_xref(uint32_t type, const char* name, bool required) override;
  void note_image(const std::string& reference) override;
  void note_cut(int64_t value, int bytes) override;

  // What was noted since the last `forget`, in the order it was written.
  const std::vector<xref_note_t>& xrefs() const { return xref_notes; }
  const std::vector<std::string>& images() const { return image_notes; }
  const std::vector<cut_note_t>& cuts() const { return cut_notes; }
  void forget();

protected:
  void buffer_full() override;

private:
  std::vector<xref_note_t> xref_notes;
  std::vector<std::string> image_notes;
  std::vector<cut_note_t> cut_notes;
};

#endif
