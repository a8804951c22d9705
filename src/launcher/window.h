// The launcher's one window: borderless SDL window, the terminal's GL device, surface and
// text layer, and the event loop that routes SDL events to the state (GL-free) and draws.
#pragma once

#include "launcher/state.h"

namespace korvid::launcher {

// Runs the loop until the window closes; the exit status of launcher_main.
int launcher_run_loop(LauncherState& state);

}  // namespace korvid::launcher
