#ifndef PAKSMITH_NODES_OBJ_WRITER_H
#define PAKSMITH_NODES_OBJ_WRITER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "nodes/obj_node.h"
#include "nodes/pak_output.h"
#include "nodes/pak_reader.h"

class datobj_t;
class node_layout_t;

// The abstract writer: one subclass and one static instance per node type.
// Writers are stateless; everything an object needs is passed in. The
// registry maps type keywords (the `obj` value of a definition) and node types
// to the instances; the driver fills it from its table of writers
// (driver/writer_list.h).
class obj_writer_t {
public:
  // The name of an object read from a pak file, with the reader standing at the
  // header of the node's first child. The default is the empty text.
  virtual std::string read_node_name(pak_reader_t& in);
  // Prints the details of one node after its DUMP line head; the reader stands
  // at the node's data. The default prints " %d bytes".
  virtual void dump_node(pak_reader_t& in, const node_info_t& info, FILE* out);
  // Writes one object from its definition as a child of `parent`. The default
  // writes nothing.
  virtual void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj);
  virtual ~obj_writer_t() = default;
  virtual uint32_t get_type() const = 0;
  virtual const char* get_type_name() const = 0;
  // The declared layout of the node's data; null for nodes without one.
  // Defined out of line: mingw names the weak default of __cxa_pure_virtual
  // (defined in obj_writer.cc) after an object file's first global
  // definition, and an inline one here was the first of two files alike.
  virtual const node_layout_t* get_layout() const;

  // Enters the writer into the registry: under its keyword first (when
  // `by_keyword`), then always under its node type. Duplicates are logged.
  static void register_writer(obj_writer_t* writer, bool by_keyword);
  // Finds the writer for a definition's `obj` value, prints the packing line
  // and writes the object; an unknown value prints the skipping line.
  static void dispatch_write(pak_output_t& out, obj_node_t& parent, datobj_t& obj);
  // The writer registered under a keyword (exact, case-sensitive) or a node type; null when none.
  static obj_writer_t* writer_by_name(const char* keyword);
  static obj_writer_t* writer_by_type(uint32_t type);
  // Prints the registered keywords in ascending order, case ignored.
  static void show_capabilities();

  // Writes TEXT children holding `name` and `copyright`, in this order.
  void write_name_and_copyright(pak_output_t& out, obj_node_t& node, datobj_t& obj);
  // Reads a node header; when it is a TEXT node returns its text, else the empty text.
  static std::string read_text_node(pak_reader_t& in);

  // Node walks over a pak file. Each reads from the reader's position, checks
  // every header and data size against the file (pak_read_error_t otherwise) and
  // keeps its own stack, so a deep or long tree costs no recursion.

  // Visits `count` consecutive subtrees in pre-order. `visit` gets each node's
  // header and depth (`depth` for the first level) with the reader at the node's
  // data; afterwards the walk moves on from the end of the data, wherever `visit`
  // left the reader. Ends behind the last subtree.
  static void walk_nodes(pak_reader_t& in, uint32_t count, int depth,
                         const std::function<void(const node_info_t&, int)>& visit);
  // LIST: one line for the object node at the reader, its keyword and name, or
  // "(unknown TYPE)"; then moves behind the node's subtree.
  static void list_nodes(pak_reader_t& in, FILE* out);
  // DUMP: one indented line per node of the subtree at the reader, `depth` x 3
  // blanks for its first node; nodes of unregistered types print nothing.
  // `after_line`, when given, is called after each printed line with the
  // node's header, its data and its depth.
  // DUMP indents three blanks a level up to this depth, far past any real
  // object; deeper lines keep that indentation and show their depth.
  static constexpr int MAX_DUMP_INDENT = 64;
  using dump_hook_t = std::function<void(const node_info_t&, const uint8_t*, int)>;
  static void dump_nodes(pak_reader_t& in, int depth, FILE* out, const dump_hook_t& after_line = nullptr);
  // Moves behind the subtree at the reader.
  static void skip_nodes(pak_reader_t& in);
  // Reads a node header, moves over its data and returns the keyword of the
  // writer of its type, or "unknown". The reader stands at the first child.
  static const char* get_node_type_name(pak_reader_t& in);
};

// The writer of an object type whose node starts with a TEXT child holding
// the object's name, as most do.
class named_obj_writer_t : public obj_writer_t {
public:
  std::string read_node_name(pak_reader_t& in) override { return read_text_node(in); }
};

#endif
