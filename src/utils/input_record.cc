/*
 * Forwards each recorded target and input to one process-wide recorder, which is borrowed and not
 * deleted here.
 */
#include "utils/input_record.h"

namespace {

input_recorder_t* installed = nullptr;

} // namespace

void set_input_recorder(input_recorder_t* recorder) { installed = recorder; }

void record_target(const std::string& target) {
  if (installed) installed->begin_target(target);
}

void record_input(const std::string& path) {
  if (installed) installed->add_input(path);
}
