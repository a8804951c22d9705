#include "korvid/ui/dialogs/order_confirm/draw.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/trading/trading_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/trading/panel_texts.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/text_fit.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::order_confirm {

namespace tr = core::trading;
using kit::draw_checkbox;
using kit::draw_list_push_rect;
using kit::draw_text_fit;
using kit::with_alpha;
using render::PackedRgba;
using render::UiMetrics;
using Chips = kit::HoverChips;

// ---- confirmation dialog ----

namespace {

std::string_view kind_word(tr::OrderKind k) {
  switch (k) {
    case tr::OrderKind::Market: return "маркет";
    case tr::OrderKind::Limit: return "лимит";
    case tr::OrderKind::StopMarket: return "стоп";
    case tr::OrderKind::StopLimit: return "стоп-лимит";
  }
  return "лимит";
}

}  // namespace

std::vector<std::string> trade_confirm_lines(const kt::OrderAction& action, const std::optional<std::string>& extra,
                                             std::optional<uint8_t> price_decimals) {
  namespace oa = kt::order_actions;
  std::vector<std::string> out;
  const auto price = [&](double v) {
    return price_decimals ? texts::format_price(v, *price_decimals) : tr::format_decimal_trimmed(v, 8);
  };
  if (const auto* p = std::get_if<oa::Place>(&action)) {
    const tr::OrderRequest& r = p->request;
    out.push_back("Инструмент: " + r.symbol);
    out.push_back(std::string(r.side == tr::OrderSide::Buy ? "Покупка" : "Продажа") + " · " +
                  std::string(kind_word(r.kind)));
    if (r.stop) out.push_back("Триггер: " + price(*r.stop));
    if (r.price) out.push_back("Цена: " + price(*r.price));
    out.push_back("Объём: " + tr::format_number_fixed(r.quantity, 8));
    out.push_back("TIF: " + std::string(tr::time_in_force_text(r.tif)) +
                  " · только уменьшение: " + (r.reduce_only ? "да" : "нет"));
    if (extra && !extra->empty()) out.push_back(*extra);
  } else if (const auto* m = std::get_if<oa::Modify>(&action)) {
    out.push_back(fmt::format("Заявка: #{}", m->local_id));
    out.push_back("Новая цена: " + price(m->price));
    out.push_back("Новый объём: " + tr::format_number_fixed(m->quantity, 8));
  } else if (const auto* c = std::get_if<oa::Cancel>(&action)) {
    out.push_back(fmt::format("Заявка: #{}", c->local_id));
  } else if (const auto* c = std::get_if<oa::CancelSide>(&action)) {
    out.push_back("Инструмент: " + c->symbol);
    out.push_back(std::string("Снять: ") + (c->side == tr::OrderSide::Buy ? "покупки" : "продажи"));
  } else if (const auto* c = std::get_if<oa::CancelAll>(&action)) {
    // It cancels every order of the account, whatever the instrument.
    out.push_back("Счёт: " + c->account);
    out.push_back("Снять все заявки счёта");
  }
  return out;
}

std::vector<std::string> trade_confirm_shown_lines(const std::string& venue, const kt::OrderAction& action,
                                                   const std::optional<std::string>& extra,
                                                   const std::optional<std::string>& stale,
                                                   std::optional<uint8_t> price_decimals) {
  std::vector<std::string> out = trade_confirm_lines(action, extra, price_decimals);
  if (!venue.empty()) out.insert(out.begin(), venue);
  if (stale) out.push_back(*stale);
  return out;
}

ConfirmGeometry trade_confirm_geometry(const Rect& c, size_t notice_lines) {
  ConfirmGeometry g;
  g.room = c.w >= 380 && c.h >= 240;
  const float b = c.y + std::max(c.h - 36, 1.0f) - 32;
  g.line_top = c.y + 40;
  g.line_width = std::max(std::max(c.w - 7, 1.0f) - 24, 1.0f);
  g.notice_y = b - 20 * static_cast<float>(std::clamp<size_t>(notice_lines, 1, 2));
  // Every line ends at or above the notice's top.
  g.lines_fit = static_cast<size_t>(std::floor(std::max(g.notice_y - g.line_top, 0.0f) / 20));
  g.check_box = {c.x + 12, b, g.line_width, 20};
  g.confirm_button = dialogs::common::dialog_footer_button(c, dialogs::common::kFooterConfirm);
  g.cancel_button = dialogs::common::dialog_footer_button(c, dialogs::common::kFooterSecondary);
  return g;
}

bool trade_confirm_whole(const ConfirmGeometry& g, size_t lines) { return g.room && lines <= g.lines_fit; }

bool trade_confirm_render(const ConfirmContent& c, const Rect& r, const UiMetrics& m, float large, float px, float py,
                          render::DrawList& list, render::TextContext& text) {
  render::draw_panel_background(list, r, m);
  draw_list_push_rect(list, {r.x, r.y, std::max(r.w, 1.0f), std::max(r.h - 36, 1.0f)}, m.background);
  const float normal = m.font_size_normal;
  // The notice says where the money goes: wrapped onto a second line rather than left out.
  const std::string& notice = c.notice ? *c.notice : std::string(kDemoNotice);
  std::vector<std::string> notice_lines =
      kit::wrap_text_lines(notice, trade_confirm_geometry(r).line_width, normal, text);
  if (notice_lines.empty()) notice_lines.push_back(notice);
  if (notice_lines.size() > 2) {
    for (size_t i = 2; i < notice_lines.size(); ++i) notice_lines[1] += " " + notice_lines[i];
    notice_lines.resize(2);
  }
  const ConfirmGeometry g = trade_confirm_geometry(r, notice_lines.size());
  if (!g.room) {
    kit::label_push(text, "Мало места", r.x + 10, r.y + 10, normal, m.text_muted);
    return false;
  }
  // A long title ("… (только уменьшение)") steps down to the lines' size before it is cut.
  float title_size = large;
  while (title_size > normal && render::text_width_cached(text, c.title, title_size) > g.line_width)
    title_size = std::max(title_size - 1, normal);
  draw_text_fit(text, c.title, r.x + 12, r.y + 12, 22, g.line_width, title_size, m.text_primary);
  const size_t n = std::min(c.lines.size(), g.lines_fit);
  for (size_t i = 0; i < n; ++i)
    draw_text_fit(text, c.lines[i], r.x + 12, g.line_top + 20 * static_cast<float>(i), 20, g.line_width, normal,
                  c.last_line_warns && i + 1 == c.lines.size() ? m.warning : m.text_secondary);
  draw_checkbox(g.check_box, c.one_click, "Торговать в один клик", normal, m, list, text);
  const bool whole = trade_confirm_whole(g, c.lines.size());
  const Chips chip{m, list, text, large, px, py};
  chip(g.confirm_button, "Подтвердить", whole, m.warning);
  chip(g.cancel_button, "Отмена", true);
  for (size_t i = 0; i < notice_lines.size(); ++i)
    draw_text_fit(text, notice_lines[i], r.x + 12, g.notice_y + 20 * static_cast<float>(i), 20, g.line_width, normal,
                  c.notice ? m.warning : m.text_muted);
  return whole;
}

}  // namespace korvid::ui::dialogs::order_confirm
