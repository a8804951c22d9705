/*
 * Gives the trade-entry code what it needs from shared state and from typed text. Settings and
 * panels are copied out under a read lock, so callers work on their own values with no lock held.
 * The leaf search turns an OS window into its workspace window, lays out the dock and offers the
 * visible leaves one by one. The field functions keep a field's text and its refused flag in step,
 * and the last function picks the order volume.
 */
#include "korvid/ui/trade_entry/common.h"

#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/trading/trading_state.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/ui/trade_entry/entry.h"
#include "korvid/ui/trade_entry/work_volume.h"

namespace korvid::ui::trade_entry {

std::optional<settings::Settings> settings_copy(UiContext& ui) {
  // The guard lives until the copy is made and is released on return, so the caller may take the
  // write lock afterwards.
  auto s = ui.shared_handles().settings->read();
  if (s.poisoned()) return std::nullopt;
  return *s;
}

std::optional<model::PanelState> panel_copy(UiContext& ui, uint64_t panel_id) {
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::PanelState* p = model::workspace_panel(*ws, panel_id);
  if (!p) return std::nullopt;
  return *p;
}

std::optional<uint32_t> picked_order(const TradingUi* t) {
  if (!t || !t->state) return std::nullopt;
  return t->state->pending_modify;
}

namespace {

// Hands `take` each visible leaf of the OS window's dock with its panel and workspace window,
// under the workspace's read lock, until it returns true.
template <class F>
void visible_leaves(UiContext& ui, const render::OsWindow& os, uint64_t os_id, F&& take) {
  // The callback below runs while the workspace read lock is held, so it must not ask for the
  // write lock.
  auto wid = ui.window_lookup().workspace_window_of(os_id);
  if (!wid) return;
  auto [lw, lh] = render::window_inner_size_logical(os);
  const render::Rect area = render::dock_area_rect(lw, lh, os.is_main, os.has_title_bar);
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return;
  std::vector<model::DockLeafRect> leaves;
  model::dock_leaf_walk(w->dock, {area.x, area.y, area.w, area.h}, leaves);
  for (const auto& l : leaves) {
    if (!l.visible) continue;
    // Null when the dock names a panel that the window's map does not hold; the callback has to
    // check.
    const model::PanelState* p = model::panel_by_id(w->panels, l.panel_id);
    if (take(l, p, *wid)) return;
  }
}

}  // namespace

std::optional<PanelLeafHit> panel_leaf_find(UiContext& ui, const render::OsWindow& os, uint64_t os_id,
                                            const std::function<bool(const model::DockLeafRect&)>& pick) {
  std::optional<PanelLeafHit> out;
  visible_leaves(ui, os, os_id, [&](const model::DockLeafRect& l, const model::PanelState* p, uint64_t wid) {
    if (!pick(l)) return false;
    const auto& r = l.rect;
    // A picked leaf without a panel still ends the walk, so the result is none and no later leaf
    // is tried.
    if (p) out = PanelLeafHit{*p, render::Rect{r.x, r.y, r.width, r.height}, wid};
    return true;
  });
  return out;
}

std::optional<double> typed_volume(std::string_view text) {
  auto v = core::trading::parse_decimal_text(text);
  // Zero, negative, infinite and unreadable entries all give none.
  if (v && std::isfinite(*v) && *v > 0) return v;
  return std::nullopt;
}

std::string_view trading_field_label(uint8_t field) { return field == 0 ? "Объём" : "Цена"; }

std::string& field_text(TradingPanelInput& in, uint8_t field) { return field == 0 ? in.volume_text : in.price_text; }

void set_field_text(TradingPanelInput& in, uint8_t field, std::string text) {
  field_text(in, field) = std::move(text);
  // The flags are indexed by the field, so it must be 0 or 1 here, although field_text takes any
  // nonzero value as the price.
  in.selected[field] = false;
  in.refused[field] = false;
}

std::optional<double> panel_field_number(const TradingPanelInput& in, uint8_t field) {
  // A refused entry blocks the number even when the text left in the field would parse.
  if (in.refused[field]) return std::nullopt;
  return typed_volume(field == 0 ? in.volume_text : in.price_text);
}

std::string field_missing_text(const TradingPanelInput& in, uint8_t field) {
  // Tested in the same order as panel_field_number, so the message names the reason that function
  // gave none.
  if (in.refused[field]) return fmt::format("{}: введено с ошибкой, наберите заново", trading_field_label(field));
  return field == 0 ? "Укажите объём" : "Укажите цену";
}

std::pair<bool, double> settings_map_get_by_name(const settings::Settings& s, const model::PanelState& panel,
                                                 const std::string& symbol, bool price_known, double price,
                                                 uint8_t decimals) {
  // Serves twice: as an input to the bubble DOM's rule and as the result when that rule gives
  // none. With a trading volume of 5 and no working volume the answer is {true, 5}.
  const double fallback = trading_default_volume(s.trading, symbol);
  // Settings held by the panel itself win over the shared ones.
  const settings::BubbleDomSettings& b =
      panel.bubble_dom_settings ? panel.bubble_dom_settings->bubble_dom : s.bubble_dom;
  // The bubble DOM's own rule: its unit comes from `volume_display` when the symbol has no choice.
  return {true, bubble_work_volume(b, symbol, price_known, price, decimals, fallback).value_or(fallback)};
}

}  // namespace korvid::ui::trade_entry
