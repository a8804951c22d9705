/*
 * Draws the trading panel and the order confirmation form, and turns keys, clicks and pasted text
 * into field edits or into a confirm, a cancel or a one-click change. Before the bodies are drawn,
 * the prepare step stores the panel views and the window id they read from the shared trading UI
 * state. Drawing the form records which revision appeared in which window, and every confirm here
 * is checked against that record. Field keys go to the active trading panel, where focus 0 is the
 * volume, 1 the price and 2 neither. The links at the end adapt the handlers to the key and press
 * chains.
 */
#include "korvid/ui/app/trade_form.h"

#include <algorithm>
#include <array>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/trade_entry_common.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/app/routing.h"
#include "korvid/ui/app/trading_app.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/panels/trading/draw.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace tr = core::trading;
namespace kt = ui::trading;
namespace tl = ui::panels::trading;
using model::PanelKind;

namespace {

kt::TradingPanelRef ref_of(const model::PanelState& p) {
  return kt::TradingPanelRef{p.id, static_cast<uint8_t>(p.kind), p.account, p.symbol, p.trading_settings};
}

const render::OsWindow* os_window(const App& app, uint64_t os_id, const render::OsWindow* event_os) {
  // The event's own window takes precedence, since a registry lookup would miss it while its event
  // runs.
  if (event_os) return event_os;
  auto it = app.windows.os_windows.find(os_id);
  return it == app.windows.os_windows.end() ? nullptr : &it->second;
}

// The content rect of a panel in an OS window, where the window's dock shows it.
std::optional<render::Rect> panel_rect_in_window(App& app, uint64_t os_id, const render::OsWindow& os,
                                                 uint64_t panel_id) {
  auto hit = panel_leaf_find(app, os, os_id, [&](const model::DockLeafRect& l) { return l.panel_id == panel_id; });
  if (!hit) return std::nullopt;
  return panel_content_rect(hit->panel, hit->rect);
}

// Stands in for a panel that has no prepared view yet. The object is static, so the returned
// reference stays valid.
const kt::PanelTradingView& empty_view() {
  static const kt::PanelTradingView v = [] {
    kt::PanelTradingView e;
    e.price_decimals = 2;
    return e;
  }();
  return v;
}

}  // namespace

// ---- drawing ----

void trading_frame_prepare(App& app, uint64_t os_window_id, const model::WindowState& w,
                           const settings::Settings& snapshot) {
  // Set before the state check, because the form's drawing reads it to record its window even when
  // there is no trading state.
  app.trading_ui.frame_os = os_window_id;
  if (!app.trading_ui.state) return;
  for (const auto& [id, p] : w.panels) {
    if (p.kind != PanelKind::Trading) continue;
    kt::PanelTradingSnapshot view = kt::panel_trading_snapshot(*app.trading_ui.state, ref_of(p), p.symbol);
    TradingPanelInput& in = trading_panel_input(app, id);
    // Typed volume survives from frame to frame while the symbol stays the same. A new symbol
    // replaces it with that symbol's default volume and leaves the price text alone.
    if (in.symbol_seen != p.symbol) {
      in.volume_text = tr::format_number_fixed(trading_default_volume(snapshot.trading, p.symbol), view.qty_decimals);
      in.symbol_seen = p.symbol;
    }
    // Moved last, since the volume text above still needs the view's quantity decimals.
    app.trading_ui.views[id] = std::move(view);
  }
}

void trading_panel_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  const render::UiMetrics& m = *b.frame.ui_metrics;
  panel_body_fill(b.content, m, b.main);
  const TradingUi& t = app->trading_ui;
  const uint64_t id = b.panel.id;
  const auto v = t.views.find(id);
  const auto in = t.panels.find(id);
  tl::TradingPanelFields fields;
  if (in != t.panels.end()) {
    fields.volume_text = in->second.volume_text;
    fields.price_text = in->second.price_text;
    fields.locked = in->second.locked;
    if (!in->second.status.empty()) fields.notice = in->second.status;
    fields.notice_ok = in->second.status_ok;
  }
  // Panels other than the active one are drawn with focus 2, so a single panel at most shows a
  // focused field.
  fields.focus = t.active_trading_panel == id ? t.input_focus : 2;
  const settings::TradingPanelSettings eff = model::effective_trading_settings(b.panel, *b.frame.settings);
  std::optional<uint32_t> selected;
  if (t.state) selected = t.state->pending_modify;
  // The one-click flag comes from the application's settings, whereas `eff` is worked out for this
  // panel.
  const tl::TradingPanelFrame f{fields,
                                v == t.views.end() ? empty_view() : v->second,
                                eff,
                                b.frame.settings->trading.confirm == settings::ConfirmMode::OneClick,
                                selected,
                                b.frame.pointer[0],
                                b.frame.pointer[1],
                                static_cast<int64_t>(b.frame.now_unix_ms)};
  tl::trading_panel_render(f, b.content, m, b.main, b.text);
}

