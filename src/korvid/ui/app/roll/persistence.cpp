/*
 * Converts the live workspace to its settings form and back, and saves it. Saving turns windows
 * into records under the workspace lock, puts them into the shared settings and hands those to a
 * writer, which the caller may replace. Restoring first asks the files on disk for a panel id
 * floor, builds the workspace above it, fills in missing symbols and then repairs the window list,
 * so that window ids are nonzero and distinct and a nonempty list has a main window.
 */
#include "korvid/ui/app/roll/persistence.h"

#include <algorithm>
#include <unordered_set>

#include "korvid/settings/loader.h"
#include "korvid/ui/app/roll/panel_ids.h"
#include "korvid/ui/kit/steps.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

std::vector<settings::PanelSettings> window_panels_to_settings(const model::PanelMap& panels) {
  std::vector<settings::PanelSettings> out;
  auto pos = panels.begin();
  while (auto s = kit::panel_settings_records_next(pos, panels.end())) out.push_back(std::move(*s));
  // Sorting by id makes the saved order independent of the order in which the map yields its
  // panels.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return out;
}

namespace {

// Whether a window with panels holds dialogs only.
bool dialog_window(const model::WindowState& w) {
  if (w.panels.empty()) return false;
  return std::all_of(w.panels.begin(), w.panels.end(),
                     [](const auto& e) { return model::panel_kind_is_dialog(e.second.kind); });
}

// The window's symbol comes from the first panel in map order, and only if that panel is of a
// market kind. The dock layout is cut down to the panels that were really recorded, so the saved
// tree names no panel without a record.
settings::WindowSettings window_to_settings(const model::WindowState& w) {
  settings::WindowSettings out;
  out.id = w.id;
  out.name = w.name;
  if (!w.panels.empty()) {
    const model::PanelState& first = w.panels.begin()->second;
    if (model::panel_kind_is_market(first.kind)) out.symbol = first.symbol;
  }
  out.kind = w.child ? "child" : "main";
  if (w.geometry)
    out.geom = settings::GeomSettings{w.geometry->x, w.geometry->y, w.geometry->width, w.geometry->height, false};
  out.panels = window_panels_to_settings(w.panels);
  std::unordered_set<uint64_t> saved;
  for (const auto& p : out.panels) saved.insert(p.id);
  model::DockNode tree = w.dock;
  for (uint64_t id : model::dock_node_panel_ids(tree)) {
    if (saved.count(id)) continue;
    // Removal repeats until it fails, which also clears an id that sits in the tree more than
    // once.
    while (model::dock_remove_panel(tree, id).ok()) {
    }
  }
  // With no panel left in the tree, content stays unset.
  if (!model::dock_node_panel_ids(tree).empty()) {
    out.content = model::dock_settings_from_snapshot(model::dock_snapshot_node(tree));
  }
  return out;
}

}  // namespace

// Dialog-only windows are dropped, so positions maps each saved index back to its live one and the
// active index can be translated.
settings::WorkspaceLayoutSettings workspace_to_layout_settings(const model::Workspace& ws) {
  settings::WorkspaceLayoutSettings out;
  out.name = ws.name;
  std::vector<size_t> positions;
  for (size_t p = 0; p < ws.windows.size(); ++p) {
    if (dialog_window(ws.windows[p])) continue;
    out.windows.push_back(window_to_settings(ws.windows[p]));
    positions.push_back(p);
  }
  out.active_window = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] == ws.active) {
      out.active_window = i;
      break;
    }
    // If the active window was dropped, the nearest saved one before it takes over. With live
    // windows 0 and 2 saved and 1 active, the result is saved index 0; with none before it, the
    // initial 0 stands.
    if (positions[i] < ws.active) out.active_window = i;
  }
  return out;
}

void settings_replace_workspace(settings::WorkspaceLayoutSettings section, settings::Settings& s) {
  s.workspace = std::move(section);
}

namespace {
Status save_with_defaults(const std::filesystem::path& config_path, const settings::Settings& s) {
  return settings::save_connection_secrets(config_path, s);
}
}  // namespace

