#ifndef PAKSMITH_WRITERS_REFUSALS_H
#define PAKSMITH_WRITERS_REFUSALS_H

// The ways an object writer refuses a definition. Each prints its message on
// standard output and throws definition_refused_t, so that no pak file is
// written from the object.

#include "utils/log.h"

class datobj_t;

// For a value the pak format cannot hold (a count or size wider than its
// field): prints "ERROR: <obj> <name>, key <key>: <problem>\n".
[[noreturn]] void refuse_beyond_format(const datobj_t& obj, const char* key, const char* problem);

// A writer's own stop: prints "*** FATAL ***:\n", the formatted text and a line end.
[[noreturn]] void refuse_fatal(const char* format, ...) PAKSMITH_PRINTF(1, 2);

#endif
