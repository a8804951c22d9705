// A GL context for tests and tools: uses $DISPLAY when set, otherwise starts a private Xvfb
// on a free display number (Xvfb picks it) and stops it when the process exits.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "korvid/ui/render/gpu.h"

namespace korvid::ui::render::testing {

// A private Xvfb on a free display number (Xvfb picks it), stopped with the object; it never
// outlives the process that started it.
class PrivateXvfb {
 public:
  PrivateXvfb() = default;
  ~PrivateXvfb();
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;
  // ":N", or none with the reason in `why`; waits up to 10 s.
  std::optional<std::string> start(std::string* why);

 private:
  pid_t pid_ = -1;
};

// An X display for the rest of the process: $DISPLAY when set, else a private Xvfb started once
// and kept until the process exits, with DISPLAY set to it. False with the reason in `why`.
bool process_display(std::string* why);

// The shared device, or null with a reason in `why`.
const GpuContext* test_gpu(std::string* why);

}  // namespace korvid::ui::render::testing
