#include "korvid/ui/dialogs/order_confirm/a11y.h"

#include <algorithm>
#include <string>

#include "korvid/ui/dialogs/order_confirm/draw.h"

namespace korvid::ui::dialogs::order_confirm {

std::optional<dialogs::common::DialogControls> trade_confirm_dialog_controls(
    const trade_entry::TradingUi& t, const std::vector<dialogs::common::ShownDialog>& shown) {
  if (t.confirm_panel == 0 || !t.pending_order) return std::nullopt;
  const dialogs::common::ShownDialog* s = find_shown(shown, t.confirm_panel, model::PanelKind::OrderConfirm);
  if (!s || s->rect.w < 380 || s->rect.h < 240) return std::nullopt;
  const a11y::LRect& d = s->rect;
  dialogs::common::DialogControls c = dialogs::common::dialog_footer_controls(
      6, "KORVID — Подтверждение заявки", "подтверждение сделки", d, "Подтвердить", "Отмена");
  const float inner = std::max(std::max(d.w, 1.0f) - 7, 1.0f);
  c.buttons.push_back(
      {"Торговля в один клик", {d.x + 12, d.y + std::max(d.h - 36, 1.0f) - 32, std::max(inner - 24, 1.0f), 20}, 2});
  // The order's lines as one label, as the dialog shows them; the stale book's warning is a
  // label of its own on its line, so a reader meets it apart from the order.
  std::string lines;
  const auto& p = *t.pending_order;
  const std::vector<std::string> shown_lines = trade_confirm_shown_lines(p.venue_line, p.action, p.protection_text, std::nullopt, p.price_decimals);
  for (const auto& l : shown_lines) lines += (lines.empty() ? "" : "\n") + l;
  if (!lines.empty()) c.labels.push_back({std::move(lines), {d.x + 12, d.y + 40, inner - 24, 16}});
  if (p.stale_text)
    c.labels.push_back({*p.stale_text, {d.x + 12, d.y + 40 + 20 * static_cast<float>(shown_lines.size()), inner - 24, 20}});
  c.labels.push_back(
      {p.real_account_notice.value_or(kDemoNotice), {d.x + 12, d.y + std::max(d.h - 36, 1.0f) - 72, inner - 24, 40}});
  return c;
}

}  // namespace korvid::ui::dialogs::order_confirm
