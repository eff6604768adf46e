#ifndef PAKSMITH_UTILS_INPUT_RECORD_H
#define PAKSMITH_UTILS_INPUT_RECORD_H

// The files a compile run reads, for its dependency file (--depfile). PAK
// names each pak file it starts and every definition file and sheet it reads
// for it; the calls do nothing while no recorder is installed.

#include <string>

class input_recorder_t {
public:
  virtual ~input_recorder_t() = default;
  // Inputs recorded from now on belong to the pak file `target`.
  virtual void begin_target(const std::string& target) = 0;
  virtual void add_input(const std::string& path) = 0;
};

// Installs `recorder` for the calls below; null removes it.
void set_input_recorder(input_recorder_t* recorder);
void record_target(const std::string& target);
void record_input(const std::string& path);

#endif
