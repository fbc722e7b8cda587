// Stand-in of the Mach clock (mach/mach_time.h), only what tarmilo's macOS backend uses (see
// CoreFoundation/CoreFoundation.h): the monotonic clock in ticks, the timebase that turns ticks
// into nanoseconds (ticks × numer / denom), and the wait until a moment of that clock.
#pragma once

#include <cstdint>

extern "C" {

typedef int kern_return_t;

struct mach_timebase_info {
    uint32_t numer;
    uint32_t denom;
};
typedef struct mach_timebase_info* mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;

kern_return_t mach_timebase_info(mach_timebase_info_t info);
kern_return_t mach_wait_until(uint64_t deadline);
uint64_t mach_absolute_time(void);

}  // extern "C"
