#include "korvid/util/memory_release.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace korvid {
namespace {

// The sanitizers bring allocators of their own, which the release does not reach.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KORVID_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVID_OWN_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && !defined(KORVID_OWN_ALLOCATOR)
// The process's resident anonymous memory in KiB (0 when it cannot be read).
long rss_anon_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  }
  return 0;
}

// A heap as a long run leaves it: blocks below the mmap threshold (the size of the driver's
// scene blocks) freed between small objects that stay, so nothing is at the top to trim.
TEST(MemoryRelease, HandsBackTheFreePagesBetweenLiveObjects) {
  constexpr std::size_t kBlock = 64 * 1024, kBlocks = 1024;  // 64 MiB
  std::vector<void*> kept, blocks;
  kept.reserve(kBlocks);
  blocks.reserve(kBlocks);
  const long start = rss_anon_kib();
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(std::malloc(kBlock));
    std::memset(blocks.back(), 0x5a, kBlock);
    kept.push_back(std::malloc(32));
    std::memset(kept.back(), 1, 32);
  }
  for (void* b : blocks) std::free(b);
  const long before = rss_anon_kib();
  ASSERT_GT(before, 0);
  if (before < start + 56 * 1024) GTEST_SKIP() << "the allocator handed the freed blocks back itself";

  MemoryRelease r;
  const Instant t0{};
  EXPECT_TRUE(memory_release_maybe(r, t0));
  const long after = rss_anon_kib();
  EXPECT_LT(after, before - 48 * 1024) << before << " KiB before, " << after << " KiB after";
  for (void* k : kept) std::free(k);
}
#endif

TEST(MemoryRelease, ReleasesOncePerPeriod) {
  MemoryRelease r;
  const Instant t0{};
  EXPECT_TRUE(memory_release_maybe(r, t0));
  EXPECT_FALSE(memory_release_maybe(r, t0 + std::chrono::seconds(1)));
  EXPECT_FALSE(memory_release_maybe(r, t0 + kMemoryReleaseEvery - std::chrono::milliseconds(1)));
  EXPECT_TRUE(memory_release_maybe(r, t0 + kMemoryReleaseEvery));
  EXPECT_FALSE(memory_release_maybe(r, t0 + 2 * kMemoryReleaseEvery - std::chrono::milliseconds(1)));
  EXPECT_EQ(r.releases, 2u);
}

}  // namespace
}  // namespace korvid
