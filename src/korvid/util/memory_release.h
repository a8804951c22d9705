// Handing the allocator's free pages back to the system now and then.
//
// glibc keeps the pages of freed chunks inside its arenas resident. The frames' transient
// buffers and the GL driver's per-frame scene blocks churn between long-lived objects, so the
// free space inside the main arena spreads and the resident heap creeps up with the run's age
// while what is in use stays flat. A release every `kMemoryReleaseEvery` bounds the resident
// heap by what is in use plus what the churn touched since the last one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "korvid/util/clock.h"

namespace korvid {

inline constexpr std::chrono::seconds kMemoryReleaseEvery{10};

struct MemoryRelease {
  std::optional<Instant> last;
  std::uint64_t releases = 0;
};

// Releases the free pages of every arena when none was released in the last
// `kMemoryReleaseEvery`; true when it did.
bool memory_release_maybe(MemoryRelease& r, Instant now);

}  // namespace korvid
