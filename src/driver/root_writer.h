#ifndef PAKSMITH_DRIVER_ROOT_WRITER_H
#define PAKSMITH_DRIVER_ROOT_WRITER_H

// The pak file container: the header text, the byte 0x1A, the pak version 1003
// as u32, then one ROOT node (no data) with one child per object.

#include <cstdint>
#include <string>
#include <vector>

#include "nodes/fourcc.h"
#include "nodes/obj_writer.h"

class root_writer_t : public obj_writer_t {
public:
  static root_writer_t instance;
  static constexpr uint32_t PAK_VERSION = 1003;

  // PAK: compiles the definition files found for `inputs` (default "./") into
  // `output`, one file, or one file per object when `output` ends in "/".
  void write_pak(const std::string& output, const std::vector<std::string>& inputs);
  // Writes the header text, the end marker and the version at the start of
  // `out`, and places the next node behind them.
  static void write_header(pak_output_t& out);
  // CAPABILITIES.
  void capabilities();

  uint32_t get_type() const override { return fourcc("ROOT"); }
  const char* get_type_name() const override { return "root"; }
};

#endif
