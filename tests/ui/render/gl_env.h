// A GL context for tests and tools: uses $DISPLAY when set, otherwise starts a private Xvfb
// on a free display number (Xvfb picks it) and stops it when the process exits.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/render/gpu.h"

struct SDL_Window;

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

// What an SDL window on X shows, read from the server: RGB of each of w x h pixels, rows top
// first; empty when it cannot be read.
std::vector<std::uint8_t> window_screen_rgb(SDL_Window* window, std::uint32_t w, std::uint32_t h);

}  // namespace korvid::ui::render::testing
