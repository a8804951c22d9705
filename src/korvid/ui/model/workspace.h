// The live workspace: the ordered windows, each with its dock tree and the state of its
// panels. The one source of truth for the UI; the stored workspace section is rebuilt from it
// on every save.
//
// Locking: one Workspace per process behind the shared reader-writer lock of the application.
// Nothing here locks: callers hold the write lock for every changing operation and at least
// the read lock for lookups.
//
// Sections: panel kinds; notes and timer state; panel and window records; the workspace;
// panel-map primitives and lookups; window routines; helpers shared with the panel kit.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "korvid/ui/model/dock.h"
#include "korvid/ui/model/notes_rich.h"
#include "korvid/ui/model/panel_kind.h"
#include "korvid/settings/workspace.h"

namespace korvid::ui::model {

// ---- Panel kinds ----

// The kinds (panel_kind.h) and what each is known by: settings/panel_kinds.h, one row per kind.

// They carry an instrument symbol and take part in subscriptions.
constexpr bool panel_kind_is_market(PanelKind k) { return settings::panel_kind_row(k).market; }
// "Dom", "Tape", ... "Screener", as log lines name them; "Dialog" for the others.
std::string_view panel_kind_log_name(PanelKind k);
// Alone in a child window, no header, never stored.
constexpr bool panel_kind_is_dialog(PanelKind k) { return settings::panel_kind_row(k).dialog; }
// "DOM" ... "Скринер", the list of settings titles; empty for dialog kinds.
std::string_view panel_kind_name(PanelKind k);
std::optional<settings::StoredPanelKind> panel_kind_to_stored(PanelKind k);
PanelKind panel_kind_from_stored(settings::StoredPanelKind k);

// ---- Notes and timer state ----
// Only what the workspace needs of them: a notes panel holds its notebook, a timer panel its
// countdown state; the notes and timer panels work on these.

// A page's calendar day (a real date; the readers check it).
struct NoteDate {
  int32_t year = 1970;
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..31
  friend bool operator==(const NoteDate&, const NoteDate&) = default;
};

struct NotePage {
  uint64_t id = 1;  // unique within the notebook, never 0
  RichText doc = rich_text_new();  // the notes room keeps its caret, selection and history
  std::string ticker;
  std::string caption;
  std::optional<NoteDate> date;
  friend bool operator==(const NotePage&, const NotePage&) = default;
};

enum class NotesSort : uint8_t { Date = 0, Instrument = 1, Name = 2 };

// Page-level undo (add, delete, rename): the pages as they were before each change. A page
// unchanged from the previous snapshot is shared with it, so 50 snapshots of a large notebook
// cost the pages that changed, not 50 copies. Never stored: empty after every start.
struct NotebookSnapshot {
  std::vector<std::shared_ptr<const NotePage>> pages;  // never empty
  size_t current = 0;
};
struct NotebookHistory {
  std::deque<NotebookSnapshot> snapshots;  // newest last, at most kNotebookHistoryLimit
  // By content: two histories holding equal pages are equal whether or not they share them.
  friend bool operator==(const NotebookHistory& a, const NotebookHistory& b);
};
inline constexpr size_t kNotebookHistoryLimit = 50;

struct Notebook {
  std::vector<NotePage> pages;  // never empty
  size_t current = 0;
  uint64_t next_id = 2;
  float zoom = 1.0f;
  bool nav_open = false;
  bool editor_focus = false;
  bool search_focus = false;
  NotesSort sort = NotesSort::Date;
  std::string search;
  size_t nav_scroll = 0;
  NotebookHistory history;
  friend bool operator==(const Notebook&, const Notebook&) = default;
};

// One blank page (id 1), zoom 1.
Notebook notebook_new();
// A page of plain text as a notes page holds it: control characters other than line feeds
// dropped, at most kNotePageMaxChars characters, one run of the default style.
void note_page_set_text(NotePage& page, std::string_view text);
// The plain text older files stored: every block of lines between blank lines is a page whose
// first line may start with a date and a ticker word; pages get ids 2, 3, ...
Notebook notebook_parse(std::string_view text, std::string_view default_ticker = {});
// "2024-05-01", "01.05.2024", "1/5/2024": a real calendar date, else none.
std::optional<NoteDate> notes_parse_date(std::string_view word);
// 2 to 20 characters, an upper-case Latin letter first, then upper-case letters and digits.
bool notes_ticker_token(std::string_view word);
struct NotesHeader {
  std::string caption;
  std::optional<std::string> ticker;
  std::optional<NoteDate> date;
};
NotesHeader notes_parse_header_line(std::string_view line);

// A timer panel's run, never stored: `remaining_ms` is what was left when it started or resumed
// (Running) or when it paused (Paused).
struct TimerRun {
  enum class Phase : uint8_t { Idle, Running, Paused, Expired };
  uint64_t remaining_ms = 0;
  Phase phase = Phase::Idle;
  std::optional<std::chrono::steady_clock::time_point> started;  // set while running
  friend bool operator==(const TimerRun&, const TimerRun&) = default;
};

// ---- Panel and window records ----

struct PanelState {
  std::optional<settings::AccountRef> account;
  // The panel's own settings of its kind; absent = the global section applies.
  std::optional<settings::TapePanelSettings> tape_settings;
  std::optional<settings::BubbleDomPanelSettings> bubble_dom_settings;
  std::optional<settings::DomPanelSettings> dom_settings;
  std::optional<settings::ChartPanelSettings> chart_settings;
  std::optional<settings::TradingPanelSettings> trading_settings;
  std::optional<settings::HeatmapPanelSettings> heatmap_settings;
  std::optional<Notebook> notes;          // notes panels
  std::optional<TimerRun> timer_run;  // timer panels, created idle
  PanelKind kind = PanelKind::Dom;
  std::string symbol;                      // kinds 0-5 only; may be empty
  PanelKind target_kind = PanelKind::Dom;  // kinds 11 and 12 only
  uint64_t id = 0;                         // always its key in the panel map
  uint32_t tick_group = 1;                 // DOM and bubble-DOM row grouping; 0 is read as 1
  bool header_hidden = false;

