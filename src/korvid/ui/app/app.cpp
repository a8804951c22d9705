/*
 * Puts the App together in two stages and keeps its shared bookkeeping afterwards. The constructor
 * ties the rooms to the App through callbacks and pointers that refer back to it, so the object
 * must stay at one address. app_new then reads the theme, moves the handles in and fills the roll,
 * replay, panel and dialog slots. The later helpers work on the running App: two sets,
 * redraw_requests and data_redraws, carry what has to be drawn, and pruning passes the ids of the
 * live panels on to the rooms. Code that reads a shared store tests the guard for poisoning before
 * it uses the value.
 */
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/dialog_rooms.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/room_bindings.h"
#include "korvid/ui/dialogs/columns_add/room.h"
#include "korvid/ui/dialogs/common/connection_ops.h"
#include "korvid/ui/app/frame/dock_dispatch.h"
#include "korvid/ui/panels/chart/drawing_input.h"
#include "korvid/ui/panels/chart/history_view.h"
#include "korvid/ui/panels/dom/price_note_input.h"
#include "korvid/ui/panels/notes/files.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/app/roll/trading.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/history/pump.h"
#include "korvid/core/history_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "korvid/ui/kit/records.h"
#include "korvid/ui/kit/runtime.h"
#include "korvid/ui/render/frame_stats.h"
#include "korvid/ui/render/gpu_choice.h"
#include "korvid/ui/theme_values.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {
spdlog::logger& state_log() { return log::get("korvid::ui::render::app::state"); }

// The notes room's files: the roll's autosave and price-notes slots, the panel lifecycle's
// slots, and every notebook loaded before the first frame.
void install_notes(App& app) {
  namespace nt = panels::notes;
  app.roll_hooks.notes_write_notebook = [](App& a, uint64_t id) { nt::notes_write_panel(a, a.notes_room, id); };
  // A failed read goes back to the roll as the same error. On success the entries are rebuilt as
  // PriceNoteEntry, with the texts moved out of the local map because nothing reads it afterwards.
  app.roll_hooks.price_notes_load = [](App& a, const std::string& symbol) -> Result<std::map<uint64_t, PriceNoteEntry>> {
    auto map = nt::price_notes_read(a.config_dir, symbol);
    if (!map) return map.error();
    std::map<uint64_t, PriceNoteEntry> out;
    for (auto& [k, v] : *map) out[k] = PriceNoteEntry{std::move(v.text), v.marked};
    return out;
  };
  app.panel_ops.notes_delete_panel_files = [](App& a, uint64_t id) { nt::notes_delete_panel_files(a, a.notes_room, id); };
  app.panel_ops.notes_save_panel_state = [](kit::UiContext& ui, nt::NotesRoom& room, uint64_t id) {
    nt::notes_save_panel_state(ui, room, id);
  };
  nt::notes_startup_load(app, app.notes_room);
}

// The roll's and the replay's history slots onto the history room; the pump's tick also takes
// the global settings' storage summary, which the room's off-UI runner computed.
bool history_pump_hook(App& app, uint64_t now) {
  // The pump runs first and its answer is kept, so the storage take on the next line runs on every
  // tick. With the pump's answer on the left of the ||, a tick in which the pump took something
  // would skip the summary.
  bool took = history::history_pump(app, app.history_pump, now);
  return dialogs::global_settings::global_settings_storage_take(app, dialog_rooms(app)) || took;
}
void install_history_roll_hooks(App& app) {
  app.roll_hooks.history_pump = history_pump_hook;
  app.history_pump.chart_view = panels::chart::chart_history_view_hooks(app.chart_views);
  app.roll_hooks.startup_data_check = [](App& a) { history::history_startup_check(a, a.history_pump); };
  // The replay's slots are plain function pointers, so these lambdas cannot capture the App; they
  // reach the history state through the UiContext they are given.
  app.a11y_replay.history_check_data = [](kit::UiContext& ui) { history::history_check_data(ui, ui.history_state()); };
  app.a11y_replay.history_clear_data = [](kit::UiContext& ui) { history::history_clear_data(ui.history_state()); };
}
}  // namespace


