/*
 * Both refusals print first and then throw definition_refused_t, so the message is out before the
 * stack unwinds and no statement after the call in the object writer runs.
 */
#include "writers/refusals.h"

#include <cstdarg>
#include <cstdio>

#include "definitions/datobj.h"
#include "utils/message_sink.h"
#include "utils/run_outcome.h"
#include "utils/strformat.h"

void refuse_beyond_format(const datobj_t& obj, const char* key, const char* problem) {
  message_printf("ERROR: %s %s, key %s: %s\n", obj.get("obj"), obj.get("name"), key, problem);
  throw definition_refused_t{std::string(), key};
}

void refuse_fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vstrformat(format, args);
  va_end(args);
  message_printf("*** FATAL ***:\n%s\n", text.c_str());
  throw definition_refused_t{};
}
