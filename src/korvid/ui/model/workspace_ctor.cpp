// Building the live workspace from the stored section at start-up. The stored section may be
// old, hand-edited or cut short by a crash, so this is a repair pass as well: it never fails.
#include <algorithm>
#include <cmath>
#include <utility>

#include "korvid/ui/model/workspace.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::model {

namespace {

spdlog::logger& ctor_log() { return log::get("korvid::ui::model::workspace::ctor"); }

constexpr float DEFAULT_TAPE_FRACTION = 0.35f;
constexpr std::string_view PLACEHOLDER_SYMBOL = "mock";
constexpr std::string_view DEFAULT_WINDOW_NAME = "main";

// Folds only A to Z, so the result does not hang on the locale: "MOCK" equals "mock", while any
// other byte must match exactly.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// NaN fails every comparison, so it never passes.
bool style_usable(const settings::PanelStyle& s) {
  return s.row_height > 0.0f && s.font_size_normal > 0.0f && s.font_size_small > 0.0f;
}

// An override with an unusable style is dropped whole, not patched, because an absent one already
// has a meaning: the global section applies to the panel.
template <class T>
std::optional<T> usable_override(const std::optional<T>& stored) {
  if (stored && style_usable(stored->style)) return stored;
  return std::nullopt;
}

// `geom` wins when present, and the four popped_window values count only when all four are there.
// There is no second try: a `geom` 120 wide gives none even beside four good popped_window values,
// and the system then places the window.
std::optional<WindowGeometry> geometry_of(const settings::WindowSettings& w) {
  std::optional<WindowGeometry> g;
  if (w.geom) {
    g = WindowGeometry{w.geom->x, w.geom->y, w.geom->width, w.geom->height};
  } else if (w.popped_window_x && w.popped_window_y && w.popped_window_w && w.popped_window_h) {
    g = WindowGeometry{*w.popped_window_x, *w.popped_window_y, *w.popped_window_w, *w.popped_window_h};
  }
  if (!g) return std::nullopt;
  // Written as what must hold, not as what is refused, so a NaN in any of the four numbers makes
  // the test fail too.
  const bool ok = g->width >= 150.0f && g->width <= 4000.0f && g->height >= 100.0f && g->height <= 4000.0f &&
                  std::fabs(g->x) <= 8000.0f && std::fabs(g->y) <= 8000.0f;
  return ok ? g : std::nullopt;
}

// Repairs a window's dock against its panel map; returns the number of repairs.
size_t reconcile(WindowState& w) {
  // The order matters: dock ids without a panel go first, so that the first docked id used further
  // down as the anchor for lost panels belongs to a real panel.
  size_t repairs = 0;
  std::vector<uint64_t> missing;
  for (uint64_t id : dock_node_panel_ids(w.dock)) {
    if (!w.panels.contains(id) && std::find(missing.begin(), missing.end(), id) == missing.end()) {
      missing.push_back(id);
    }
  }
  for (uint64_t id : missing) {
    // An id may sit in the tree more than once, hence the loop; the break ends it when the dock
    // refuses a removal, which would otherwise repeat forever.
    while (dock_find_path(w.dock, id)) {
      if (!dock_remove_panel(w.dock, id)) break;
      ++repairs;
    }
  }

  std::vector<uint64_t> orphans;
  for (const auto& [id, p] : w.panels) {
    if (!dock_contains_panel(w.dock, id)) orphans.push_back(id);
  }
  // The map has no fixed order; sorting makes the same file give the same tab order at each start.
  std::sort(orphans.begin(), orphans.end());

  const std::vector<uint64_t> docked = dock_node_panel_ids(w.dock);
  if (!docked.empty()) {
    for (uint64_t id : orphans) {
      if (dock_add_tab(w.dock, docked.front(), id)) ++repairs;
    }
  } else {
    // The dock is left with no panel, so the tree is built anew as one tab group led by the
    // smallest id. Panels 7, 3 and 5 give a leaf of 3 with tabs 5 and 7, counted as three repairs
    // on top of the removals above.
    std::vector<uint64_t> all;
    for (const auto& [id, p] : w.panels) all.push_back(id);
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
      DockNode tree = DockNode::leaf(all.front());
      for (size_t i = 1; i < all.size(); ++i) (void)dock_add_tab(tree, all.front(), all[i]);
      w.dock = std::move(tree);
      repairs += all.size();
    }
  }
  return repairs;
}

