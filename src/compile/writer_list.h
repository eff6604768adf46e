#ifndef PAKSMITH_COMPILE_WRITER_LIST_H
#define PAKSMITH_COMPILE_WRITER_LIST_H

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.
//
// The table of every writer, where the program is put together: the writer
// framework (nodes/) knows no concrete writer.

#include "nodes/obj_writer.h"

// One entry of the fixed registration list.
struct writer_entry_t {
  obj_writer_t* writer;
  bool by_keyword;
};

const writer_entry_t* writer_list_begin();
const writer_entry_t* writer_list_end();

// Registers the static instance of every writer, in their fixed order. Called
// once by the driver before the command line is looked at; later calls do nothing.
void register_all_writers();

#endif
