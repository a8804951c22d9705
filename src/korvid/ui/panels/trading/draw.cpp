/*
 * Draws the whole trading panel for one frame from a prepared view, the panel's field state and
 * its effective settings. The layout comes first, because a long notice is wrapped to the status
 * line's width and its line count then changes the geometry. Every part is then painted into the
 * rectangles of that one layout, background before content. Press handling calls the same layout
 * function, so a change to its inputs here has to be matched there. The text builders for the
 * protection and position lines are shared with the accessibility labels, which keeps the spoken
 * and drawn words alike.
 */
#include "korvid/ui/panels/trading/draw.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/panels/trading/trace.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::trading {

namespace tr = core::trading;
using kit::draw_checkbox;
using kit::draw_list_push_rect;
using kit::draw_text_fit;
using kit::with_alpha;
using render::PackedRgba;
using render::UiMetrics;

namespace {

// The four one-unit strips lie inside the rectangle, so the outline adds nothing to its size and
// cannot spill onto a neighbour.
void outline(const Rect& r, PackedRgba c, render::DrawList& list) {
  draw_list_push_rect(list, {r.x, r.y, r.w, 1}, c);
  draw_list_push_rect(list, {r.x, r.y + r.h - 1, r.w, 1}, c);
  draw_list_push_rect(list, {r.x, r.y, 1, r.h}, c);
  draw_list_push_rect(list, {r.x + r.w - 1, r.y, 1, r.h}, c);
}

using Chips = kit::HoverChips;

// As the ladder writes the instrument's prices.
std::string price_text(std::optional<double> p, uint8_t decimals) {
  return p ? texts::format_price(*p, decimals) : std::string("—");
}

// The finite test comes with the sign test because infinity would pass `v > 0` alone; NaN fails
// both.
bool positive(double v) { return std::isfinite(v) && v > 0; }

// A stored distance with the digits it has, as the settings window shows it.
std::string distance_text(double v) { return texts::kept_digits_text(v, settings::kProtectionDecimals) + "%"; }

}  // namespace

// Builds the line by precedence. Live leg prices come first, unmanaged legs are appended to them
// or stand alone, and the template is described when neither gave any text. The tone follows the
// strongest part, so a pair with unmanaged legs is inked as a warning.
std::string protection_line(const kt::PanelTradingView& v, const settings::ProtectionConfig& p, ProtectionLineTone* tone) {
  ProtectionLineTone t = ProtectionLineTone::Muted;
  std::string line;
  // One leg is enough: with a stop and no take the line still shows, with a dash in place of the
  // take.
  if (v.stop_price || v.take_price) {
    t = ProtectionLineTone::Text;
    line = "Пара: стоп " + price_text(v.stop_price, v.price_decimals) + " · тейк " +
           price_text(v.take_price, v.price_decimals);
  }
  // Legs nothing manages outweigh the template: they may still close the position.
  if (auto unmanaged = kt::unmanaged_legs_line(v)) {
    t = ProtectionLineTone::Warning;
    line = line.empty() ? *unmanaged : line + " · " + *unmanaged;
  }
  // The active index is clamped to the last template, so with 3 templates an index of 5 reads
  // number 2. The emptiness test must come before the subtraction, as `size() - 1` would wrap
  // around at zero.
  if (line.empty() && p.enabled && !p.templates.empty()) {
    const auto& s = p.templates[std::min<uint64_t>(p.active, p.templates.size() - 1)].spec;
    // At least one of stop, take and trailing must be a positive finite distance. A breakeven
    // distance by itself does not bring up the template line.
    if (positive(s.sl_pct) || positive(s.tp_pct) || positive(s.trailing_pct)) {
      const std::string trail = s.trailing_pct > 0 ? distance_text(s.trailing_pct) : std::string("—");
      line = fmt::format("SL {} · TP {} · БУ {} · трейл {}", distance_text(s.sl_pct), distance_text(s.tp_pct),
                         distance_text(s.breakeven_pct), trail);
    }
  }
  // Reached with no legs and either protection off, no templates, or a template without a usable
  // distance. The tone is still muted here.
  if (line.empty()) line = "Защита выключена";
  if (tone) *tone = t;
  return line;
}

namespace {


}  // namespace

// The quantity keeps its fixed number of decimals, while the average price loses its trailing
// zeros.
std::string position_box_line(const kt::PanelTradingView& v) {
  const double q = v.position.quantity;
  return q == 0 ? std::string("Позиция 0")
                : "Позиция " + tr::format_number_fixed(q, v.qty_decimals) + " · средняя " +
                      tr::format_decimal_trimmed(v.position.avg_price, v.price_decimals);
}

