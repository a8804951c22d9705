#include "korvid/util/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvid {

bool memory_release_maybe(MemoryRelease& r, Instant now) {
  if (r.last && now - *r.last < kMemoryReleaseEvery) return false;
  r.last = now;
  ++r.releases;
#if defined(__GLIBC__)
  // Whole free pages anywhere in the arenas, not only at the top of the heap.
  malloc_trim(0);
#endif
  return true;
}

}  // namespace korvid
