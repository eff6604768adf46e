#ifndef PAKSMITH_UTILS_RUN_SETTINGS_H
#define PAKSMITH_UTILS_RUN_SETTINGS_H

#include <string>

// The two settings a compile run shares between the driver and image encoding.

// Directory part of the input argument being compiled, ending in "/" or empty;
// set by the PAK command and put in front of every image sheet name.
extern std::string dat_dir;

// Edge length in pixels of the square tiles of image sheets; set by PAK<n>.
extern int tile_size;

#endif
