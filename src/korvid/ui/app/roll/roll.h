// The per-tick roll: a data wake steps the demo venue and redraws every window; a tick wake
// runs the periodic steps in their fixed order. A step's slot into trading, history or notes is
// bound by the App at start; its default, for a fixture without them, does nothing and asks for
// no redraw.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvid::ui::app {

struct App;

enum class WakeKind : uint8_t { Data = 0, Tick = 1 };

// Answers whether something visible changed.
using RollFn = bool (*)(App&);
struct RollStep {
  std::string_view name;
  RollFn run;
};

inline constexpr size_t kRollSteps = 17;
using RollTable = std::array<RollStep, kRollSteps>;
// The tick steps in order, starting with refresh_col_buckets and ending with
// apply_expired_recenter.
const RollTable& default_roll_steps();

// The data wake's step: the demo venue fills what the new prices reach.
bool step_demo_fills(App& app);

void roll(App& app, WakeKind kind);
// The status bar's storage text: every store whose writes fail now, empty when none does.
std::string storage_failure_text(const App& app);

}  // namespace korvid::ui::app
