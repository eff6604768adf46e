/*
 * Keeps the registry of writers and sends each definition to the writer its keyword names. Two
 * tables hold the same instances: keywords serve writing and the listing, node types serve
 * reading. A writer registered without its keyword can therefore be found for nodes in a file, but
 * not by a definition.
 */
#include "nodes/obj_writer.h"

#include "utils/run_settings.h"

#include <cstring>

#include "definitions/datobj.h"
#include "nodes/text_writer.h"
#include "platform/text.h"
#include "utils/hashtable_tpl.h"
#include "utils/log.h"
#include "utils/strformat.h"

namespace {

// The table is built on the first call, so it exists whenever a writer registers, even during
// static initialisation.
hashtable_tpl<const char*, obj_writer_t*>& by_name_table() {
  static hashtable_tpl<const char*, obj_writer_t*> table;
  return table;
}

hashtable_tpl<uint32_t, obj_writer_t*>& by_type_table() {
  static hashtable_tpl<uint32_t, obj_writer_t*> table;
  return table;
}

} // namespace

std::string obj_writer_t::read_node_name(pak_reader_t&) { return std::string(); }

void obj_writer_t::dump_node(pak_reader_t&, const node_info_t& info, FILE* out) {
  fprintf(out, " %d bytes", static_cast<int>(info.size));
}

void obj_writer_t::write_obj(pak_output_t&, obj_node_t&, datobj_t&) {}

void obj_writer_t::register_writer(obj_writer_t* writer, bool by_keyword) {
  if (by_keyword) {
    by_name_table().put(writer->get_type_name(), writer);
  }
  by_type_table().put(writer->get_type(), writer);
}

obj_writer_t* obj_writer_t::writer_by_name(const char* keyword) { return by_name_table().get(keyword); }

obj_writer_t* obj_writer_t::writer_by_type(uint32_t type) { return by_type_table().get(type); }

void obj_writer_t::dispatch_write(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  const char* type = obj.get("obj");
  const char* name = obj.get("name");
  obj_writer_t* writer = writer_by_name(type);
  if (writer) {
    if (progress_lines) printf("      packing %s.%s\n", printable_text(type).c_str(), printable_text(name).c_str());
    writer->write_obj(out, parent, obj);
  } else {
    // Printed whatever progress_lines says; the call then returns normally with nothing written
    // for the object.
    printf("skipping unknown %s object %s\n", printable_text(type).c_str(), printable_text(name).c_str());
  }
}

void obj_writer_t::write_name_and_copyright(pak_output_t& out, obj_node_t& node, datobj_t& obj) {
  // The name must come first, since named_obj_writer_t reads an object's name from the first
  // child.
  text_writer_t::instance.write_text(out, node, obj.get("name"));
  text_writer_t::instance.write_text(out, node, obj.get("copyright"));
}

// When the type differs, the reader is left behind the header with the node's data still unread.
std::string obj_writer_t::read_text_node(pak_reader_t& in) {
  node_info_t info = read_node_info(in);
  if (info.type != text_writer_t::instance.get_type()) {
    return std::string();
  }
  const uint8_t* data = in.take(info.size);
  // The text ends at the first zero byte or at the end of the data, so it needs no terminator.
  size_t n = 0;
  while (n < info.size && data[n]) n++;
  return std::string(reinterpret_cast<const char*>(data), n);
}

void obj_writer_t::show_capabilities() {
  // Repeatedly pick the smallest keyword above the last one printed.
  std::string last;
  // Each round scans the whole table: with "way" and "bridge" the first finds "bridge", the second
  // "way", the third nothing. The strict comparison ends the loop and prints keywords differing
  // only in case once; keywords from "zzz" on are left out.
  for (;;) {
    const char* best = nullptr;
    by_name_table().for_each([&](const auto& entry) {
      const char* k = entry.key;
      if (compare_ignoring_case(k, last.c_str()) > 0 && compare_ignoring_case(k, "zzz") < 0 &&
          (!best || compare_ignoring_case(k, best) < 0)) {
        best = k;
      }
    });
    if (!best) break;
    printf("   %s\n", best);
    last = best;
  }
}

// Called when an abstract writer operation is reached, which the registry
// contract forbids; report it through the log instead of the runtime's default.
extern "C" void __cxa_pure_virtual() {
  program_log().fatal("unknown", "pure virtual function call");
}
