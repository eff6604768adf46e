#ifndef PAKSMITH_PLATFORM_PROCESS_H
#define PAKSMITH_PLATFORM_PROCESS_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// This process's number, which names the temporary files it makes so that
// processes sharing a folder never pick the same name.
long current_process_id();

#endif
