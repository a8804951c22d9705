// The application object of the UI thread: the shared handles start-up builds (AppHandles),
// the state every panel's frame needs (PanelRuntime: its text field and notice; each kind keeps
// its own view state in its room), the OS windows, dialog and drag states, and the
// theme metrics layout code reads. Everything here belongs to the UI thread; the shared
// stores in `handles` are reached only under their own locks (order: workspace, settings,
// market store).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/core/feedback.h"
#include "korvid/core/trade_accounts.h"
#include "korvid/core/account_rows.h"
#include "korvid/core/events.h"
#include "korvid/core/instruments.h"
#include "korvid/core/market.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/a11y/atspi.h"
#include "korvid/ui/app/frame/a11y_dump.h"
#include "korvid/ui/app/a11y_replay.h"
#include "korvid/ui/app/dialogs_state.h"
#include "korvid/ui/panels/chart/chart_menus.h"
#include "korvid/ui/app/routing/dock_drag.h"
#include "korvid/ui/app/frame/dock_frame.h"
#include "korvid/ui/app/frame/frame_skip.h"
#include "korvid/ui/app/frame/notices.h"
#include "korvid/ui/panels/journal/state.h"
#include "korvid/ui/app/windows/os_windows.h"
#include "korvid/ui/app/panel_ops.h"
#include "korvid/ui/app/roll/roll.h"
#include "korvid/ui/app/roll/roll_steps.h"
#include "korvid/ui/app/roll/subscriptions.h"
#include "korvid/ui/app/windows/window_geometry.h"
#include "korvid/ui/app/windows/window_layer.h"
#include "korvid/ui/app/windows/dialog_windows.h"
#include "korvid/ui/app/routing/menus.h"
#include "korvid/ui/app/routing/routing.h"
#include "korvid/ui/app/frame/status_bar.h"
#include "korvid/ui/panels/dom/trading.h"
#include "korvid/ui/trade_entry/state.h"
#include "korvid/ui/app/windows/window_close.h"
#include "korvid/ui/app/windows/window_registry.h"
#include "korvid/ui/panels/dom/price_note.h"
#include "korvid/ui/panels/dom/views.h"
#include "korvid/ui/panels/heatmap/views.h"
#include "korvid/ui/panels/tape/views.h"
#include "korvid/ui/panels/bubble/views.h"
#include "korvid/ui/panels/chart/views.h"
#include "korvid/ui/panels/notes/state.h"
#include "korvid/ui/panels/screener/state.h"
#include "korvid/ui/dock/hit.h"
#include "korvid/ui/dock/state.h"
#include "korvid/ui/input/clipboard.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/keyboard_owner.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/settings_files_dump.h"
#include "korvid/ui/app/frame/perf.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/frame_stats.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/clock.h"
#include "korvid/util/memory_release.h"
#include "korvid/util/shared.h"

namespace korvid::ui::a11y {
class A11yBridge;
}

