#include <algorithm>
#include <string>
#include <vector>

#include "nodes/obj_writer.h"
#include "utils/run_outcome.h"
#include "utils/strformat.h"

namespace {

// The type as text for "%4s": the four characters in file order, ending at a
// zero byte, so "WAY\0" shows as " WAY"; control characters show as \xNN.
struct type_chars_t {
  std::string shown;
  const char* text;
  explicit type_chars_t(uint32_t type) {
    char raw[4];
    size_t n = 0;
    while (n < 4 && (raw[n] = static_cast<char>(type >> (8 * n))) != '\0') n++;
    shown = printable_text(raw, n);
    text = shown.c_str();
  }
};

} // namespace

void obj_writer_t::walk_nodes(pak_reader_t& in, uint32_t count, int depth,
                              const std::function<void(const node_info_t&, int)>& visit) {
  // Children still to visit on each open level. Every node takes at least eight
  // bytes of the file, so the stack never outgrows the file.
  std::vector<uint32_t> pending;
  pending.push_back(count);
  while (!pending.empty()) {
    if (pending.back() == 0) {
      pending.pop_back();
      continue;
    }
    pending.back()--;
    node_info_t info = read_node_info_checked(in);
    size_t data = in.tell();
    visit(info, depth + static_cast<int>(pending.size()) - 1);
    in.seek(data + info.size);
    pending.push_back(info.children);
  }
}

void obj_writer_t::list_nodes(pak_reader_t& in, FILE* out) {
  node_info_t info = read_node_info_checked(in);
  size_t data_end = in.tell() + info.size;
  if (obj_writer_t* writer = writer_by_type(info.type)) {
    in.seek(data_end);
    // The name lives in the first child; a node without children has none, and
    // reading on would take the next object's header for it.
    std::string name = info.children ? writer->read_node_name(in) : std::string();
    fprintf(out, "%-16s %s\n", writer->get_type_name(), printable_text(name).c_str());
  } else {
    fprintf(out, "(unknown %4s)\n", type_chars_t(info.type).text);
  }
  in.seek(data_end);
  walk_nodes(in, info.children, 0, [](const node_info_t&, int) {});
}

void obj_writer_t::dump_nodes(pak_reader_t& in, int depth, FILE* out, const dump_hook_t& after_line) {
  walk_nodes(in, 1, depth, [&](const node_info_t& info, int level) {
    stop_if_standard_output_closed();
    obj_writer_t* writer = writer_by_type(info.type);
    if (!writer) return;
    const size_t data = in.tell();
    // Real objects nest a few levels deep. Past MAX_DUMP_INDENT the indentation
    // stops growing and the line shows its depth instead, so the output of a
    // deeply nested file grows with its size, not with the square of it.
    fprintf(out, "%*s", std::min(level, MAX_DUMP_INDENT) * 3, " ");
    if (level > MAX_DUMP_INDENT) fprintf(out, "[depth %d] ", level);
    fprintf(out, "%4s-node (%s)", type_chars_t(info.type).text, writer->get_type_name());
    writer->dump_node(in, info, out);
    fprintf(out, "\n");
    if (after_line) {
      in.seek(data);
      after_line(info, in.take(info.size), level);
    }
  });
}

void obj_writer_t::skip_nodes(pak_reader_t& in) {
  walk_nodes(in, 1, 0, [](const node_info_t&, int) {});
}

const char* obj_writer_t::get_node_type_name(pak_reader_t& in) {
  node_info_t info = read_node_info_checked(in);
  in.skip(info.size);
  obj_writer_t* writer = writer_by_type(info.type);
  return writer ? writer->get_type_name() : "unknown";
}
