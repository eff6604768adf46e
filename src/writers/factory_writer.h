#ifndef PAKSMITH_WRITERS_FACTORY_WRITER_H
#define PAKSMITH_WRITERS_FACTORY_WRITER_H

// Factories and their part nodes. One definition describes the whole factory:
// its building (through the building writer), its smoke, the goods it consumes
// and produces, and the fields it grows. The five part writers are reached only
// from the factory writer; no definition names them.

#include <cstdint>
#include <string>

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// The factory's conversions of definition values to stored ones, in signed
// 32-bit arithmetic with wrap-around: thousandths to 256ths rounded to the
// nearest (the boosts), percent to 256ths truncated (the input and output factors).
int32_t factory_boost_256ths(int32_t thousandths);
int32_t factory_factor_256ths(int32_t percent);

class factory_writer_t : public obj_writer_t {
public:
  static factory_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  // A factory has no TEXT children of its own: its name is its building's.
  std::string read_node_name(pak_reader_t& in) override;
  uint32_t get_type() const override { return node_type::FACT; }
  const char* get_type_name() const override { return "factory"; }
  const node_layout_t* get_layout() const override;
};

class factory_supplier_writer_t : public obj_writer_t {
public:
  static factory_supplier_writer_t instance;

  // One input good; `factor` is already in 256ths.
  void write_supplier(pak_output_t& out, obj_node_t& parent, int capacity, int suppliers, int factor,
                      const char* good);
  uint32_t get_type() const override { return node_type::FSUP; }
  const char* get_type_name() const override { return "factory supplier"; }
  const node_layout_t* get_layout() const override;
};

class factory_product_writer_t : public obj_writer_t {
public:
  static factory_product_writer_t instance;

  // One output good; `factor` is already in 256ths.
  void write_product(pak_output_t& out, obj_node_t& parent, int capacity, int factor, const char* good);
  uint32_t get_type() const override { return node_type::FPRO; }
  const char* get_type_name() const override { return "factory product"; }
  const node_layout_t* get_layout() const override;
};

class factory_smoke_writer_t : public obj_writer_t {
public:
  static factory_smoke_writer_t instance;

  // Writes the FSMO node from the factory's definition.
  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::FSMO; }
  const char* get_type_name() const override { return "factory smoke"; }
  const node_layout_t* get_layout() const override;
};

class factory_field_group_writer_t : public obj_writer_t {
public:
  static factory_field_group_writer_t instance;

  // Writes the FFIE node and its field classes from the factory's definition.
  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::FFIE; }
  const char* get_type_name() const override { return "factory field"; }
  const node_layout_t* get_layout() const override;
};

class factory_field_class_writer_t : public obj_writer_t {
public:
  static factory_field_class_writer_t instance;

  void write_field_class(pak_output_t& out, obj_node_t& parent, const char* field, int has_snow,
                         int production, int capacity, int spawn_weight);
  uint32_t get_type() const override { return node_type::FFCL; }
  const char* get_type_name() const override { return "factory field class"; }
  const node_layout_t* get_layout() const override;
};

#endif
