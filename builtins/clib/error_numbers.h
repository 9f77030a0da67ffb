// Error numbers as programs read them: the numbering of the Windows C
// runtime, which the constants eintr .. ewouldblock name and errno reports.
// The host's numbers are translated here, in one table both ways; 1 to 34
// coincide, except Linux's ENOTBLK (15), which Windows lacks (131, its
// number for any other error), and ETXTBSY (26), which is 139 there.
#pragma once
#include <cstdint>

// The program's number for a host errno value; a host number that the
// Windows numbering lacks gives 131 (EOTHER).
int32_t errno_to_windows(int host);
// The host's number for a program's error number; -1 for a number that has
// no host counterpart.
int errno_from_windows(int32_t number);