void trade_confirm_body(const PanelBody& b) {
  const App* app = app_of(b.frame);
  if (!app || !b.frame.ui_metrics || !b.frame.settings) return panel_placeholder_body(b);
  const render::UiMetrics& m = *b.frame.ui_metrics;
  const TradingUi& t = app->trading_ui;
  // With no order waiting, or with the form belonging to another panel, just the background is
  // drawn.
  if (!t.pending_order || t.confirm_panel != b.panel.id) return panel_body_fill(b.content, m, b.main);
  const PendingOrder& p = *t.pending_order;
  tl::ConfirmContent c{p.title, tl::trade_confirm_lines(p.action, p.protection_text), p.real_account_notice,
                       p.one_click};
  const bool whole = tl::trade_confirm_render(c, b.content, m, b.frame.settings->theme.font_size_large,
                                              b.frame.pointer[0], b.frame.pointer[1], b.main, b.text);
  // The first drawing of this order in this window, as it was drawn, is what a confirm checks.
  const uint64_t os = t.frame_os;
  auto w = app->windows.os_windows.find(os);
  // The count is read while drawing, so the current frame is not in it yet. UINT64_MAX marks an
  // unknown count. Later drawings that match the record keep the first count; replacing it each
  // time would move the confirm threshold on with every redraw.
  const uint64_t presented = w == app->windows.os_windows.end() ? UINT64_MAX : w->second.frames_presented;
  // A drawing whose window was out of the registry (drawn within its own event) has no count
  // to check against: the next drawing replaces it rather than leaving the form never
  // confirmable.
  if (!t.drawn || t.drawn->revision != p.revision || t.drawn->os_id != os || t.drawn->whole != whole ||
      t.drawn->presented_before == UINT64_MAX)
    t.drawn = DrawnForm{p.revision, os, presented, whole};
}

// ---- the form's input ----

bool trade_form_shown(const App& app, uint64_t os_id, const render::OsWindow* os) {
  const TradingUi& t = app.trading_ui;
  // A waiting order whose revision differs from the drawn one cannot be confirmed until the form
  // is drawn again.
  if (!t.pending_order || !t.drawn || !t.drawn->whole || t.drawn->revision != t.pending_order->revision) return false;
  // The window checked is the one the form was drawn in. The event's window is passed on just when
  // it is that same one.
  const render::OsWindow* w = os_window(app, t.drawn->os_id, t.drawn->os_id == os_id ? os : nullptr);
  // If 41 frames had been presented at drawing time, the confirm is accepted from 42 on, when a
  // frame has been presented since.
  return w && t.drawn->presented_before != UINT64_MAX && w->frames_presented > t.drawn->presented_before;
}

std::optional<render::Rect> trade_form_rect(App& app, uint64_t os_id, const render::OsWindow& os) {
  if (!app.trading_ui.pending_order) return std::nullopt;
  return panel_rect_in_window(app, os_id, os, app.trading_ui.confirm_panel);
}

