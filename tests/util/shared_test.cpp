#include "korvid/util/shared.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace korvid {
namespace {

TEST(Shared, WriterLeavingByExceptionPoisons) {
  Shared<std::vector<int>> s;
  EXPECT_FALSE(s.is_poisoned());
  try {
    auto w = s.write();
    w->push_back(1);
    throw std::runtime_error("half-way");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(s.is_poisoned());
  {
    auto r = s.read();
    EXPECT_TRUE(r.poisoned());
    EXPECT_EQ(r->size(), 1u);  // the half-made change is visible, which is why it is flagged
  }
  auto w = s.write();
  EXPECT_TRUE(w.poisoned());
  w.clear_poison();
  EXPECT_FALSE(s.is_poisoned());
}

TEST(Shared, ReaderExceptionsAndGuardsTakenDuringUnwindDoNotPoison) {
  Shared<int> s(5);
  try {
    auto r = s.read();
    throw std::runtime_error("reader");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(s.is_poisoned());

  // A guard created and released inside a destructor that runs during unwinding is not the
  // writer that failed.
  struct Touch {
    Shared<int>* s;
    ~Touch() { *s->write() += 1; }
  };
  try {
    Touch t{&s};
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(s.is_poisoned());
  EXPECT_EQ(*s.read(), 6);
}

TEST(Shared, TryLocksFailWhileHeld) {
  Shared<int> s(0);
  {
    auto w = s.write();
    std::thread t([&] {
      EXPECT_FALSE(s.try_read().has_value());
      EXPECT_FALSE(s.try_write().has_value());
    });
    t.join();
  }
  {
    auto r = s.read();
    std::thread t([&] {
      EXPECT_TRUE(s.try_read().has_value());
      EXPECT_FALSE(s.try_write().has_value());
    });
    t.join();
  }
  EXPECT_TRUE(s.try_write().has_value());
}

TEST(Shared, ConcurrentWritersAreSerialised) {
  Shared<long> s(0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) *s.write() += 1;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*s.read(), 40000);
  EXPECT_EQ(s.writes(), 40000u);  // each write guard counted once
}

// A copy made after reading the count holds every write the count saw: readers and failed
// try-writes count nothing, a write guard counts as it is taken.
TEST(Shared, WritesCountTheWriteGuardsTaken) {
  Shared<int> s(0);
  EXPECT_EQ(s.writes(), 0u);
  (void)*s.read();
  { auto r = s.read(); EXPECT_FALSE(s.try_write().has_value()); }
  EXPECT_EQ(s.writes(), 0u);
  {
    auto w = s.write();
    EXPECT_EQ(s.writes(), 1u);
    *w = 5;
  }
  (void)s.try_write();
  EXPECT_EQ(s.writes(), 2u);
}

}  // namespace
}  // namespace korvid
