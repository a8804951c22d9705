// How a history job waits: the real one sleeps the thread; tests pass one that moves a
// manual clock, so no test ever sleeps.
#pragma once

#include "korvid/util/clock.h"

namespace korvid::history_load {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_for(Nanos d) = 0;
};

Sleeper& real_sleeper();

}  // namespace korvid::history_load