namespace {

// The position box: the position, its result, the money limit and the margin.
void draw_position_box(const TradingPanelFrame& f, const TradingPanelLayout& l, const UiMetrics& m, render::DrawList& list,
                       render::TextContext& text, float F, float S, PackedRgba ink) {
  const kt::PanelTradingView& v = f.view;
  draw_list_push_rect(list, l.info_box, with_alpha(m.accent, 60));
  outline(l.info_box, m.border, list);
  // Each row moves `y` down by 1.3 times its font size. With S 10 and F 14 the rows start 4, 17,
  // 35.2 and 48.2 below the box's top.
  const float x = l.info_box.x + 5, w = l.info_box.w - 10, step = 1.3f * S;
  float y = l.info_box.y + 4;
  kit::push_text_ellipsized(text, position_box_line(v), x, y, w, S, ink);
  y += step;
  // The sign of the total picks the colour of the result line: buy colour for a gain, sell colour
  // for a loss, and plain ink at exactly zero.
  const double total = kt::view_total_pnl(v);
  kit::push_text_ellipsized(text, kt::position_pnl_line(v), x, y, w, F,
                            total > 0 ? m.trade_buy : total < 0 ? m.trade_sell : ink);
  // The result line uses the larger font F, so its step follows F; the maximum keeps the rows from
  // closing up if F is the smaller one.
  y += std::max(step, 1.3f * F);
  kit::push_text_ellipsized(text, kt::money_limit_line(v), x, y, w, S, ink);
  y += step;
  // A failed read outweighs the margin: what the box shows may be stale.
  if (auto stale = kt::stale_line(v))
    kit::push_text_ellipsized(text, *stale, x, y, w, S, m.warning);
  else if (auto margin = kt::margin_line(v))
    kit::push_text_ellipsized(text, *margin, x, y, w, S, ink);
}

// The working orders: the title with the count not shown, then a row each.
void draw_working_orders(const TradingPanelFrame& f, const TradingPanelLayout& l, const UiMetrics& m,
                         render::DrawList& list, render::TextContext& text, float S) {
  const kt::PanelTradingView& v = f.view;
  const size_t shown = l.order_rows.size();
  std::string title = fmt::format("Открытые заявки ({})", v.order_count);
  // With 12 orders and 5 rows the title reads "Открытые заявки (12) +7". The comparison also keeps
  // the unsigned subtraction from wrapping when there are more rows than orders.
  if (shown < v.order_count) title += fmt::format(" +{}", v.order_count - shown);
  draw_text_fit(text, title, l.orders_title.x, l.orders_title.y, l.orders_title.h, l.orders_title.w, S, m.text_muted);
  // Bounded by both lists: the layout decides how many rows exist, and the view may carry fewer
  // orders than that.
  for (size_t i = 0; i < shown && i < v.orders.size(); ++i) {
    const Rect& r = l.order_rows[i];
    const kt::SnapshotOrderRow& o = v.orders[i];
    // The highlight goes in before the text so that the row is written over it. Orders are matched
    // by local id, not by row, so the mark follows an order that moves in the list.
    if (f.selected && *f.selected == o.local_id) draw_list_push_rect(list, r, m.border);
    const std::string row = kt::open_order_row_text(o, v.qty_decimals, v.price_decimals);
    const PackedRgba colour = o.side == tr::OrderSide::Buy ? m.trade_buy : m.trade_sell;
    draw_text_fit(text, row, r.x + 4, r.y, r.h, r.w - 8, S, colour);
    const std::string_view status = tr::order_status_text(o.status);
    const float rw = render::text_width_cached(text, row, S), sw = render::text_width_cached(text, status, S);
    // The status is right-aligned and dropped when it would run into the row text. The 16 covers 4
    // at each edge and a gap of 8: a text of 120 and a status of 40 need a row wider than 176.
    if (r.w > rw + sw + 16) draw_text_fit(text, status, r.x + r.w - 4 - sw, r.y, r.h, sw + 1, S, m.text_muted);
  }
}

}  // namespace


