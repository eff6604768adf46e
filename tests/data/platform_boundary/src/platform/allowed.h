// The platform room itself may call the operating system.
#include <unistd.h>

long process_number() { return static_cast<long>(getpid()); }
