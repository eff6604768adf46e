#include <vector>

#include "nodes/obj_writer.h"

namespace {

// The type as text for "%4.4s": the four characters in file order, ending at a
// zero byte, so "WAY\0" shows as " WAY".
struct type_chars_t {
  char text[5];
  explicit type_chars_t(uint32_t type) {
    for (int i = 0; i < 4; i++) text[i] = static_cast<char>(type >> (8 * i));
    text[4] = '\0';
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
    fprintf(out, "%-16s %s\n", writer->get_type_name(), name.c_str());
  } else {
    fprintf(out, "(unknown %4.4s)\n", type_chars_t(info.type).text);
  }
  in.seek(data_end);
  walk_nodes(in, info.children, 0, [](const node_info_t&, int) {});
}

void obj_writer_t::dump_nodes(pak_reader_t& in, int depth, FILE* out, const dump_hook_t& after_line) {
  walk_nodes(in, 1, depth, [&](const node_info_t& info, int level) {
    obj_writer_t* writer = writer_by_type(info.type);
    if (!writer) return;
    const size_t data = in.tell();
    fprintf(out, "%*s%4.4s-node (%s)", level * 3, " ", type_chars_t(info.type).text, writer->get_type_name());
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
