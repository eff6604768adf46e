#include "nodes/discard_output.h"

namespace {

// Bytes are gathered up to this and then dropped; node headers written late
// land before the window and are dropped at once.
constexpr size_t WINDOW_BYTES = size_t(64) << 10;

} // namespace

discard_output_t::discard_output_t() { buffer_limit = WINDOW_BYTES; }

void discard_output_t::buffer_full() {
  // The buffer keeps its size: the next bytes overwrite the old ones.
  window_start += used;
  used = 0;
}

void discard_output_t::note_xref(uint32_t type, const char* name, bool required) {
  xref_notes.push_back(xref_note_t{type, name, required});
}

void discard_output_t::note_image(const std::string& reference) { image_notes.push_back(reference); }

void discard_output_t::note_cut(int64_t value, int bytes) { cut_notes.push_back(cut_note_t{value, bytes}); }

void discard_output_t::forget() {
  xref_notes.clear();
  image_notes.clear();
  cut_notes.clear();
}
