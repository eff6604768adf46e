#ifndef PAKSMITH_WRITERS_SKIN_WRITER_H
#define PAKSMITH_WRITERS_SKIN_WRITER_H

#include <string>

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "utils/slist_tpl.h"

// Skins: a node with no data whose children are TEXT name, TEXT copyright and
// one IMG1 of the images image[0], image[1], ... up to the first absent one.
class skin_writer_t : public named_obj_writer_t {
public:
  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;

  // Writes one node of this writer's type holding `obj`'s name and copyright and
  // an IMG1 of `images`. Other writers call it on cursorskin_writer_t::instance
  // with the list [cursor, icon] to give their object its CURS child.
  void write_skin(pak_output_t& out, obj_node_t& parent, datobj_t& obj, const slist_tpl<std::string>& images);
};

class menuskin_writer_t : public skin_writer_t {
public:
  static menuskin_writer_t instance;
  uint32_t get_type() const override { return node_type::MENU; }
  const char* get_type_name() const override { return "menu"; }
};

class cursorskin_writer_t : public skin_writer_t {
public:
  static cursorskin_writer_t instance;
  uint32_t get_type() const override { return node_type::CURS; }
  const char* get_type_name() const override { return "cursor"; }
};

class symbolskin_writer_t : public skin_writer_t {
public:
  static symbolskin_writer_t instance;
  uint32_t get_type() const override { return node_type::SYMB; }
  const char* get_type_name() const override { return "symbol"; }
};

class field_writer_t : public skin_writer_t {
public:
  static field_writer_t instance;
  uint32_t get_type() const override { return node_type::FIEL; }
  const char* get_type_name() const override { return "field"; }
};

class smoke_writer_t : public skin_writer_t {
public:
  static smoke_writer_t instance;
  uint32_t get_type() const override { return node_type::SMOK; }
  const char* get_type_name() const override { return "smoke"; }
};

class miscimages_writer_t : public skin_writer_t {
public:
  static miscimages_writer_t instance;
  uint32_t get_type() const override { return node_type::MISC; }
  const char* get_type_name() const override { return "misc"; }
};

// Writes the CURS child of an object: the owner's name and copyright and the
// two images [value of `cursor`, value of `icon`].
void write_cursor_and_icon(pak_output_t& out, obj_node_t& parent, datobj_t& obj);

#endif
