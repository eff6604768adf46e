#ifndef PAKSMITH_DECOMPILE_DECOMPILE_H
#define PAKSMITH_DECOMPILE_DECOMPILE_H

// DECOMPILE: pak files back into definition files and PNG sheets that PAK<n>
// compiles to the same bytes. Every object becomes one definition file named
// like EXTRACT's files, its images laid on sheets beside it (one row per
// image list), and a Makefile names the PAK<n> command that gives each pak
// back. The folder is written whole under a temporary name and renamed at
// the end, so it is either complete or not there.

#include <cstdint>
#include <string>
#include <vector>

struct decompile_request_t {
  std::vector<std::string> paks;
  std::string folder;      // the folder to write, ending in "/"
  uint32_t tile_size = 0;  // DECOMPILE<n>; 0 estimates it from the images
  bool force = false;      // replace a folder an earlier DECOMPILE wrote
  unsigned jobs = 1;       // threads drawing and writing the sheets
};

// Exit statuses besides 0: a pak that cannot be decompiled (damaged, of
// another version, a node of an unknown type or shape) gives 1 and leaves
// the folder as it was; 2 means everything was written but some stored
// values no key produces, which the definitions keep as comments (reported
// on standard error); 3 a folder that may not or cannot be written.
constexpr int DECOMPILE_STATUS_KEPT_VALUES = 2;

// The first line of the Makefile DECOMPILE writes; --force replaces only a
// folder whose Makefile begins with it.
extern const char DECOMPILE_MAKEFILE_MARK[];

int decompile_paks(const decompile_request_t& request);

#endif
