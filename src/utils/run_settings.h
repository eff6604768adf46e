#ifndef PAKSMITH_UTILS_RUN_SETTINGS_H
#define PAKSMITH_UTILS_RUN_SETTINGS_H

#include <string>

// The settings a run shares between the driver and the lower layers.

// Directory part of the input argument being compiled, ending in "/" or empty;
// set by the PAK command and put in front of every image sheet name.
extern std::string dat_dir;

// Edge length in pixels of the square tiles of image sheets; set by PAK<n>.
extern int tile_size;

// The number of threads a large pak file is read on and given back on: the
// run's job count, set by the driver before any command runs.
extern unsigned reading_threads;

// False under --quiet: PAK and MERGE print no "writing", "reading" and
// "packing" lines, only warnings and errors, as a compiler is silent on success.
extern bool progress_lines;

#endif