// Lays the panel out once for a one-line status, wraps the notice at that width, and lays it out
// again if more lines are needed. Drawing and press handling must pass the same notice and row
// count, or buttons would be hit where they are not drawn.
std::optional<TradingPanelLayout> trading_panel_layout_with_notice(const Rect& content, const TradingPanelMetrics& metrics,
                                                                   size_t rows_wanted, std::string_view notice,
                                                                   render::TextContext* text,
                                                                   std::vector<std::string>* lines) {
  auto one = trading_panel_layout(content, metrics, rows_wanted);
  // Declared outside the branch because `notice` becomes a view into it and is read until the end
  // of the function.
  std::string cut;
  // Counted in characters, not bytes, so Cyrillic text is not cut inside a letter. One character
  // is given up for the ellipsis, which keeps the total at the limit.
  if (utf8::char_count(notice) > kTradingNoticeChars) {
    cut = std::string(utf8::first_chars(notice, kTradingNoticeChars - 1)) + "…";
    notice = cut;
  }
  // The lines are filled even when there is no layout: none for an empty notice, otherwise the
  // single unwrapped one.
  if (!one || text == nullptr || notice.empty()) {
    if (lines != nullptr) lines->assign(notice.empty() ? 0 : 1, std::string(notice));
    return one;
  }
  const float w = one->status_line.w;
  std::vector<std::string> wrapped = kit::wrap_text_lines(notice, w, metrics.small_font_size, *text);
  // Surplus lines are joined into the last permitted one. With a limit of 3 and 5 wrapped lines,
  // the first two stay and the other three become the third, which may then be wider than the
  // status line.
  if (wrapped.size() > kTradingNoticeLines) {
    std::string rest;
    for (size_t i = kTradingNoticeLines - 1; i < wrapped.size(); ++i) rest += (rest.empty() ? "" : " ") + wrapped[i];
    wrapped.resize(kTradingNoticeLines - 1);
    wrapped.push_back(std::move(rest));
  }
  // Wrapping may give nothing for a notice that is not empty; the notice itself then stands as one
  // line.
  if (wrapped.empty()) wrapped.emplace_back(notice);
  const size_t n = wrapped.size();
  if (lines != nullptr) *lines = std::move(wrapped);
  return n <= 1 ? one : trading_panel_layout(content, metrics, rows_wanted, n);
}

