/*
 * Provides the process-wide sleeper that blocks the calling thread; it holds no state, so threads
 * can share it.
 */
#include "korvid/history_load/sleeper.h"

#include <thread>

namespace korvid::history_load {

namespace {
class RealSleeper : public Sleeper {
 public:
  void sleep_for(Nanos d) override { std::this_thread::sleep_for(d); }
};
}  // namespace

Sleeper& real_sleeper() {
  static RealSleeper s;
  return s;
}

}  // namespace korvid::history_load
