/*
 * Declares the writer for SOUN nodes, used through one shared instance; its layout covers the
 * fixed fields, while write_obj also adds the name behind them.
 */
#ifndef PAKSMITH_WRITERS_SOUND_WRITER_H
#define PAKSMITH_WRITERS_SOUND_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Sounds: a sound number and a sound file name.
class sound_writer_t : public named_obj_writer_t {
public:
  static sound_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::SOUN; }
  const char* get_type_name() const override { return "sound"; }
  const node_layout_t* get_layout() const override;
};

#endif