bool smooth_frames_switch(const char* value) {
  // Null is what getenv returns for an unset variable, so smoothing is on unless a value turns it
  // off. Below, the trimmed text is copied into a std::string because the parser wants a
  // terminated C string; the temporary lives until that call returns.
  if (value == nullptr) return true;
  return render::smooth_frames_value_on(std::string(utf8::trim(value)).c_str());
}

UiMetrics ui_metrics_from_theme(const settings::ThemeSettings& t) {
  return render::derive_header_style(theme_values(t));
}

// history_pump is a reference to the object that history_pump_state owns. Members are initialised
// in the order the class declares them, so the pointer has to stay declared before the reference.
App::App()
    : history_pump_state(std::make_unique<history::HistoryPumpState>()), history_pump(*history_pump_state) {
  // The DOM reads the note editor, the trading views, the picked order and its drawn rows through
  // these, the bubble DOM its trading views and the picked order, the chart the history loading.
  dom_views.hooks = {&price_notes, &dom_trading, &trading_ui};
  // These hooks are addresses of sibling members, not copies: what the dock frame puts into
  // bubble_trading_views is what the bubble DOM reads in the same frame.
  bubble_views.hooks = {&bubble_trading_views, &trading_ui};
  panel_ops.recenter_panel = [this](kit::UiContext& ui, uint64_t id) { recenter_panel(ui, dom_views, bubble_views, id); };
  chart_views.hooks = {&history_pump, [this](panels::chart::ChartMenuOpen m) { open_chart_menu(std::move(m)); },
                       [this](uint64_t p, size_t i) { open_indicator_settings(p, i); }};
  WindowLayerState::hooks = {[this](uint64_t os) { forget_window(os); },
                             [this](uint64_t os, render::OsWindow& w) { return draw_window_now(os, w); },
                             [this](uint64_t os) { close_window(os); }, [this] { close_main_window(); }};
  color_picker_room.hooks = {[this](settings::IndicatorKind k) { return indicator_default_color(k); },
                             [this](uint64_t p, kit::ColorTarget t, uint32_t c) { return apply_room_color(p, t, c); }};
  panel_settings_room.hooks = {
      [this](uint64_t id) { return close_dialog(model::PanelKind::PanelSettings, id); },
      [this](uint64_t p, kit::ColorTarget t) { return open_color_picker_for_setting(p, t); },
      [this](const model::PanelState& p, const settings::Settings& s) { return bubble_settings_of(p, s); },
      [this](uint64_t id) { settings_window_opened(id); }};
  price_notes.save = [this](std::string_view symbol, const std::map<uint64_t, std::pair<std::string, bool>>& notes) {
    save_price_notes(symbol, notes);
  };
  trading_ui.raise_window = [this](uint64_t os) { raise_window(os); };
  connection_settings_room.note_connections = [this](std::optional<std::string> s, std::optional<uint64_t> r) {
    connections_note(std::move(s), r);
  };
  columns_add_room(*this).add_catalog_entry = [this](uint64_t target, const dialogs::columns_add::AddCatalog& c,
                                                     std::string_view id) { return add_catalog_entry(target, c, id); };
  journal.reload = [this] { return app::journal_reload(*this); };
  instrument_picker_room.feed_scope = [this](uint64_t p) { return workspace_panel_with_lock(*this, p); };
  first_run_room.main_os_window = [this] { return main_os_window(); };
  first_run_room.status_bar_window_button = [this] { return status_bar_window_button(); };
  // Yields text just for a connection whose status is StatusFailed; for any other status the
  // first-run room gets none.
  first_run_room.connection_failure = [this](uint64_t id) -> std::optional<std::string> {
    const adapters::ConnectionStatus st = dialogs::common::adapter_status_of(*this, id);
    if (const auto* failed = std::get_if<adapters::StatusFailed>(&st)) return failed->message;
    return std::nullopt;
  };
  // The steps of one drawing edit: the first two are keyed by the chart's panel, and the bind ties
  // that chart to a dialog panel. The last two are keyed by the dialog's panel, so they depend on
  // the bind having been made.
  drawing_properties_room.edit = {[this](uint64_t c) { return drawing_edit_begin(c); },
                                 [this](uint64_t c, std::optional<uint64_t> d) { drawing_edit_bind(c, d); },
                                 [this](uint64_t d) { return drawing_edit_of(d); },
                                 [this](uint64_t d, bool ok) { drawing_edit_end(d, ok); }};
}
// Defaulted here rather than in the header because unique_ptr needs the complete HistoryPumpState
// to delete it, and the header only has its declaration.
App::~App() = default;

