#include "writers/refusals.h"

#include <cstdarg>
#include <cstdio>

#include "definitions/datobj.h"
#include "utils/run_outcome.h"

void refuse_beyond_format(const datobj_t& obj, const char* key, const char* problem) {
  printf("ERROR: %s %s, key %s: %s\n", obj.get("obj"), obj.get("name"), key, problem);
  throw definition_refused_t{};
}

void refuse_fatal(const char* format, ...) {
  printf("*** FATAL ***:\n");
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  printf("\n");
  throw definition_refused_t{};
}
