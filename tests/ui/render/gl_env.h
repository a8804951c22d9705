// A GL context for tests and tools: uses $DISPLAY when set, otherwise starts a private Xvfb
// on a free display number (Xvfb picks it) and stops it when the process exits.
#pragma once

#include <string>

#include "korvid/ui/render/gpu.h"

namespace korvid::ui::render::testing {

// The shared device, or null with a reason in `why`.
const GpuContext* test_gpu(std::string* why);

}  // namespace korvid::ui::render::testing