std::unique_ptr<App> app_new(uint8_t renderer_backend, AppHandles handles, std::filesystem::path config_dir) {
  auto app = std::make_unique<App>();
  app->config_dir = std::move(config_dir);
  app->confirm_close_unsaved = confirm_close_unsaved_box;
  // config_dir is the settings file's path: its directory is the configuration directory.
  history::history_pump_init(app->history_pump, core::history_root_for(app->config_dir.parent_path()));
  install_history_roll_hooks(*app);
  {
    // Reads through the parameter, since app->handles is not filled yet. The block ends the guard,
    // and with it the lock, before the handles are moved.
    auto s = handles.settings->read();
    app->ui_metrics = ui_metrics_from_theme(s.poisoned() ? settings::settings_default().theme : s->theme);
  }
  app->frame_draw_list.rects.reserve(render::DrawList::kFirstFrameCapacity);
  app->frame_draw_list.reset(1280, 720);
  app->last_frame_at = app->clock->now();
  app->perf_log = render::perf_log_env_on();
  app->perf_totals.enabled = app->perf_log;
  app->smooth_frames = smooth_frames_switch(std::getenv("ZELK_SMOOTH_FRAMES"));
  // From here on the handles are reached through app->handles; the parameter has been moved from.
  // The installers below receive the App with its handles already in place.
  app->handles = std::move(handles);
  install_trading(*app, app->trading_ui, app->roll_hooks);
  install_notes(*app);
  // The roll step's load fills the chart's set from its file.
  app->roll_hooks.drawings_load = [](App& a, uint64_t panel, const std::string& symbol) {
    return panels::chart::chart_drawings_load(a.config_dir, panel, a.chart_views[panel], symbol);
  };
  app->renderer_backend = renderer_backend;
  dialog_rooms_reset(*app);
  // Takes bare modifiers only: a chord of kind 2 with modifier 1 becomes a combo whose key is
  // HotkeyModifier 1, so that enum has to keep the numbering of KeyChord's codes. The action is
  // checked at full width, before the cast to uint8_t, which would turn 256 into 0.
  app->assign_hotkey = [](App& a, uint32_t action, const KeyChord& chord) {
    if (chord.kind != 2 || action >= settings::HOTKEY_ACTION_COUNT) return;
    settings::KeyCombo combo;
    combo.key = static_cast<settings::HotkeyModifier>(chord.modifier);
    dialogs::global_settings::assign_hotkey(a, dialog_rooms(a), static_cast<uint8_t>(action), combo);
  };

  // The accessibility demo book: a populated book per market panel without a live feed. A
  // connection that connects by itself would mix its data with the seed, so none is made then.
  if (std::getenv("ZELK_A11Y_DEMO_BOOK") != nullptr) {
    // Settings, workspace and market store are each locked in a block of their own and released
    // before the next. No two locks are held together, so reading the settings before the
    // workspace does not break the lock order.
    bool autoconnect = false;
    {
      auto s = app->handles.settings->read();
      if (!s.poisoned()) {
        for (const auto& c : s->connection.items) autoconnect = autoconnect || c.autoconnect;
      }
    }
    // The symbols are copied out so that the workspace lock is free before the store is written. A
    // symbol shown by two market panels is listed twice, and the same book is then applied twice.
    std::vector<std::string> symbols;
    {
      auto ws = app->handles.workspace->read();
      if (!ws.poisoned()) {
        for (const auto& w : ws->windows) {
          for (const auto& [id, p] : w.panels) {
            if (model::panel_kind_is_market(p.kind) && !p.symbol.empty()) symbols.push_back(p.symbol);
          }
        }
      }
    }
    if (autoconnect && !symbols.empty()) {
      state_log().warn("ZELK_A11Y_DEMO_BOOK: a connection connects by itself, no demo book is seeded");
    } else if (!symbols.empty()) {
      auto m = app->handles.market_store->write();
      if (!m.poisoned()) {
        for (const auto& sym : symbols) {
          core::MarketState& st = core::market_store_entry(*m, core::MarketSource::Quik, sym, "SPBFUT");
          // Both sides run from the best price outwards in steps of 0.5: bids from 100.0 down to
          // 98.0, asks from 100.5 up to 102.5. The best bid stays below the best ask, with a
          // spread of 0.5.
          std::vector<core::DepthLevel> bids = {{100.0, 10}, {99.5, 11}, {99.0, 12}, {98.5, 13}, {98.0, 14}};
          std::vector<core::DepthLevel> asks = {{100.5, 12}, {101.0, 13}, {101.5, 14}, {102.0, 15}, {102.5, 16}};
          core::market_apply_partial_book(st, bids, asks, 1);
        }
      }
    }
  }
  return app;
}

