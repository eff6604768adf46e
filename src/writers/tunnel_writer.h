#ifndef PAKSMITH_WRITERS_TUNNEL_WRITER_H
#define PAKSMITH_WRITERS_TUNNEL_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Tunnels: the portal images of the four directions for a back and a front
// layer, in one portal variant or four (broad portals), for one or two seasons,
// and an optional reference to the way inside.
// The portal directions in list order, and the portal variants: the plain
// portal alone, or all four of a broad portal (plain, left, right, middle).
extern const char* const TUNNEL_PORTAL_DIRECTIONS[4];
extern const char* const TUNNEL_PORTAL_VARIANTS[4];

class tunnel_writer_t : public named_obj_writer_t {
public:
  static tunnel_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::TUNL; }
  const char* get_type_name() const override { return "tunnel"; }
  const node_layout_t* get_layout() const override;
};

#endif