// A DOM panel with a tape panel on its right, the layout of a fresh window.
void give_default_panels(WindowState& w, uint64_t first_id) {
  // Uses up `first_id` and `first_id + 1`: both must be free, and a caller that goes on handing
  // out ids has to step by two.
  w.panels.clear();
  (void)panel_map_insert(w.panels, w.panel_id_hint, PanelState::make(first_id, PanelKind::Dom));
  (void)panel_map_insert(w.panels, w.panel_id_hint, PanelState::make(first_id + 1, PanelKind::Tape));
  w.dock = DockNode::leaf(first_id);
  (void)dock_insert_panel(w.dock, first_id, first_id + 1, DockSide::Right, DEFAULT_TAPE_FRACTION);
  window_snapshot_dock(w);
}

}  // namespace

LoadedPanels panel_map_from_settings(const std::vector<settings::PanelSettings>& stored,
                                     std::string_view startup_symbol) {
  LoadedPanels out;
  for (const settings::PanelSettings& s : stored) {
    const std::string symbol = ascii_iequals(s.symbol, PLACEHOLDER_SYMBOL) ? std::string(startup_symbol) : s.symbol;
    PanelState p = PanelState::make(s.id, panel_kind_from_stored(s.kind), symbol);
    p.tick_group = s.tick_group == 0 ? 1 : s.tick_group;
    p.header_hidden = s.header_hidden;
    p.account = s.account;
    // With no stored text the panel keeps whatever state PanelState::make gave it.
    if (s.notes_text && !s.notes_text->empty()) p.notes = notebook_parse(*s.notes_text);
    p.dom_settings = usable_override(s.dom_settings);
    p.tape_settings = usable_override(s.tape_settings);
    p.chart_settings = usable_override(s.chart_settings);
    p.heatmap_settings = usable_override(s.heatmap_settings);
    p.bubble_dom_settings = usable_override(s.bubble_dom_settings);
    if (auto t = usable_override(s.trading_settings)) {
      p.trading_settings = sanitize_trading_panel_settings(*t);
    }
    (void)panel_map_insert(out.panels, out.panel_id_hint, std::move(p));
  }
  return out;
}