void refresh_ui_metrics(App& app) {
  auto s = app.handles.settings->read();
  // With a poisoned lock the metrics already in use stay, unlike at start-up, where the default
  // theme has to stand in because there are none yet.
  if (s.poisoned()) return;
  app.ui_metrics = ui_metrics_from_theme(s->theme);
}

void request_redraw_all_windows(App& app) {
  for (auto& [id, w] : app.windows.os_windows) {
    w.repaint_pending = true;
    app.redraw_requests.insert(id);
  }
  // Every window now has an unconditional request, so none may remain marked as asked for by data
  // alone; a marked one could be passed over when its data had not moved.
  app.data_redraws.clear();
}

void request_data_redraw_all_windows(App& app) {
  for (auto& [id, w] : app.windows.os_windows) {
    w.repaint_pending = true;
    // insert reports true only if the window had no request yet. If window 3 was already asked for
    // by a full redraw, a data wake finds it in the set and leaves data_redraws alone, so window 3
    // still draws unconditionally.
    if (app.redraw_requests.insert(id).second) app.data_redraws.insert(id);
  }
}

PanelRuntime& panel_runtime_new(PanelViews& views, uint64_t panel_id, SystemTime) {
  // An existing runtime is returned untouched; try_emplace builds a new one only when the panel
  // has none.
  return views.runtime.try_emplace(panel_id).first->second;
}