namespace {
spdlog::logger& persistence_log() { return log::get("korvid::ui::model::workspace::ctor"); }
}  // namespace

// Returns the number of changes made. The first holder of an id keeps it; later duplicates and
// zeros get fresh ones. Ids 3, 3, 0 with next_window_id 2 become 3, 4, 5, next_window_id ends at 6
// and the result is 2, plus one if a main window had to be chosen.
size_t workspace_repair_windows(model::Workspace& ws) {
  size_t repairs = 0;
  std::unordered_set<uint64_t> seen;
  uint64_t next = 1;
  // The counter must start above all existing ids before any renumbering, or a fresh id could
  // collide with a window further down the list.
  for (const auto& w : ws.windows) next = std::max(next, w.id + 1);
  next = std::max(next, ws.next_window_id);
  for (auto& w : ws.windows) {
    if (w.id != 0 && seen.insert(w.id).second) continue;
    const uint64_t old = w.id;
    w.id = next++;
    seen.insert(w.id);
    ++repairs;
    persistence_log().info("workspace: window id {} repeated or unset, renumbered {}", old, w.id);
  }
  ws.next_window_id = std::max(ws.next_window_id, next);
  bool has_main = false;
  for (const auto& w : ws.windows) has_main = has_main || !w.child;
  if (!has_main && !ws.windows.empty()) {
    model::WindowState& first = ws.windows.front();
    first.child = false;
    first.popped_out = false;
    ++repairs;
    persistence_log().info("workspace: no main window, window {} becomes it", first.id);
  }
  return repairs;
}

model::Workspace restore_workspace(const settings::WorkspaceLayoutSettings& stored, const std::string& start_symbol,
                                   const std::filesystem::path& config_path) {
  const uint64_t floor = config_path.empty() ? 1 : panel_id_floor(config_path);
  model::Workspace ws = model::Workspace::from_settings(stored, start_symbol, floor);
  if (floor > 1) persistence_log().info("workspace: next panel id {} (files name ids below {})", ws.next_panel_id, floor);
  for (size_t i = 0; i < ws.windows.size(); ++i) {
    // Windows are matched to their stored records by index. One whose record lists panels keeps
    // its symbols even where they are empty; the start symbol goes only to windows whose panels
    // did not come from a record.
    if (i < stored.windows.size() && !stored.windows[i].panels.empty()) continue;
    for (auto& [id, p] : ws.windows[i].panels) {
      if (model::panel_kind_is_market(p.kind) && p.symbol.empty()) p.symbol = start_symbol;
    }
  }
  workspace_repair_windows(ws);
  return ws;
}

// The workspace lock is dropped before the settings lock is taken, so the two are never held
// together here. The settings stay write-locked while the writer runs, and a failed write leaves
// the new section in memory.
Status save_workspace(Shared<model::Workspace>& workspace, Shared<settings::Settings>& settings,
                      const std::filesystem::path& config_path, SettingsWriter write) {
  if (!write) write = save_with_defaults;
  settings::WorkspaceLayoutSettings section;
  {
    auto ws = workspace.read();
    if (ws.poisoned()) return Error(ErrorKind::Other, "workspace lock poisoned before save");
    section = workspace_to_layout_settings(*ws);
  }
  auto s = settings.write();
  if (s.poisoned()) return Error(ErrorKind::Other, "settings lock poisoned before save");
  settings_replace_workspace(std::move(section), *s);
  return write(config_path, *s);
}

// Writes the settings as they stand under a read lock; the workspace section is not refreshed from
// the live windows, which takes save_workspace.
Status save_settings_now(const Shared<settings::Settings>& settings, const std::filesystem::path& config_path,
                         SettingsWriter write) {
  if (!write) write = save_with_defaults;
  auto s = settings.read();
  if (s.poisoned()) return Error(ErrorKind::Other, "settings lock poisoned before global save");
  return write(config_path, *s);
}

}  // namespace korvid::ui::app