// Later rectangles cover earlier ones, so each strip or box is pushed before the controls and text
// that sit on it.
void trading_panel_render(const TradingPanelFrame& f, const Rect& content, const UiMetrics& m, render::DrawList& list,
                          render::TextContext& text) {
  const kt::PanelTradingView& v = f.view;
  const settings::TradingPanelSettings& eff = f.effective;
  const TradingPanelMetrics metrics = trading_panel_metrics(eff.style, content.w);
  const float F = metrics.font_size, S = metrics.small_font_size;
  std::vector<std::string> notice;
  // The `value_or` temporary lives until this call ends, which is enough because the lines come
  // back as strings of their own. The order count asks for one row per working order.
  const auto layout = trading_panel_layout_with_notice(content, metrics, v.order_count, f.fields.notice.value_or(""),
                                                       &text, &notice);
  if (!layout) {
    kit::label_push(text, "Мало места для панели Трейдер", content.x + 8, content.y + 8, m.font_size_normal,
                    m.text_muted);
    return;
  }
  const TradingPanelLayout& l = *layout;
  layout_trace_on_draw(l);
  const PackedRgba ink = m.text_secondary, fill = m.header_fill;
  const Chips chip{m, list, text, F, f.px, f.py};
  // Gates the order, cancel and position chips and the template chip: the view must permit trading
  // and the panel must be unlocked.
  const bool trade = v.can_trade && !f.fields.locked;

  // Header strip: account state, last price, the lock.
  draw_list_push_rect(list, l.title, fill);
  const std::string& label = v.label.empty() ? std::string("нет счёта") : v.label;
  // The label gets 55% of the strip, leaving the rest for the last price, which is right-aligned
  // on the same line.
  draw_text_fit(text, label, l.title.x + 4, l.title.y, l.title.h, l.title.w * 0.55f, S, v.can_trade ? ink : m.warning);
  const std::string last = v.price ? "последняя " + tr::format_decimal_trimmed(*v.price, v.price_decimals)
                                   : std::string("нет данных");
  const float lw = render::text_width_cached(text, last, S);
  draw_text_fit(text, last, l.title.x + l.title.w - 4 - lw, l.title.y, l.title.h, lw + 1, S, m.text_muted);
  if (f.fields.locked) {
    // Centred by its letters' ink, not by their advance, which runs past the last letter.
    const float w = render::text_width_cached(text, "ЗАМОК", S);
    // Hides the colour named `ink` within this block. In a strip 200 wide with ink 40 wide
    // starting at 2, the text is placed at 78, so its ink runs from 80 to 120. The maximum keeps a
    // text too wide for the strip at the left edge.
    const auto ink = render::text_ink_bounds_cached(text, "ЗАМОК", S, 0);
    const float left = ink ? ink->left : 0, inked = ink ? ink->right - ink->left : w;
    draw_text_fit(text, "ЗАМОК", std::max(l.title.x + (l.title.w - inked) / 2 - left, l.title.x), l.title.y,
                  l.title.h, w + 1, S, m.warning);
  }

  // Volume and price rows.
  draw_text_fit(text, "Объём", l.volume_label.x, l.volume_label.y, l.volume_label.h, l.volume_label.w, S, ink);
  // A selection is painted in the focused field only, while the refused mark shows whether the
  // field has focus or not.
  kit::draw_entry_field(l.volume_field, f.fields.volume_text, f.fields.focus == 0, F, m, f.now_ms, list, text, {},
                        f.fields.focus == 0 && f.fields.selected[0], f.fields.refused[0]);
  chip(l.volume_minus, "−", true);
  chip(l.volume_plus, "+", true);
  chip(l.tif_button, std::string("TIF ") + std::string(tr::time_in_force_text(eff.tif)), true);
  draw_text_fit(text, "Цена", l.price_label.x, l.price_label.y, l.price_label.h, l.price_label.w, S, ink);
  kit::draw_entry_field(l.price_field, f.fields.price_text, f.fields.focus == 1, F, m, f.now_ms, list, text, {},
                        f.fields.focus == 1 && f.fields.selected[1], f.fields.refused[1]);
  chip(l.price_minus, "−", true);
  chip(l.price_plus, "+", true);
  draw_checkbox(l.reduce_only_button, eff.reduce_only, "Только уменьшение", S, m, list, text);
  if (f.fields.locked)
    chip(l.lock_button, "Замок: вкл", true, m.warning);
  else
    chip(l.lock_button, "Замок", true);

  // Orders.
  for (size_t r = 0; r < 4; ++r)
    for (size_t s = 0; s < 2; ++s)
      chip(l.order_buttons[r][s], kOrderButtonLabels[r][s], trade, s == 0 ? m.trade_buy : m.trade_sell);
  const bool cancels = trade && v.order_count > 0;
  chip(l.cancel_buys, "Отм. покупки", cancels);
  chip(l.cancel_sells, "Отм. продажи", cancels);
  chip(l.cancel_all, "Отменить всё", cancels);

  // Protection.
  const Rect prot{l.protection_button.x, l.protection_button.y,
                  l.template_button.x + l.template_button.w - l.protection_button.x, l.protection_button.h};
  draw_list_push_rect(list, prot, fill);
  draw_checkbox(l.protection_button, eff.protection.enabled, "Защита", S, m, list, text);
  const auto& templates = eff.protection.templates;
  chip(l.template_button,
       templates.empty() ? std::string("нет шаблона")
                         : templates[std::min<uint64_t>(eff.protection.active, templates.size() - 1)].name,
       trade);
  ProtectionLineTone tone = ProtectionLineTone::Muted;
  const std::string pline = protection_line(v, eff.protection, &tone);
  draw_text_fit(text, pline, l.position_line.x + 2, l.position_line.y, l.position_line.h, l.position_line.w - 4, S,
                tone == ProtectionLineTone::Warning ? m.warning : tone == ProtectionLineTone::Text ? ink : m.text_muted);

  // Position box.
  draw_position_box(f, l, m, list, text, F, S, ink);
  // Compared with zero and not by sign, because a short position can be closed or reversed as
  // well.
  const bool holding = trade && v.position.quantity != 0;
  chip(l.close_position, "Закрыть позицию", holding, m.warning);
  chip(l.reverse_position, "Развернуть", holding);

  // Working orders.
  draw_working_orders(f, l, m, list, text, S);
  chip(l.cancel_selected, "Снять выбранную", f.selected.has_value());
  chip(l.modify_selected, "Заменить выбранную", f.selected.has_value());

  // Confirmation choice and status line.
  // One label, its box says whether it holds: an empty "Спрашивать подтверждение" box read as
  // "no confirmation" while every order asked.
  draw_checkbox(l.confirm_mode_button, f.one_click, "Торговля в один клик", S, m, list, text);
  if (!notice.empty()) {
    // The status area is shared equally by the lines the layout was made for. The warning colour
    // is tested first and so wins over both the ok and the failed colour.
    const float lh = l.status_line.h / static_cast<float>(notice.size());
    for (size_t i = 0; i < notice.size(); ++i)
      draw_text_fit(text, notice[i], l.status_line.x, l.status_line.y + lh * static_cast<float>(i), lh, l.status_line.w, S,
                    f.fields.notice_warns ? m.warning : f.fields.notice_ok ? m.connected : m.disconnected);
  } else
    draw_text_fit(text, f.one_click ? "Один клик включён — заявки уходят сразу" : "Подтверждение включено",
                  l.status_line.x, l.status_line.y, l.status_line.h, l.status_line.w, S, m.text_muted);
}

}  // namespace korvid::ui::panels::trading
