// Stand-in of limits.h: the host's limits, with the path length of a Mac (PATH_MAX is 1024
// there), so that a buffer sized by PATH_MAX is as short as on a Mac. No include guard: the
// host's header is made to be included more than once, with other macros defined each time.
#include_next <limits.h>

#undef PATH_MAX
#define PATH_MAX 1024
