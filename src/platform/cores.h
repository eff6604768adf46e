#ifndef PAKSMITH_PLATFORM_CORES_H
#define PAKSMITH_PLATFORM_CORES_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// The number of processors this process may run on (at least 1).
unsigned available_cores();

#endif
