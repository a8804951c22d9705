// The `workspace` section (workspace.toml): the workspace name, the active window and every
// window with its geometry, its panels (with their own settings overrides) and dock tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/chart.h"
#include "korvid/settings/dock_tree.h"
#include "korvid/settings/dom.h"
#include "korvid/settings/enums.h"
#include "korvid/settings/heatmap.h"
#include "korvid/settings/record.h"
#include "korvid/settings/tape.h"
#include "korvid/settings/toml_value.h"
#include "korvid/settings/trading.h"

namespace korvid::settings {

// A panel's reference to one account of one connection (both ids required).
struct AccountRef {
  uint64_t connection = 0;
  uint64_t account = 0;
  friend bool operator==(const AccountRef&, const AccountRef&) = default;
};
const RecordDesc<AccountRef>& record_desc(const AccountRef*);

struct PanelSettings {
  uint64_t id = 0;                              // required; unique within the workspace
  StoredPanelKind kind = StoredPanelKind::Dom;  // required
  std::string symbol;                           // required; empty for kinds 6..10
  uint32_t tick_group = 0;                      // 0 is taken as 1 by the workspace
  bool header_hidden = false;
  std::optional<AccountRef> account;
  std::optional<DomPanelSettings> dom_settings;
  std::optional<TapePanelSettings> tape_settings;
  std::optional<ChartPanelSettings> chart_settings;
  std::optional<HeatmapPanelSettings> heatmap_settings;
  std::optional<BubbleDomPanelSettings> bubble_dom_settings;
  std::optional<TradingPanelSettings> trading_settings;
  std::optional<std::string> notes_text;  // older files only: read, never written
  friend bool operator==(const PanelSettings&, const PanelSettings&) = default;
};
const RecordDesc<PanelSettings>& record_desc(const PanelSettings*);

// Logical pixels; x and y may be negative. Written with maximized false by the workspace save.
struct GeomSettings {
  float x = 0.0f;       // required
  float y = 0.0f;       // required
  float width = 0.0f;   // required
  float height = 0.0f;  // required
  bool maximized = false;
  friend bool operator==(const GeomSettings&, const GeomSettings&) = default;
};
const RecordDesc<GeomSettings>& record_desc(const GeomSettings*);

struct WindowSettings {
  uint64_t id = 0;  // required
  std::string name;
  std::string symbol;         // informational
  std::string kind = "main";  // "main" or "child"
  std::optional<GeomSettings> geom;
  std::vector<PanelSettings> panels;
  std::optional<DockNodeSettings> content;
  std::optional<DockNodeSettings> dock_tree;  // older files; never set by saving
  bool popped_out = false;                    // written only when true
  std::optional<float> popped_window_x;
  std::optional<float> popped_window_y;
  std::optional<float> popped_window_w;
  std::optional<float> popped_window_h;
  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};
const RecordDesc<WindowSettings>& record_desc(const WindowSettings*);

struct WorkspaceLayoutSettings {
  std::string name = "main";
  uint64_t active_window = 0;           // index into windows; older files say active_layer
  std::vector<WindowSettings> windows;  // older files say layers
  // How many windows the file was written with: set by the file writer, checked against the
  // windows read (workspace_layout_gap) and dropped on reading; older files lack it.
  std::optional<uint64_t> window_count;
  friend bool operator==(const WorkspaceLayoutSettings&, const WorkspaceLayoutSettings&) = default;
};
const RecordDesc<WorkspaceLayoutSettings>& record_desc(const WorkspaceLayoutSettings*);

// What a stored layout (the document of workspace.toml) lacks of what the program always
// writes, as a text for the log: a key the reader would fill in, a window with panels but no
// dock tree, a split short of its parts, a dock tree naming a panel its window lacks, fewer
// windows than `window_count` (an active window past the list is no mark: the start repairs
// it). A file cut short leaves
// such a mark wherever it ends inside the layout; what the program wrote has none, nor has an
// older file for the keys it used (`layers`, `active_layer`, `dock_tree`). A layout with a
// mark still reads: the reader's defaults hold for what it lacks.
std::optional<std::string> workspace_layout_gap(const TomlTable& document);

}  // namespace korvid::settings
