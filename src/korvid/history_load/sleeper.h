// How a history job waits: the real one sleeps the thread; tests pass one that moves a
// manual clock, so no test ever sleeps.
#pragma once

#include <vector>

#include "korvid/util/clock.h"

namespace korvid::history {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(Nanos d) = 0;
};

Sleeper& real_sleeper();

class ManualSleeper : public Sleeper {
 public:
  explicit ManualSleeper(ManualClock& clock) : clock_(clock) {}
  void sleep_for(Nanos d) override {
    slept.push_back(d);
    clock_.advance(d);
  }
  std::vector<Nanos> slept;

 private:
  ManualClock& clock_;
};

}  // namespace korvid::history