// Finds the first Notes panel in window order, makes its window active and brings its tab to the
// front. The result says which of the two really changed. Without a notebook it returns none and
// leaves the workspace as it was.
std::optional<NotebookFocus> focus_existing_notebook(model::Workspace& ws) {
  for (size_t i = 0; i < ws.windows.size(); ++i) {
    model::WindowState& w = ws.windows[i];
    for (auto& [id, p] : w.panels) {
      if (p.kind != model::PanelKind::Notes) continue;
      NotebookFocus f;
      f.window_id = w.id;
      f.panel_id = id;
      // Has to be compared before the next line overwrites ws.active: with window 0 active and the
      // notebook in window 2, this gives true.
      f.window_switched = ws.active != i;
      ws.active = i;
      if (auto loc = model::dock_find_path(w.dock, id); loc && loc->kind == model::DockLocation::Kind::Tab) {
        // The tab set at the path: was another tab shown?
        const model::DockNode* node = &w.dock;
        // Walks the child indices down from the root: a path of 1, 0 means the root's second
        // child, then that node's first child. as_split() is dereferenced without a test, so this
        // relies on the path from dock_find_path passing through split nodes only.
        for (size_t k : loc->path) node = &node->as_split()->children[k];
        // Read before dock_activate_panel changes the active tab; afterwards the comparison could
        // no longer tell whether another tab was showing.
        f.tab_activated = node->as_tabs() != nullptr && node->as_tabs()->active != loc->index;
        model::dock_activate_panel(w.dock, id);
      }
      // Runs for a notebook outside a tab set too, and after the activation, so that it works on
      // the dock with the new active tab.
      model::window_snapshot_dock(w);
      return f;
    }
  }
  return std::nullopt;
}

std::unordered_set<uint64_t> workspace_panel_ids(const model::Workspace& ws) {
  std::unordered_set<uint64_t> out;
  for (const auto& w : ws.windows) {
    for (const auto& [id, p] : w.panels) out.insert(id);
  }
  return out;
}

void prune_panel_state(App& app) {
  std::vector<uint64_t> live;
  {
    // The ids are copied and the lock is released at the end of the block, before the commit and
    // the rooms' prune functions run with the whole App in hand.
    auto ws = app.handles.workspace->read();
    if (ws.poisoned()) return;
    live = kit::all_panel_ids(ws->windows);
  }
  // An open note editor whose panel has gone is committed first, before the panel views and the
  // rooms drop what belonged to that panel.
  if (app.price_notes.editor && std::find(live.begin(), live.end(), app.price_notes.editor->panel) == live.end())
    panels::dom::price_note_commit(app, app.price_notes);
  app.panel_views.purge_orphans(live);
  for (const RoomBinding& r : room_bindings())
    if (r.prune) r.prune(app, live);
}

}  // namespace korvid::ui::app

namespace korvid::ui::app {
// Makes the rooms on first use, even through a const DialogsState. Rooms made here carry the hooks
// DialogRooms starts with; dialog_rooms_reset is what binds the App's.
DialogRooms& dialog_rooms(const DialogsState& dialogs_state) {
  if (!dialogs_state.dialog_rooms_state) dialogs_state.dialog_rooms_state = std::make_shared<DialogRooms>();
  return *dialogs_state.dialog_rooms_state;
}
// Replaces the rooms with new ones, so their earlier state is lost and a reference obtained from
// dialog_rooms before this call must not be used after it. The hooks hold a plain App pointer and
// are valid only while that App lives.
void dialog_rooms_reset(App& app) {
  app.dialog_rooms_state = std::make_shared<DialogRooms>();
  App* a = &app;
  app.dialog_rooms_state->hooks = {
      [a](std::optional<uint64_t> panel) { a->global_settings_marked(panel); },
      [a](std::optional<uint32_t> action) { a->hotkey_capture_marked(action); },
      [a](uint8_t slot) { return a->open_color_picker_for_theme(slot); },
      [a] { return a->history_root(); },
      [a](std::function<void()> work) { a->run_history_job(std::move(work)); },
      [a] { a->check_stored_data(); },
      [a] { a->clear_stored_data(); }};
}

void dialog_rooms_drop_gone(App& app, const std::function<bool(uint64_t panel)>& gone) {
  DialogRooms& d = dialog_rooms(app);
  dialogs::color_picker::color_picker_drop_gone(app.color_picker_room, gone);
  // The room reports whether its dialog was among the gone panels; the App's own record of the
  // open dialog is then cleared with it, so the two stay in step.
  if (dialogs::global_settings::global_settings_drop_gone(d, gone)) app.global_settings_dialog.reset();
  dialogs::first_run::first_run_drop_gone(app.first_run_room, gone);
}

}  // namespace korvid::ui::app
