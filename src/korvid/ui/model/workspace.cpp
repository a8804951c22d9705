// Panel kinds, notes and timer state, the panel-map primitives, lookups, window routines and
// the helpers shared with the panel kit.
#include "korvid/ui/model/workspace.h"

#include <algorithm>

#include "korvid/util/numeric.h"

namespace korvid::ui::model {

// ---- Panel kinds ----

std::string_view panel_kind_name(PanelKind k) {
  static constexpr std::string_view names[] = {
      "DOM", "Tape", "Chart", "Heatmap", "Bubble DOM", "Трейдер", "Часы", "Таймер", "Заметки", "Журнал", "Скринер",
  };
  const auto i = static_cast<size_t>(k);
  return i < std::size(names) ? names[i] : std::string_view{};
}

std::optional<settings::StoredPanelKind> panel_kind_to_stored(PanelKind k) {
  if (panel_kind_is_dialog(k)) return std::nullopt;
  return static_cast<settings::StoredPanelKind>(static_cast<uint8_t>(k));
}

PanelKind panel_kind_from_stored(settings::StoredPanelKind k) {
  // Both enumerations number the content kinds 0-10 in the same order.
  return static_cast<PanelKind>(static_cast<uint8_t>(k));
}

// ---- Notes and timer state ----

Notebook notebook_new() {
  Notebook nb;
  nb.pages.push_back(NotePage{});
  return nb;
}

Notebook notebook_parse(std::string_view text) {
  Notebook nb = notebook_new();
  nb.pages[0].text = std::string(text);
  return nb;
}

// ---- Panel and window records ----

PanelState PanelState::make(uint64_t id, PanelKind kind, std::string symbol) {
  PanelState p;
  p.id = id;
  p.kind = kind;
  if (panel_kind_is_market(kind)) p.symbol = std::move(symbol);
  if (kind == PanelKind::Timer) p.timer_state = TimerState{};
  if (kind == PanelKind::Notes) p.notes = notebook_new();
  return p;
}

std::optional<size_t> Workspace::window_index(uint64_t window_id) const {
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].id == window_id) return i;
  }
  return std::nullopt;
}

WindowState* Workspace::window_by_id(uint64_t window_id) {
  auto i = window_index(window_id);
  return i ? &windows[*i] : nullptr;
}

const WindowState* Workspace::window_by_id(uint64_t window_id) const {
  auto i = window_index(window_id);
  return i ? &windows[*i] : nullptr;
}

// ---- Panel-map primitives and lookups ----

const PanelState* panel_by_id(const PanelMap& panels, uint64_t panel_id) {
  auto it = panels.find(panel_id);
  return it == panels.end() ? nullptr : &it->second;
}

PanelState* panel_by_id(PanelMap& panels, uint64_t panel_id) {
  auto it = panels.find(panel_id);
  return it == panels.end() ? nullptr : &it->second;
}

std::optional<PanelState> panel_map_insert(PanelMap& panels, uint64_t& panel_id_hint, PanelState panel) {
  const uint64_t id = panel.id;
  if (id >= panel_id_hint) panel_id_hint = sat_add<uint64_t>(id, 1);
  std::optional<PanelState> replaced;
  auto it = panels.find(id);
  if (it != panels.end()) {
    replaced = std::move(it->second);
    it->second = std::move(panel);
  } else {
    panels.emplace(id, std::move(panel));
  }
  return replaced;
}

std::optional<PanelState> panel_map_remove(PanelMap& panels, uint64_t panel_id) {
  auto it = panels.find(panel_id);
  if (it == panels.end()) return std::nullopt;
  PanelState out = std::move(it->second);
  panels.erase(it);
  return out;
}

const PanelState* workspace_panel(const Workspace& ws, uint64_t panel_id) {
  for (const WindowState& w : ws.windows) {
    if (const PanelState* p = panel_by_id(w.panels, panel_id)) return p;
  }
  return nullptr;
}

PanelState* workspace_panel(Workspace& ws, uint64_t panel_id) {
  for (WindowState& w : ws.windows) {
    if (PanelState* p = panel_by_id(w.panels, panel_id)) return p;
  }
  return nullptr;
}

std::optional<uint64_t> active_market_panel(const Workspace& ws) {
  if (ws.active >= ws.windows.size()) return std::nullopt;
  const WindowState& w = ws.windows[ws.active];
  auto followable = [](const PanelState* p) {
    return p != nullptr && panel_kind_is_market(p->kind) && !p->symbol.empty();
  };
  if (w.saved_layout) {
    if (auto shown = snapshot_active_panel(*w.saved_layout)) {
      if (followable(panel_by_id(w.panels, *shown))) return *shown;
    }
  }
  // Map order is unspecified; the smallest id keeps the choice stable.
  std::optional<uint64_t> best;
  for (const auto& [id, p] : w.panels) {
    if (followable(&p) && (!best || id < *best)) best = id;
  }
  return best;
}

