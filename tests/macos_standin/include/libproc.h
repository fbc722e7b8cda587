// Stand-in of libproc (process information), only what tarmilo's macOS backend uses (see
// CoreFoundation/CoreFoundation.h).
#pragma once

#include <cstdint>

extern "C" {

#define PROC_PIDPATHINFO_MAXSIZE (4 * 1024)  // 4 × MAXPATHLEN

// The ids of every process: with a null buffer, how many there are; else how many were
// written into the buffer (at most buffersize / sizeof(int)).
int proc_listallpids(void* buffer, int buffersize);
// The executable path of a process, zero-terminated: its length, or 0 or less on failure.
int proc_pidpath(int pid, void* buffer, uint32_t buffersize);

}  // extern "C"
