#ifndef PAKSMITH_WRITERS_TREE_WRITER_H
#define PAKSMITH_WRITERS_TREE_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Trees: one TREE node with the climates, distribution weight and number of
// seasons, and an IMG2 of five growth stages with one image per season each.
class tree_writer_t : public named_obj_writer_t {
public:
  static tree_writer_t instance;

  // Writes the TREE node. A missing image of the 5 x seasons grid prints a
  // fatal message on standard output and stops the run.
  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::TREE; }
  const char* get_type_name() const override { return "tree"; }
  const node_layout_t* get_layout() const override;
};

#endif
