// The first-run wizard's application side: opening it at a first start, the source it
// applies, the done flag, the tour over the main window, and the key, press and body links.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/dialogs/first_run/wizard.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::app {

struct App;

// At UI start: the wizard on "Binance" (public data, demo orders) while first_run_done is unset.
void first_run_open_at_start(App& app);
void first_run_apply_source(App& app);
void first_run_mark_done(App& app, bool start_tour);
void first_run_tour_finish(App& app);
void first_run_tour_end(App& app);
std::vector<dialogs::first_run::TourStep> first_run_tour_layout(App& app, uint64_t os_window);
std::optional<dialogs::first_run::TourShown> first_run_tour_hit(App& app, uint64_t os_window);

bool first_run_key_link(App& app, const KeyContext& ctx);
bool first_run_click_link(App& app, const PressContext& ctx);
// Presses in the tour window while the tour runs: its buttons, every press consumed.
bool first_run_tour_press(App& app, const PressContext& ctx);
// Keys in the tour window: Enter goes on, Escape ends it; every key consumed.
bool first_run_tour_key(App& app, uint64_t os_window, bool enter, bool escape);
void first_run_body(const kit::PanelBody& b);

}  // namespace korvid::ui::app