  // A panel of the given kind with no settings of its own (kinds 7 and 8 get their state).
  static PanelState make(uint64_t id, PanelKind kind, std::string symbol = {});
  friend bool operator==(const PanelState&, const PanelState&) = default;
};

using PanelMap = std::unordered_map<uint64_t, PanelState>;

struct WindowGeometry {
  float x = 0, y = 0, width = 0, height = 0;  // logical px
  friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

struct WindowState {
  std::string name;
  // Follows `dock`: refreshed after every change of the tree; absent only transiently.
  std::optional<DockSnapshotNode> saved_layout;
  DockNode dock = DockNode::empty();
  PanelMap panels;
  uint64_t panel_id_hint = 1;              // one above the largest id ever inserted; never lowered
  uint64_t id = 0;                         // 0 until added to the workspace
  std::optional<WindowGeometry> geometry;  // absent: the system places the window
  bool child = false;                      // every window but the main one
  bool popped_out = false;                 // shown in an OS window of its own, apart from the main window
};

// ---- The workspace ----

struct Workspace {
  std::string name;
  std::vector<WindowState> windows;  // stored order; new windows are appended
  uint64_t next_window_id = 1;
  uint64_t next_panel_id = 1;  // never decreases; taken only through take_panel_id
  size_t active = 0;           // out of range only when there is no window

  // Built from the stored section at start-up, repairing what it finds; never fails. Panels
  // the build adds (the default ones, renumbered repeats) and every later new panel take ids
  // from `id_floor` up at least: the ids below it are named by files a new panel must not take.
  static Workspace from_settings(const settings::WorkspaceLayoutSettings& stored, std::string_view startup_symbol,
                                 uint64_t id_floor = 1);

  // The id of a new panel: above every id of the layout and below none taken before.
  uint64_t take_panel_id() { return next_panel_id++; }

  // Renumbers panel ids that collide with the workspace's, gives the window the next window
  // id and the name, appends it and makes it active. Returns its id.
  uint64_t add_window(std::string name, WindowState window);

  // Moves a panel with its state into another window beside `target_panel_id`. side: 0 left,
  // 1 right, 2 top, 3 bottom, 4 as a tab, 255 none. On false the workspace is as before.
  bool move_panel_to_window(uint64_t panel_id, uint64_t source_window_id, uint64_t dest_window_id,
                            uint64_t target_panel_id, uint8_t side);