bool panel_step_tick_group(PanelMap& panels, uint64_t panel_id, int32_t direction) {
  PanelState* p = panel_by_id(panels, panel_id);
  if (p == nullptr) return false;
  if (p->kind != PanelKind::Dom && p->kind != PanelKind::BubbleDom) return false;
  const uint32_t t = p->tick_group == 0 ? 1 : p->tick_group;
  size_t i = tick_group_step_index(t);
  if (direction > 0) {
    i = std::min<size_t>(i, TICK_GROUP_STEPS.size() - 2) + 1;
  } else if (direction < 0) {
    i = i == 0 ? 0 : i - 1;
  }
  const uint32_t v = TICK_GROUP_STEPS[i];
  if (v == t) return false;
  p->tick_group = v;
  return true;
}

// ---- Window routines ----

void window_snapshot_dock(WindowState& w) { w.saved_layout = dock_snapshot_node(w.dock); }

bool window_is_composite(const WindowState& w) {
  if (!w.popped_out) return true;
  for (const auto& [id, p] : w.panels) {
    if (panel_kind_is_dialog(p.kind)) return true;
  }
  const std::vector<uint64_t> ids = dock_node_panel_ids(w.dock);
  return !(ids.size() == 1 && w.panels.contains(ids[0]));
}

bool window_is_empty(const WindowState& w) {
  for (uint64_t id : dock_node_panel_ids(w.dock)) {
    if (w.panels.contains(id)) return false;
  }
  return true;
}

// ---- Helpers shared with the panel kit ----

size_t tick_group_step_index(uint32_t value) {
  auto it = std::lower_bound(TICK_GROUP_STEPS.begin(), TICK_GROUP_STEPS.end(), value);
  if (it == TICK_GROUP_STEPS.end()) return TICK_GROUP_STEPS.size() - 1;
  return static_cast<size_t>(it - TICK_GROUP_STEPS.begin());
}

std::string_view panel_symbol(const PanelState& panel) {
  return panel_kind_is_market(panel.kind) ? std::string_view(panel.symbol) : std::string_view{};
}

std::string panel_title(const PanelState& panel) {
  if (panel_kind_is_market(panel.kind)) {
    std::string t(panel_kind_name(panel.kind));
    if (!panel.symbol.empty()) t += " " + panel.symbol;
    return t;
  }
  switch (panel.kind) {
    case PanelKind::Clock: return "Часы";
    case PanelKind::Timer: return "Таймер";
    case PanelKind::Notes: return "Заметки";
    case PanelKind::Journal: return "Журнал сделок";
    case PanelKind::Screener: return "Скринер";
    case PanelKind::PanelSettings: return "Настройки: " + std::string(panel_kind_name(panel.target_kind));
    case PanelKind::Columns: return "Колонки: " + std::string(panel_kind_name(panel.target_kind));
    case PanelKind::ColorPicker: return "Цвет";
    case PanelKind::GlobalSettings: return "Настройки программы";
    case PanelKind::Connections: return "Подключения";
    case PanelKind::ConnectionSettings: return "Настройки подключения";
    case PanelKind::InstrumentPicker: return "Выбор инструмента";
    case PanelKind::AccountPicker: return "Выбор счёта";
    case PanelKind::OrderConfirm: return "Подтверждение заявки";
    case PanelKind::DrawingProperties: return "Свойства рисунка";
    case PanelKind::FirstRun: return "Первый запуск";
    default: return {};
  }
}

uint64_t max_panel_id_plus_one(const std::vector<WindowState>& windows) {
  uint64_t next = 1;
  for (const WindowState& w : windows) {
    for (const auto& [id, p] : w.panels) next = std::max(next, sat_add<uint64_t>(id, 1));
  }
  return next;
}

size_t remap_window_panel_ids(WindowState& w, const std::unordered_set<uint64_t>& used, uint64_t& next_panel_id) {
  std::vector<uint64_t> colliding;
  for (const auto& [id, p] : w.panels) {
    if (used.contains(id)) colliding.push_back(id);
  }
  if (colliding.empty()) return 0;
  std::sort(colliding.begin(), colliding.end());
  for (uint64_t old_id : colliding) {
    // The counter may have fallen behind ids this window brings along; never hand out one
    // that is taken, or the insert below would drop a panel.
    while (used.contains(next_panel_id) || w.panels.contains(next_panel_id)) ++next_panel_id;
    const uint64_t new_id = next_panel_id++;
    std::optional<PanelState> p = panel_map_remove(w.panels, old_id);
    p->id = new_id;
    (void)panel_map_insert(w.panels, w.panel_id_hint, std::move(*p));
    dock_replace_panel_id(w.dock, old_id, new_id);
  }
  window_snapshot_dock(w);
  return colliding.size();
}

settings::TradingPanelSettings sanitize_trading_panel_settings(const settings::TradingPanelSettings& record) {
  settings::TradingPanelSettings out = record;
  out.protection = settings::protection_config_sanitized(record.protection);
  return out;
}

}  // namespace korvid::ui::model