namespace korvid::ui::app {

using render::PackedRgba;
using render::UiMetrics;

// ---- Shared handles ----

// The shared handles are the kit's (ui_handles.h); start-up and the tests name them so.
using AppHandles = kit::UiHandles;
using kit::QuikExecQueue;

// ---- Per-panel view state ----

// The runtime map, row hover, layouts and drags live in the dock view state.
using PanelRuntime = dock::PanelRuntime;

struct PanelViews : dock::DockState {};

struct App;

// A hotkey binding: kind 2 is a bare modifier (code 0 Control, 1 Alt, 2 Shift, 3 Super).
struct KeyChord {
  uint8_t kind = 0;
  uint8_t modifier = 0;
  std::string key;
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// ---- The application object ----

// The application object implements the room contract (app_context.cpp).
// The window layer comes first of the states: its GPU device outlives every other member.
struct App final : kit::UiContext, kit::DialogWindows, kit::WindowLookup, WindowLayerState, DialogsState, NoticeState, SubscriptionState, MenuState,
                   StatusBarState {
  // Out of line (app.cpp): each file that makes or drops an App would otherwise build all of it.
  App();
  ~App();

  AppHandles handles;
  std::filesystem::path config_dir;
  render::DrawList frame_draw_list;
  std::vector<render::RectInstance> overlay_rects;
  PanelViews panel_views;
  panels::dom::DomViews dom_views;           // the DOM room's per-panel state and row cache
  panels::tape::TapeViews tape_views;        // the tape room's, with its row cache
  panels::bubble::BubbleViews bubble_views;  // the bubble DOM room's
  panels::heatmap::HeatmapViews heatmap_views;  // the heatmap room's, with its images and shades
  panels::chart::ChartViews chart_views;  // the chart room's
  // By OS window: each market's address and revision at that window's last frame.
  std::unordered_map<uint64_t, MarketMarks> market_revisions_seen;
  panels::dom::PriceNoteState price_notes;  // the DOM's note editor and last note click
  std::unordered_set<std::string> price_notes_loaded;
  std::unordered_map<uint64_t, std::string> chart_drawings;
  std::unordered_map<uint64_t, std::string> chart_drawings_errors;  // the last load error, by panel
  trade_entry::TradingUi trading_ui;  // the one order path's state (ui/trade_entry/state.h)
  kit::KeyboardOwners keyboard;  // which field types in each window (ui/kit/keyboard_owner.h)
  panels::journal::JournalStore journal;  // the journal room: the fills its panels show, their views

  // Windows a press closed, kept mapped until the button is up (window_close.h).
  std::vector<std::pair<uint64_t, render::OsWindow>> closing_windows;
  // The notes room's state: layouts, focus, drags, the page rename and the autosave.
  panels::notes::NotesRoom notes_room;
  std::optional<uint64_t> trading_focus_panel;
  uint32_t modifiers = 0;
  std::optional<uint64_t> keys_allowed_after;
  uint64_t now_unix_secs = 0;
  uint64_t last_tick_second = 0;
  std::optional<Instant> journal_polled_at;
  JournalFingerprint journal_fingerprint;
  uint64_t accounts_seen = 0;
  Instant last_frame_at{};
  bool perf_log = false;
  render::FrameStats perf_totals;
  // The settings the last frame used, the record it copied (held, so that no other takes its
  // place unnoticed) and that record's write count then: a frame copies again only after a write.
  std::shared_ptr<const settings::Settings> frame_settings;
  SharedPtr<settings::Settings> frame_settings_source;
  std::optional<uint64_t> frame_settings_writes;
  WakeToPresent wake_to_present;
  CpuPeriod perf_cpu;              // the "perf: cpu" line's period
  uint64_t frames_presented = 0;   // by every window since the start
  // What the last dock frame asks of the next one (`set` when it got that far): a frame soon
  // (an easing, a caret), or one at `due` (a live heatmap's next pixel step).
  struct DockFollowUp {
    bool set = false;
    bool soon = false;
    std::optional<Instant> due;
  } dock_follow_up;
  // The instant each OS window's content is next due to change by itself.
  std::unordered_map<uint64_t, Instant> frame_due;
  // Send stamps of data wakes not yet on screen, by OS window.
  std::unordered_map<uint64_t, std::vector<Instant>> wake_stamps;
  UiMetrics ui_metrics{};
  uint8_t renderer_backend = 0;

  // Set by start-up from ZELK_SMOOTH_FRAMES.
  bool smooth_frames = true;
  // The tick steps and the key and wheel chains; tests put recording links in.
  RollTable roll_steps = default_roll_steps();
  KeyChain key_chain = default_key_chain();
  WheelChain wheel_chain = default_wheel_chain();
  // The global settings dialog's hotkey assignment, when that dialog is there.
  void (*assign_hotkey)(App&, uint32_t action, const KeyChord& chord) = nullptr;
  // The chips the windows show; a tick that finds others redraws.
  std::vector<StatusChip> last_chips;

  // The loop shell: per-window redraw requests served once per turn,
  // what each window shows, the wake-up and the exit request.
  std::unordered_set<uint64_t> redraw_requests;
  // Of those, the ones only data wakes asked for (any other request takes its window out), and
  // what each window's last built frame read; `data_redraws_idle` counts the ones that found
  // nothing new and built nothing.
  std::unordered_set<uint64_t> data_redraws;
  std::unordered_map<uint64_t, BuiltFrom> built_from;
  uint64_t data_redraws_idle = 0;
  std::unordered_map<uint64_t, ShownFrame> shown_frames;    // the last frame presented, by OS window
  std::optional<Instant> wake_at;                            // none: wait for the next event
  uint64_t frames_this_turn = 0;                             // frames presented since the last pass
  MemoryRelease memory_release;                              // the allocator's free pages handed back
  std::optional<std::pair<uint64_t, KeyEvent>> pending_key;  // waits for its SDL_TEXTINPUT
  // While a screen reader is on the bus: the last X key SDL handed over, the one of the pending
  // key, and the window whose next text belongs to a key the reader consumed.
  std::optional<a11y::AtspiKey> x11_key, pending_key_offer;
  uint64_t text_of_consumed_key = 0;
  bool exit_requested = false;
  // Each window's accessibility nodes as its last frame showed them (KORVID_A11Y_DUMP, the
  // model dump).
  std::map<uint64_t, A11ySurfaceSnapshot> a11y_surfaces;
  std::map<uint64_t, Instant> a11y_built_at;  // per OS window: the last frame that built its tree
  bool model_dump_asked = false;  // F12 with no tree read: written once the next frames built theirs
  uint64_t a11y_seq = 0;
  const Clock* clock = &system_clock();
  // The accessibility dump writer.
  A11yDumpWriter a11y_dump;
  // Writes the settings files; null is save_connection_secrets (tests count the saves).
  Status (*settings_writer)(const std::filesystem::path&, const settings::Settings&) = nullptr;
  // Why the last settings save failed; none while saves succeed (the status bar shows it).
  std::optional<std::string> settings_save_failed;
  // Asks whether to close with unsaved work; tests answer it themselves.
  CloseAnswer (*confirm_close_unsaved)(App&, const std::string& what) = nullptr;
  // When the close question could not be shown: a second close within 5 s of it goes on.
  std::optional<Instant> close_unasked_at;
  // The side files the last close wrote the unsaved notes to; its question names them.
  std::vector<std::filesystem::path> close_side_files;

  // Panel lifecycle: the template loaders and the notes and journal slots, which the App binds at
  // start (a fixture's App keeps the defaults that touch no file).
  PanelOpsHooks panel_ops = default_panel_ops_hooks();
  // The accessibility replay's slots into the dialogs, settings windows and chart.
  A11yReplayHooks a11y_replay = default_a11y_replay_hooks();
  // The roll's slots into the trading core, history, notes, drawings, journal and pickers.
  RollHooks roll_hooks = default_roll_hooks();
  // Pointer input: the press, release and menu chains (tests put recording links in), the
  // held left button, the divider being dragged, an edge resize done by hand (the shell starts
  // none), the window-move merge preview, the cursor shape last set and the system clipboard
  // (tests put a fake in).
  PressChain press_chain = default_press_chain();
  RightPressChain right_press_chain = default_right_press_chain();
  ReleaseChain release_chain = default_release_chain();
  MenuPressChain menu_press_chain = default_menu_press_chain();
  bool left_button_down = false;
  std::optional<dock::DividerHit> divider_drag;
  struct EdgeResize {
    uint64_t os_window = 0;
    uint8_t edges = 0;  // bit 1 west, 2 east, 4 north, 8 south
    int32_t start_mouse[2] = {0, 0};
    int32_t start_rect[4] = {0, 0, 0, 0};  // x, y, w, h
  };
  std::optional<EdgeResize> edge_resize;
  struct MergePreview {
    render::Rect rect;
    uint64_t window = UINT64_MAX;
    uint8_t zone = 255;
  } merge_preview;
  input::CursorIcon cursor_icon = input::CursorIcon::Default;
  std::shared_ptr<input::Clipboard> clipboard = input::system_clipboard();

  // History loading: the history room's state (result channel, chart series cache, paging,
  // footprint lines and asks, candle channels, check counters, go-to input, maintenance). UI
  // thread only; app_new fills the channel and the roll's history slots. Owned through a
  // pointer so that its header (ui/history/pump.h, the history jobs) stays out of this one.
  std::unique_ptr<history::HistoryPumpState> history_pump_state;
  history::HistoryPumpState& history_pump;

  // Dock frame: which locks' poisoning has been reported (workspace, market store, instrument
  // rows), once each.
  std::array<bool, 3> dock_frame_poison_warned{};
  // The DOM ladders' held order band and the trading views of the window being drawn.
  panels::dom::DomTradingRoom dom_trading;
  // The bubble DOMs' trading views of the window being drawn (the dock frame fills them before
  // the bodies).
  std::unordered_map<uint64_t, trading::PanelTradingView> bubble_trading_views;

  // The screener room: each panel's search, selection, scroll and the rows its frames built.
  panels::screener::ScreenerRoom screener_room;

  // ---- kit::UiContext ----
  kit::UiHandles& shared_handles() override;
  dock::DockState& dock_views() override;
  const Clock& time_source() const override;
  uint32_t held_modifiers() const override;
  input::Clipboard& text_clipboard() override;
  kit::KeyboardOwners& keyboard_owners() override { return keyboard; }
  const std::filesystem::path& config_directory() const override;
  void redraw(uint64_t os_window) override;
  void redraw_all() override;
  Status save_settings() override;
  bool open_dialog(model::PanelKind kind, uint64_t target) override;
  bool close_dialog(model::PanelKind kind, uint64_t panel_id);
  void resubscribe() override;
  std::optional<render::Rect> panel_rect_in(const render::OsWindow& os, uint64_t os_window, uint64_t panel_id) override;
  std::optional<kit::PointerPanel> panel_at(const render::OsWindow& os, uint64_t os_window, float x, float y) override;
  void show_notice(std::string title, std::vector<std::string> lines, uint64_t ms) override;
  bool open_color_picker(std::optional<uint64_t> panel, kit::ColorTarget target, uint32_t initial) override;
  bool open_color_picker_for_setting(uint64_t panel, kit::ColorTarget target);
  const render::UiMetrics& theme_metrics() const override;
  void theme_changed() override;
  uint32_t indicator_default_color(settings::IndicatorKind kind) const;
  bool apply_room_color(uint64_t panel, kit::ColorTarget target, uint32_t rgba);
  bool left_button_held() const override;
  std::optional<uint64_t> main_os_window() const;
  size_t status_bar_window_button() const;
  // trade entry, the order-confirm dialog and the trading panel
  const kit::WindowLookup& window_lookup() const override { return *this; }
  std::optional<uint64_t> workspace_window_of(uint64_t os_window) const override;
  std::optional<uint64_t> os_window_of(uint64_t window_id) const override;
  const render::OsWindow* os_window(uint64_t os_window) const override;
  uint64_t tick_unix_seconds() const override;
  Status save_workspace() override;
  void close_panel(uint64_t panel_id, uint64_t os_window) override;
  void raise_window(uint64_t os_window);
  // the window layer
  void forget_window(uint64_t os_window);
  bool draw_window_now(uint64_t os_window, render::OsWindow& w);
  void close_window(uint64_t os_window);
  void close_main_window();
  // the connection dialogs and the pickers
  kit::DialogWindows& dialog_windows() override { return *this; }
  std::optional<uint64_t> dialog_window_add(std::string name, model::PanelKind kind, spdlog::logger& log,
                                            std::string_view poisoned) override;
  std::optional<std::pair<uint64_t, uint64_t>> dialog_window_find(model::PanelKind kind, spdlog::logger& log,
                                                                  std::string_view poisoned) override;
  std::optional<uint64_t> dialog_panel_in_window(uint64_t os_window, model::PanelKind kind) override;
  bool dialog_window_close(uint64_t os_window, uint64_t panel_id, spdlog::logger& log, std::string_view poisoned,
                           std::string_view save_label) override;
  void dialog_window_raise(uint64_t os_window) override;
  void dialog_window_rename(uint64_t os_window, const std::string& name) override;
  bool escape_guarded() const override;
  void escape_guard_arm() override;
  bool dialog_double_click() override;
  void prune_dialogs() override;
  void connections_note(std::optional<std::string> status, std::optional<uint64_t> removed_row);
  bool spawn_key_check(uint64_t connection_id, const settings::ConnectionSettings& entry) override;
  void add_market_panel(model::PanelKind kind, std::string symbol,
                        std::optional<settings::AccountRef> account) override;
  history::HistoryPumpState& history_state() override;
  void open_chart_menu(panels::chart::ChartMenuOpen menu);
  void open_indicator_settings(uint64_t panel, size_t indicator);
  // the notes, journal, screener, clock and timer panels; the DOM's price notes
  render::TextContext* text_layer() override;
  void open_row_menu(const render::OsWindow& os, uint64_t os_window, uint64_t panel, float x, float y,
                     std::vector<kit::RowMenuItem> items,
                     std::function<void(kit::UiContext&, size_t)> on_row) override;
  void save_price_notes(std::string_view symbol,
                        const std::map<uint64_t, std::pair<std::string, bool>>& notes);
  // the columns-add, drawing properties, panel settings and global settings dialogs
  bool add_catalog_entry(uint64_t target, const dialogs::columns_add::AddCatalog& catalog,
                         std::string_view id);
  std::optional<size_t> drawing_edit_begin(uint64_t chart_panel);
  void drawing_edit_bind(uint64_t chart_panel, std::optional<uint64_t> dialog_panel);
  std::optional<dialogs::drawing_properties::DrawingEditRef> drawing_edit_of(uint64_t dialog_panel);
  void drawing_edit_end(uint64_t dialog_panel, bool ok);
  settings::BubbleDomPanelSettings bubble_settings_of(const model::PanelState& panel,
                                                     const settings::Settings& s) const;
  float text_width(std::string_view text, float size) override;
  void settings_window_opened(uint64_t settings_panel);
  void global_settings_marked(std::optional<uint64_t> panel);
  void hotkey_capture_marked(std::optional<uint32_t> action);
  bool open_color_picker_for_theme(uint8_t slot);
  std::optional<std::filesystem::path> history_root() const;
  void run_history_job(std::function<void()> work);
  void check_stored_data();
  void clear_stored_data();
};

// ZELK_SMOOTH_FRAMES as the pacing reads it: surrounding white space does not count.
bool smooth_frames_switch(const char* value);

// Builds the App before any window exists.
std::unique_ptr<App> app_new(uint8_t renderer_backend, AppHandles handles, std::filesystem::path config_dir);

// The theme as drawing sees it; the poisoned-lock fallback is the default settings' theme.
UiMetrics ui_metrics_from_theme(const settings::ThemeSettings& theme);
void refresh_ui_metrics(App& app);
void request_redraw_all_windows(App& app);
// A data wake's request: a window not asked for otherwise draws only when the data moved.
void request_data_redraw_all_windows(App& app);

PanelRuntime& panel_runtime_new(PanelViews& views, uint64_t panel_id, SystemTime now);

struct NotebookFocus {
  uint64_t window_id = 0;
  uint64_t panel_id = 0;
  bool window_switched = false;
  bool tab_activated = false;
};
// Caller holds the workspace write lock.
std::optional<NotebookFocus> focus_existing_notebook(model::Workspace& ws);
std::unordered_set<uint64_t> workspace_panel_ids(const model::Workspace& ws);
using render::parse_hex_color;  // the colour picker's "Hex" field and the kit share it

// Keeps the per-panel maps of `panel_views` to the panels the workspace still has. Nothing
// is pruned when the workspace lock is poisoned.
void prune_panel_state(App& app);

}  // namespace korvid::ui::app