  // Position of the first window with the id.
  std::optional<size_t> window_index(uint64_t window_id) const;
  WindowState* window_by_id(uint64_t window_id);
  const WindowState* window_by_id(uint64_t window_id) const;
};

// A child window named after a panel that has left it takes, with one panel left, that panel's
// title: a window holding only a tape is not "Журнал сделок".
void window_name_after_leave(WindowState& w, const std::string& gone_title);
// Takes the panel out of its window into a new child window at `geometry`, which becomes the
// active one. None when the window or the panel is not found. The source window stays even
// when it is now empty.
std::optional<uint64_t> detach_panel_to_new_window(Workspace& ws, uint64_t panel_id, uint64_t source_window_id,
                                                   WindowGeometry geometry);

// ---- Panel-map primitives and lookups ----

const PanelState* panel_by_id(const PanelMap& panels, uint64_t panel_id);
PanelState* panel_by_id(PanelMap& panels, uint64_t panel_id);
// Inserts under the panel's own id, raising the hint; a panel stored there is replaced and
// returned to the caller (dropping it is the caller's business).
std::optional<PanelState> panel_map_insert(PanelMap& panels, uint64_t& panel_id_hint, PanelState panel);
// The dock is not touched.
std::optional<PanelState> panel_map_remove(PanelMap& panels, uint64_t panel_id);
// The first window, in window order, whose map holds the id.
const PanelState* workspace_panel(const Workspace& ws, uint64_t panel_id);
PanelState* workspace_panel(Workspace& ws, uint64_t panel_id);
// The market panel of the active window that an auxiliary panel should follow: the shown
// panel of its saved layout when that is a market panel with a symbol, else any market panel
// of that window with a symbol.
std::optional<uint64_t> active_market_panel(const Workspace& ws);
// One step up (direction > 0), down (< 0) or onto the nearest list value (0); DOM and
// bubble-DOM panels only. True when the value changed.
bool panel_step_tick_group(PanelMap& panels, uint64_t panel_id, int32_t direction);

// ---- Window routines ----

// The saved layout becomes a snapshot of the dock.
void window_snapshot_dock(WindowState& w);
// False only for a popped-out window holding exactly one content panel, in its dock and map.
bool window_is_composite(const WindowState& w);
// True when no id of the dock is a key of the panel map.
bool window_is_empty(const WindowState& w);

// ---- Helpers shared with the panel kit ----

inline constexpr std::array<uint32_t, 16> TICK_GROUP_STEPS = {1,   2,    5,    10,   25,    50,    100,   250,
                                                              500, 1000, 2500, 5000, 10000, 25000, 50000, 100000};

// Position of an equal step, else of the first step above; below 2 gives 0, above 100000 15.
size_t tick_group_step_index(uint32_t value);
// The window title of a panel: "DOM BTCUSDT", "Часы", "Настройки: Chart", ...
std::string panel_title(const PanelState& panel);
// The instrument of a market panel (kinds 0-5, possibly empty); empty for every other kind.
std::string_view panel_symbol(const PanelState& panel);
// One more than the largest panel id of all the windows' maps; 1 when there is none.
uint64_t max_panel_id_plus_one(const std::vector<WindowState>& windows);
// Gives every panel whose id is in `used` the next free value of `next_panel_id` (ascending
// ids first), in the map and the dock, and refreshes the saved layout. Returns how many.
size_t remap_window_panel_ids(WindowState& w, const std::unordered_set<uint64_t>& used, uint64_t& next_panel_id);
// A copy with valid protection templates: the built-in ones for an empty list, every value
// within its range.
settings::TradingPanelSettings sanitize_trading_panel_settings(const settings::TradingPanelSettings& record);

struct LoadedPanels {
  PanelMap panels;
  uint64_t panel_id_hint = 1;
};
// One window's stored panels as live panels; a later record with a repeated id wins.
LoadedPanels panel_map_from_settings(const std::vector<settings::PanelSettings>& stored,
                                     std::string_view startup_symbol);

}  // namespace korvid::ui::model
