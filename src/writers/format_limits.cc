/*
 * Prints the object, key and problem first, then ends the process with status 1.
 */
#include "writers/format_limits.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "utils/run_end.h"

void refuse_beyond_format(const datobj_t& obj, const char* key, const char* problem) {
  printf("ERROR: %s %s, key %s: %s\n", obj.get("obj"), obj.get("name"), key, problem);
  stop_run(1);
}