// The steps build on each other: load and repair each window, fill those stored without panels,
// make sure one window exists, renumber repeated panel ids, and set the counters last, when no
// more ids are handed out.
Workspace Workspace::from_settings(const settings::WorkspaceLayoutSettings& stored, std::string_view startup_symbol,
                                   uint64_t id_floor) {
  Workspace ws;
  ws.name = stored.name;

  for (const settings::WindowSettings& sw : stored.windows) {
    WindowState w;
    // A popped-out window counts as a child whatever its stored kind says.
    w.child = ascii_iequals(sw.kind, "child") || sw.popped_out;
    w.geometry = geometry_of(sw);
    if (!sw.panels.empty()) {
      LoadedPanels loaded = panel_map_from_settings(sw.panels, startup_symbol);
      w.panels = std::move(loaded.panels);
      w.panel_id_hint = loaded.panel_id_hint;
    }
    // Stands in when the window has no stored tree. It names panel 1; if the window has panels but
    // no such id, reconcile takes it out again.
    const settings::DockNodeSettings default_dock{settings::DockLeaf{1}};
    const settings::DockNodeSettings& stored_dock = sw.content     ? *sw.content
                                                    : sw.dock_tree ? *sw.dock_tree
                                                                   : default_dock;
    w.dock = dock_sanitize(dock_from_settings(stored_dock));
    w.name = sw.name;
    w.id = sw.id;
    window_snapshot_dock(w);
    // A window without panels is skipped here, since give_default_panels replaces its dock as well
    // as its map below.
    if (!sw.panels.empty()) {
      if (size_t repairs = reconcile(w); repairs > 0) {
        // The snapshot taken above shows the tree before the repairs, so it is taken again.
        window_snapshot_dock(w);
        ctor_log().info("Workspace::from_settings: window {} reconciled {} panel/layout mismatch(es)", w.id, repairs);
      }
    }
    ws.windows.push_back(std::move(w));
  }

  // Computed once all windows are loaded, so a default panel of an early window cannot take an id
  // stored in a later one. With 12 as the largest stored id and a floor of 1 the first default
  // pair is 13 and 14; with a floor of 40 it is 40 and 41.
  uint64_t next = std::max(max_panel_id_plus_one(ws.windows), id_floor);
  for (size_t i = 0; i < stored.windows.size(); ++i) {
    const settings::WindowSettings& sw = stored.windows[i];
    if (!sw.panels.empty()) continue;
    // The loop above appended one window per stored record, so the same index fits both lists.
    WindowState& w = ws.windows[i];
    give_default_panels(w, next);
    if (w.name.empty() || w.name == sw.symbol) w.name = DEFAULT_WINDOW_NAME;
    next += 2;
  }
  if (ws.windows.empty()) {
    WindowState w;
    w.name = DEFAULT_WINDOW_NAME;
    w.id = 1;
    give_default_panels(w, next);
    ws.windows.push_back(std::move(w));
  }

  // The first window in list order keeps a repeated id; later ones get fresh ids.
  next = std::max(max_panel_id_plus_one(ws.windows), id_floor);
  // Holds the ids of the windows already handled, so the first window has no repeats. With windows
  // {1, 2} and {2, 3}, `next` starts at 4 and the second window becomes {4, 3}.
  std::unordered_set<uint64_t> seen;
  size_t remapped = 0;
  for (WindowState& w : ws.windows) {
    std::vector<uint64_t> repeated;
    for (const auto& [id, p] : w.panels) {
      if (seen.contains(id)) repeated.push_back(id);
    }
    std::sort(repeated.begin(), repeated.end());
    for (uint64_t old_id : repeated) {
      std::optional<PanelState> p = panel_map_remove(w.panels, old_id);
      // The id inside the panel must change before the insert, which files it under that id. The
      // dock is renamed next and the snapshot follows, so map, tree and saved layout agree again.
      // The value is present because `old_id` was read from this same map.
      p->id = next;
      (void)panel_map_insert(w.panels, w.panel_id_hint, std::move(*p));
      dock_replace_panel_id(w.dock, old_id, next);
      window_snapshot_dock(w);
      seen.insert(next);
      ++remapped;
      ++next;
    }
    // Added only after the window's repeats are settled, otherwise its own ids would look
    // repeated.
    for (const auto& [id, p] : w.panels) seen.insert(id);
  }
  if (remapped > 0) {
    ctor_log().info("Workspace::from_settings: remapped {} duplicate panel id(s)", remapped);
  }

  uint64_t max_window_id = 0;
  for (WindowState& w : ws.windows) {
    if (!w.saved_layout) window_snapshot_dock(w);
    max_window_id = std::max(max_window_id, w.id);
  }
  ws.next_window_id = sat_add<uint64_t>(max_window_id, 1);
  // Read from the maps again, so default and renumbered panels are counted too.
  ws.next_panel_id = std::max(max_panel_id_plus_one(ws.windows), id_floor);
  // A stored index past the end falls on the last window: 5 with two windows gives 1. The
  // subtraction cannot wrap, as at least one window exists by now.
  ws.active = std::min<uint64_t>(stored.active_window, ws.windows.size() - 1);
  return ws;
}

}  // namespace korvid::ui::model
