/*
 * Draws the waiting order and turns clicks, keys and accessibility actions into a confirm, a
 * cancel or a one-click change. Each draw leaves a record in `t.drawn` of the order's revision,
 * the window, whether everything fitted and the window's presented-frame count. A confirm passes
 * only when that record matches the waiting order and a later frame has been presented, so draw,
 * present and input must happen in that order. Cancel and the one-click box skip this check.
 */
#include "korvid/ui/dialogs/order_confirm/form.h"

#include "korvid/ui/dock/hit.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/dialogs/order_confirm/draw.h"
#include "korvid/ui/trade_entry/common.h"
#include "korvid/ui/trade_entry/entry.h"

namespace korvid::ui::dialogs::order_confirm {

using namespace trade_entry;

namespace {

// The event's own window wins over the registry, which may not hold it just then. The result can
// be null.
const render::OsWindow* os_window(const UiContext& ui, uint64_t os_id, const render::OsWindow* event_os) {
  if (event_os) return event_os;
  return ui.window_lookup().os_window(os_id);
}

// The content rect of a panel in an OS window, where the window's dock shows it.
std::optional<render::Rect> panel_rect_in_window(UiContext& ui, uint64_t os_id, const render::OsWindow& os,
                                                 uint64_t panel_id) {
  auto hit = panel_leaf_find(ui, os, os_id, [&](const model::DockLeafRect& l) { return l.panel_id == panel_id; });
  if (!hit) return std::nullopt;
  const render::Rect& r = hit->rect;
  return dock::to_rect(dock::panel_content_rect(hit->panel, {r.x, r.y, r.w, r.h}));
}

}  // namespace

// ---- drawing ----

void trade_confirm_body(const PanelBody& b, const TradingUi& t) {
  const render::UiMetrics& m = *b.frame.ui_metrics;
  // An order must be waiting here: it is dereferenced without a test.
  const PendingOrder& p = *t.pending_order;
  ConfirmContent c{p.title, trade_confirm_shown_lines(p.venue_line, p.action, p.protection_text, p.stale_text, p.price_decimals),
                   p.real_account_notice, p.one_click, p.stale_text.has_value()};
  const bool whole = trade_confirm_render(c, b.content, m, b.frame.settings->theme.font_size_large,
                                              b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
  // The first drawing of this order in this window, as it was drawn, is what a confirm checks.
  const uint64_t os = t.frame_os;
  // Read while drawing, so the count excludes the frame being built. Drawn at 41, the form counts
  // as shown once the window reaches 42.
  const render::OsWindow* w = b.frame.ui ? b.frame.ui->window_lookup().os_window(os) : nullptr;
  const uint64_t presented = w ? w->frames_presented : UINT64_MAX;
  // A drawing whose window was out of the registry (drawn within its own event) has no count
  // to check against: the next drawing replaces it rather than leaving the form never
  // confirmable.
  if (!t.drawn || t.drawn->revision != p.revision || t.drawn->os_id != os || t.drawn->whole != whole ||
      t.drawn->presented_before == UINT64_MAX)
    t.drawn = DrawnForm{p.revision, os, presented, whole};
}

// ---- the form's input ----

bool trade_form_shown(const UiContext& ui, const TradingUi& t, uint64_t os_id, const render::OsWindow* os) {
  // A changed revision means the user has seen older text, so the order must be drawn again before
  // it can be confirmed.
  if (!t.pending_order || !t.drawn || !t.drawn->whole || t.drawn->revision != t.pending_order->revision) return false;
  // `os` describes the event's window only; a form drawn in another window is looked up by its own
  // id.
  const render::OsWindow* w = os_window(ui, t.drawn->os_id, t.drawn->os_id == os_id ? os : nullptr);
  return w && t.drawn->presented_before != UINT64_MAX && w->frames_presented > t.drawn->presented_before;
}

std::optional<render::Rect> trade_form_rect(UiContext& ui, const TradingUi& t, uint64_t os_id,
                                            const render::OsWindow& os) {
  if (!t.pending_order) return std::nullopt;
  return panel_rect_in_window(ui, os_id, os, t.confirm_panel);
}

namespace {

// Does nothing when the check fails, yet callers still report the input as handled.
void confirm_if_shown(UiContext& ui, TradingUi& t, uint64_t os_id, const render::OsWindow* os) {
  if (trade_form_shown(ui, t, os_id, os)) trade_form_confirm(ui, t);
}

// The order's copy is read back from the settings after the save, so the two agree.
void flip_one_click(UiContext& ui, TradingUi& t) {
  trading_settings_save(ui);
  const bool one_click = trading_one_click(ui);
  if (t.pending_order) t.pending_order->one_click = one_click;
  ui.redraw_all();
}

// All four edges count as inside: with x 10 and width 20, both 10 and 30 hit.
bool inside(const render::Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

}  // namespace

bool trade_form_handle_click(UiContext& ui, TradingUi& t, const render::Rect& form, float px, float py, uint64_t os_id,
                             const render::OsWindow* os) {
  // The same minimum as the geometry's `room`; below it the press is left to other handlers.
  if (!t.pending_order || form.w < 380 || form.h < 240) return false;
  const ConfirmGeometry g = trade_confirm_geometry(form);
  if (inside(g.confirm_button, px, py)) {
    confirm_if_shown(ui, t, os_id, os);
    return true;
  }
  if (inside(g.cancel_button, px, py)) {
    trade_form_cancel(ui, t);
    return true;
  }
  if (inside(g.check_box, px, py)) {
    flip_one_click(ui, t);
    return true;
  }
  return false;
}

bool trade_form_key(UiContext& ui, TradingUi& t, const KeyEvent& e, uint64_t os_id, const render::OsWindow* os) {
  if (!t.pending_order) return false;
  // Stands before the window test, so while an order waits key releases are consumed in every
  // window.
  if (!e.pressed) return true;
  auto form = trade_confirm_panel_find(ui);
  if (!form || form->first != os_id) return false;
  // A held key's repeats neither confirm nor cancel.
  if (e.repeat) return true;
  if (e.named == kit::NamedKey::Enter) confirm_if_shown(ui, t, os_id, os);
  else if (e.named == kit::NamedKey::Escape) trade_form_cancel(ui, t);
  // Other keys pressed in the form's window are swallowed too, so they go no further while the
  // order waits.
  return true;
}

// There is no window test as for keys: a confirm checks the window recorded at drawing.
bool trade_form_a11y_action(UiContext& ui, TradingUi& t, uint32_t code, uint64_t os_id, const render::OsWindow* os) {
  if (!t.pending_order) return false;
  switch (code) {
    case 0: confirm_if_shown(ui, t, os_id, os); return true;
    case 1: trade_form_cancel(ui, t); return true;
    case 2: flip_one_click(ui, t); return true;
    default: return false;
  }
}

// ---- links ----

bool trade_form_key_link(UiContext& ui, TradingUi& t, const KeyContext& k) {
  if (!k.event) return false;
  // Set before the order test, so it follows each key event even when no order waits; a press
  // clears it.
  t.key_repeat = k.event->repeat;
  return trade_form_key(ui, t, *k.event, k.window, k.os);
}

bool trade_form_press_link(UiContext& ui, TradingUi& t, const PressContext& p) {
  t.key_repeat = false;
  if (!p.os) return false;
  auto form = trade_form_rect(ui, t, p.window, *p.os);
  return form && trade_form_handle_click(ui, t, *form, p.x, p.y, p.window, p.os);
}

}  // namespace korvid::ui::dialogs::order_confirm
