#ifndef PAKSMITH_NODES_WRITER_LIST_H
#define PAKSMITH_NODES_WRITER_LIST_H

#include "nodes/obj_writer.h"

// One entry of the fixed registration list.
struct writer_entry_t {
  obj_writer_t* writer;
  bool by_keyword;
};

const writer_entry_t* writer_list_begin();
const writer_entry_t* writer_list_end();

#endif
