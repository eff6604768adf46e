// The platform room: every call to the operating system, behind interfaces of what the program needs.
#ifndef PAKSMITH_PLATFORM_PROCESS_H
#define PAKSMITH_PLATFORM_PROCESS_H

// This process's number, which names the temporary files it makes so that
// processes sharing a folder never pick the same name.
long current_process_id();

#endif
