#ifndef PAKSMITH_COMPILE_SHEET_PLAN_H
#define PAKSMITH_COMPILE_SHEET_PLAN_H

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include <functional>
#include <string>
#include <vector>

#include "compile/file_search.h"

#include "images/sheet_workers.h"

// The sheets a compile of `inputs` will ask for, each once, in the order of
// the first object naming it (and of the keys within it), with the number of
// the last object naming it, read from the definition files before any is
// compiled. Every value that reads as an image reference whose sheet is a
// regular file counts: the writers read the same values, and a value taken
// for a reference wrongly costs one decoding ahead, never a different pak.
// Prints nothing. The files are read on up to `threads` threads.
std::vector<planned_sheet_t> plan_sheets(const std::vector<std::string>& inputs, unsigned threads = 1);

// The same plan of `files`, given in parts as it is made, so that sheets can
// be loaded before the whole plan is known: `on_part` is called, on one of the
// threads, once for each file in file order as soon as that file and all
// before it are read, with every planned sheet the file names: with its first
// object when the file names it first, else with its first object as before
// and its last object in this file. Calls do not overlap.
void plan_sheets(const std::vector<definition_file_t>& files, unsigned threads,
                 const std::function<void(std::vector<planned_sheet_t>&&)>& on_part);

#endif