namespace {

// The shared gate for the button, Enter and the accessibility action. A confirm that comes too
// early is dropped, though the callers still report the event as taken.
void confirm_if_shown(App& app, uint64_t os_id, const render::OsWindow* os) {
  if (trade_form_shown(app, os_id, os)) trade_form_confirm(app);
}

void flip_one_click(App& app) {
  trading_settings_save(app);
  bool one_click = false;
  {
    // The mode is read back after the save, so the check box shows what the settings hold. A
    // poisoned lock shows as off.
    auto s = app.handles.settings->read();
    one_click = !s.poisoned() && s->trading.confirm == settings::ConfirmMode::OneClick;
  }
  if (app.trading_ui.pending_order) app.trading_ui.pending_order->one_click = one_click;
  request_redraw_all_windows(app);
}

bool inside(const render::Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

}  // namespace

bool trade_form_handle_click(App& app, const render::Rect& form, float px, float py, uint64_t os_id,
                             const render::OsWindow* os) {
  // A form narrower than 380 or lower than 240 takes no clicks, so none of its buttons react at
  // that size.
  if (!app.trading_ui.pending_order || form.w < 380 || form.h < 240) return false;
  const tl::ConfirmGeometry g = tl::trade_confirm_geometry(form);
  if (inside(g.confirm_button, px, py)) {
    confirm_if_shown(app, os_id, os);
    return true;
  }
  if (inside(g.cancel_button, px, py)) {
    trade_form_cancel(app);
    return true;
  }
  if (inside(g.check_box, px, py)) {
    flip_one_click(app);
    return true;
  }
  return false;
}

bool trade_form_key(App& app, const KeyEvent& e, uint64_t os_id, const render::OsWindow* os) {
  if (!app.trading_ui.pending_order) return false;
  // While an order waits, releases are taken in any window, before the form is even looked for.
  // Presses are taken just in the window that holds the form.
  if (!e.pressed) return true;
  auto form = trade_confirm_panel_find(app);
  if (!form || form->first != os_id) return false;
  // A held key's repeats neither confirm nor cancel.
  if (e.repeat) return true;
  if (e.named == NamedKey::Enter) confirm_if_shown(app, os_id, os);
  else if (e.named == NamedKey::Escape) trade_form_cancel(app);
  // Other keys are taken too, so typing over the form does not fall through to whatever handles
  // keys next.
  return true;
}

bool trade_form_a11y_action(App& app, uint32_t code, uint64_t os_id, const render::OsWindow* os) {
  if (!app.trading_ui.pending_order) return false;
  switch (code) {
    case 0: confirm_if_shown(app, os_id, os); return true;
    case 1: trade_form_cancel(app); return true;
    case 2: flip_one_click(app); return true;
    default: return false;
  }
}

// ---- the trading panel's fields ----

namespace {

constexpr size_t kFieldChars = 16;
// Physical key codes, which let the separator keys work under any keyboard layout.
constexpr std::array<std::string_view, 4> kSeparatorCodes = {"Comma", "Period", "NumpadComma", "NumpadDecimal"};
// The Cyrillic letters are what the comma and period keys type on a Russian layout. A paste
// carries no key codes, so this list alone decides there.
constexpr std::array<std::string_view, 6> kSeparatorChars = {",", ".", "Б", "б", "Ю", "ю"};

// Counts characters, not bytes, by skipping UTF-8 continuation bytes: "б" is two bytes but counts
// as one.
size_t chars(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xc0) != 0x80; }));
}

// The point counts towards the 16 characters. A second point is refused, so "12.5" takes no other,
// while an empty text may start with one. Whether the result is a usable number is left to the
// parsing.
std::optional<std::string> push_char(const std::string& text, char c) {
  if (chars(text) >= kFieldChars) return std::nullopt;
  if (c == '.' && text.find('.') != std::string::npos) return std::nullopt;
  return text + c;
}

// The key's one character: what it typed, else its logical text.
std::string_view key_text(const KeyEvent& e) { return !e.typed.empty() ? std::string_view(e.typed) : e.logical; }

}  // namespace

std::optional<std::string> trade_field_append(const std::string& text, const KeyEvent& e, uint32_t mods) {
  // Shift is not in the mask, so shifted keys are still judged by their code or character.
  if (e.named != NamedKey::None || (mods & (kModControl | kModAlt | kModSuper)) != 0) return std::nullopt;
  const std::string_view k = key_text(e);
  if (std::find(kSeparatorCodes.begin(), kSeparatorCodes.end(), e.code) != kSeparatorCodes.end() ||
      std::find(kSeparatorChars.begin(), kSeparatorChars.end(), k) != kSeparatorChars.end())
    return push_char(text, '.');
  if (k.size() == 1 && k[0] >= '0' && k[0] <= '9') return push_char(text, k[0]);
  return std::nullopt;
}

