#ifndef PAKSMITH_WRITERS_FORMAT_LIMITS_H
#define PAKSMITH_WRITERS_FORMAT_LIMITS_H

class datobj_t;

// Ends the run for a definition whose value the pak format cannot hold (a
// count or size wider than its field): prints
// "ERROR: <obj> <name>, key <key>: <problem>\n" on standard output and stops
// with exit status 1, so that no pak file is written with a cut value.
[[noreturn]] void refuse_beyond_format(const datobj_t& obj, const char* key, const char* problem);

#endif
