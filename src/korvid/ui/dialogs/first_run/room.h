// The first-run wizard's operations and input links over the room contract: opening it at a
// first start, the source it applies, the done flag, the tour over the main window, and the
// key, press and body links.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/dialogs/first_run/wizard.h"
#include "korvid/ui/kit/ui_context.h"

namespace korvid::ui::dialogs::first_run {

using kit::KeyContext;
using kit::PressContext;
using kit::UiContext;

// What "Далее" changed in the connections when it applied a source, for "Назад" to take back.
struct SourceApplied {
  uint8_t source = 0;
  std::optional<uint64_t> added;                       // the entry made for the source; none: one was there
  std::vector<std::pair<uint64_t, bool>> autoconnect;  // every earlier entry's id and its autoconnect
  std::optional<uint64_t> active;                      // the id of the entry active before
  std::vector<uint64_t> started;                       // the entries it sent a start for
};

struct FirstRunRoom {
  WizardState wizard;                  // closed until opened
  std::optional<uint64_t> panel_id;    // the App's open mark of the wizard (panel close drops it)
  std::optional<uint64_t> tour_window;  // the OS window the tour runs over; none: no tour
  uint64_t tour_step = 0;              // the tour's step while `tour_window` is set
  std::optional<SourceApplied> applied;  // the source "Далее" applied while its page shows
  // The main window's OS window (none before it is up) and the index of the status bar's
  // window button among its items (0 without one); the App fills these (app.cpp).
  std::function<std::optional<uint64_t>()> main_os_window;
  std::function<size_t()> status_bar_window_button;
  // Why a connection's adapter failed (its status's message); none while it is not failed.
  std::function<std::optional<std::string>(uint64_t)> connection_failure;
};
// What the QUIK page says of the first QUIK connection's failed listener; empty when none.
std::string first_run_bridge_failure(const FirstRunRoom& room, const std::vector<settings::ConnectionSettings>& items);

// At UI start: the wizard on "Binance" (public data, demo orders) while first_run_done is unset.
void first_run_open_at_start(UiContext& ui, FirstRunRoom& room);
void first_run_apply_source(UiContext& ui, FirstRunRoom& room);
// "Назад": one page back; from the source's page back to the cards, the source applied is
// taken back (its entry gone when the wizard made it, its adapter stopped). The demo entry
// stays: the panels were put on it.
void first_run_back(UiContext& ui, FirstRunRoom& room);
void first_run_mark_done(UiContext& ui, FirstRunRoom& room, bool start_tour);
// `event_os`: the window whose event this is (out of the registry while it is handled); null:
// looked up.
void first_run_tour_finish(UiContext& ui, FirstRunRoom& room, const render::OsWindow* event_os = nullptr);
void first_run_tour_end(UiContext& ui, FirstRunRoom& room);
std::vector<TourStep> first_run_tour_layout(UiContext& ui, FirstRunRoom& room, uint64_t os_window,
                                            const render::OsWindow* event_os = nullptr);
std::optional<TourShown> first_run_tour_hit(UiContext& ui, FirstRunRoom& room, uint64_t os_window,
                                            const render::OsWindow* event_os = nullptr);
// Drops the wizard's state and mark when its panel is gone.
void first_run_drop_gone(FirstRunRoom& room, const std::function<bool(uint64_t panel)>& gone);

bool first_run_key_link(UiContext& ui, FirstRunRoom& room, const KeyContext& ctx);
bool first_run_click_link(UiContext& ui, FirstRunRoom& room, const PressContext& ctx);
// Presses in the tour window while the tour runs: its buttons, every press consumed.
bool first_run_tour_press(UiContext& ui, FirstRunRoom& room, const PressContext& ctx);
// Keys in the tour window: Enter goes on, Escape ends it; every key consumed.
bool first_run_tour_key(UiContext& ui, FirstRunRoom& room, uint64_t os_window, const render::OsWindow& os, bool enter,
                        bool escape);
// False: not this room's open wizard (the caller draws the placeholder).
bool first_run_body(const kit::PanelBody& b, const FirstRunRoom& room);

}  // namespace korvid::ui::dialogs::first_run