// All or nothing, built on a copy. Appending "1 000,50" to an empty text gives "1000.50", but
// "1,000.5" is refused: its comma already became the point, so the period would be a second one.
std::optional<std::string> trade_field_paste(const std::string& text, std::string_view pasted) {
  std::string out = text;
  size_t pos = 0;
  while (pos < pasted.size()) {
    const size_t start = pos;
    // Decoding moves `pos` past the character, so `start` is needed to cut out its bytes.
    // Malformed UTF-8 refuses the whole paste.
    auto c = utf8::decode(pasted, pos);
    if (!c) return std::nullopt;
    if (utf8::is_space(*c)) continue;
    const std::string_view ch = pasted.substr(start, pos - start);
    std::optional<std::string> next;
    if (std::find(kSeparatorChars.begin(), kSeparatorChars.end(), ch) != kSeparatorChars.end()) next = push_char(out, '.');
    else if (ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9') next = push_char(out, ch[0]);
    if (!next) return std::nullopt;
    out = std::move(*next);
  }
  // A paste that is empty or all white space returns the text unchanged, not none.
  return out;
}

std::optional<uint64_t> window_trading_panel(App& app, uint64_t os_id) {
  auto wid = window_registry_workspace_id(app.windows, os_id);
  if (!wid) return std::nullopt;
  auto ws = app.handles.workspace->read();
  if (ws.poisoned()) return std::nullopt;
  const model::WindowState* w = ws->window_by_id(*wid);
  if (!w) return std::nullopt;
  // The active panel may sit in another window or be gone, so it counts just when this window has
  // it as a trading panel.
  if (auto a = app.trading_ui.active_trading_panel) {
    const model::PanelState* p = model::panel_by_id(w->panels, *a);
    if (p && p->kind == PanelKind::Trading) return *a;
  }
  std::optional<uint64_t> only;
  for (const auto& [id, p] : w->panels) {
    if (p.kind != PanelKind::Trading) continue;
    // A second trading panel makes the choice ambiguous, and none is returned rather than an
    // arbitrary one.
    if (only) return std::nullopt;
    only = id;
  }
  return only;
}

bool trading_field_key(App& app, const KeyEvent& e, uint64_t os_id, uint32_t mods) {
  TradingUi& t = app.trading_ui;
  if (t.input_focus > 1) return false;
  auto panel = window_trading_panel(app, os_id);
  // Being the window's only trading panel is not enough; it must also be the active one, because
  // the focus belongs to that panel.
  if (!panel || t.active_trading_panel != panel) return false;
  if (!e.pressed) return true;
  TradingPanelInput& in = trading_panel_input(app, *panel);
  // A reference into the panel's input, so the edits below take effect directly.
  std::string& text = t.input_focus == 0 ? in.volume_text : in.price_text;
  switch (e.named) {
    case NamedKey::Enter:
      // Enter in the volume field also stores the volume as a setting for the panel's symbol. Text
      // that does not parse or is not positive is not stored, yet the focus leaves all the same.
      // Enter in the price field just drops the focus.
      if (t.input_focus == 0) {
        auto v = tr::parse_decimal_text(in.volume_text);
        if (v && *v > 0) {
          std::string symbol;
          if (auto ref = trading_panel_ref(app, *panel)) symbol = ref->symbol;
          trading_settings_set_field(app, symbol, *v);
        }
      }
      t.input_focus = 2;
      return true;
    // Escape keeps the text typed so far.
    case NamedKey::Escape: t.input_focus = 2; return true;
    case NamedKey::Backspace: utf8::pop_back(text); return true;
    default: break;
  }
  // Has to come before the append, which refuses keys held with Control. The physical key is
  // tested, so pasting works under any layout. A refused paste leaves the text as it was but still
  // takes the key.
  if (e.physical_v && (mods & kModControl) != 0) {
    if (app.clipboard)
      if (auto pasted = app.clipboard->read_text())
        if (auto next = trade_field_paste(text, *pasted)) text = std::move(*next);
    return true;
  }
  if (auto next = trade_field_append(text, e, mods)) text = std::move(*next);
  // Keys that add nothing are taken as well, so a letter typed in a focused field goes no further.
  return true;
}

// ---- links ----

bool trade_form_key_link(App& app, const KeyContext& k) {
  if (!k.event) return false;
  // Recorded before the form looks at the key, so the flag is current even when no order is
  // waiting.
  app.trading_ui.key_repeat = k.event->repeat;
  return trade_form_key(app, *k.event, k.window, k.os);
}

bool trading_field_key_link(App& app, const KeyContext& k) {
  return k.event && trading_field_key(app, *k.event, k.window, app.modifiers);
}

bool trade_form_press_link(App& app, const PressContext& p) {
  // A press is no key repeat. Without this reset the flag of an earlier held key would still stand
  // during the click.
  app.trading_ui.key_repeat = false;
  if (!p.os) return false;
  auto form = trade_form_rect(app, p.window, *p.os);
  return form && trade_form_handle_click(app, *form, p.x, p.y, p.window, p.os);
}

bool trading_panel_press_link(App& app, const PressContext& p) {
  if (!p.os) return false;
  return trading_panel_click(app, p.window, *p.os, p.x, p.y);
}

}  // namespace korvid::ui::app
