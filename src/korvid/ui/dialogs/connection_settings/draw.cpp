/*
 * Paints the connection settings window from its state, either as the question before a delete or
 * as the form with its accounts section and footer. connection_settings_body decides whether the
 * room's state belongs to the panel being drawn and then calls connection_settings_render.
 * Positions are worked out again on each call by the layout functions that
 * connection_dialog_hit_test also uses, so a click lands on what is drawn as long as both get the
 * same panel and state.
 */
#include "korvid/ui/dialogs/connection_settings/room.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"
#include "korvid/ui/dialogs/connection_settings/layout.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/texts/number_texts.h"

namespace korvid::ui::dialogs::connection_settings {

namespace {

using namespace common;  // the dialogs' drawing pieces

}  // namespace

void connection_settings_render(const Rect& panel, const dialogs::connection_settings::ConnectionSettingsWindowState& s,
                                const DrawTarget& t) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout(panel);
  render::draw_panel_background(t.list, panel, t.m);
  const Rect& content = d.content;
  // The question replaces the whole form, hence the early return. connection_dialog_hit_test
  // branches on the same flag, so d.confirm means the delete here and OK otherwise; the two
  // branches must change together.
  if (s.delete_armed) {
    render::fill_rect_push(t.list, d.body, t.m.panel_background);
    text_at(t, fmt::format("Удалить подключение «{}»?", utf8::trim(s.form.field(model::kFieldName).text)),
            content.x + 10, content.y + 20, t.m.font_size_normal, t.m.warning);
    text_at(t, "Действие нельзя отменить.", content.x + 10, content.y + 20 + t.m.font_size_normal + 4,
            t.m.font_size_small, t.m.text_muted);
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    chip(t, dialogs::connection_settings::settings_secondary_button(d), "Отмена", true);
    chip(t, d.confirm, "Удалить", true, t.m.disconnected);
    return;
  }
  const auto sec = dialogs::connection_settings::accounts_section_layout(d, s);
  // While an account field has the focus, the copy's focus is moved to kFieldKey, which the Quik
  // and Demo forms do not draw, so no second caret appears in the form above. The state itself
  // keeps its own focus.
  model::ConnectionForm form = s.form;
  if (s.focused_account_field != dialogs::connection_settings::kNoAccountField) form.focused = model::kFieldKey;
  connection_form_render(form, sec.form_area, t);
  if (!sec.empty) {
    heading(t, sec.heading, "Счета");
    // With no list from QUIK there is nothing to compare with, so codes are not marked as
    // unmatched.
    const bool quik_cached = !s.quik_accounts.empty();
    for (const auto& r : sec.account_rows) {
      if (r.index >= s.accounts.size()) continue;
      const auto& a = s.accounts[r.index];
      // r.index counts in s.accounts, not in rows on screen: in a scrolled list the top row may be
      // account 4.
      const bool sel = r.index == s.selected_account;
      // Rows light up only when the accounts can be edited, the same condition under which the hit
      // test reports them.
      if (s.accounts_editable && (sel || inside(r.rect, t.px, t.py))) {
        render::fill_rect_push(t.list, r.rect, mean(t.m.background, t.m.panel_background));
        line(t.list, r.rect.x, r.rect.y + r.rect.h - 1, r.rect.w, t.m.border);
        if (sel) render::fill_rect_push(t.list, {r.rect.x, r.rect.y, 2, r.rect.h}, t.m.text_secondary);
      }
      const float ty = r.rect.y + (r.rect.h - t.m.font_size_normal) / 2, fn = t.m.font_size_normal;
      // Columns are offsets from the row's left edge: 4 to 134, 138 to 328 and 332 to 412. Each
      // text is clipped to its column, so a long name cannot run into the code.
      auto cell = [&](std::string_view txt, float dx, float w, PackedRgba c) {
        text_clipped(t, txt, r.rect.x + dx, ty, fn, c, {r.rect.x + dx, r.rect.y, w, r.rect.h});
      };
      cell(a.name, 4, 130, t.m.text_primary);
      const std::string_view code = utf8::trim(a.code);
      // Code and firm must both agree; the same code under another firm does not count as a match.
      const bool matched = std::any_of(s.quik_accounts.begin(), s.quik_accounts.end(),
                                       [&](const auto& q) { return q.code == a.code && q.firm == a.firm; });
      if (code.empty()) cell("—", 138, 190, t.m.text_muted);
      else cell(code, 138, 190, quik_cached && !matched ? t.m.warning : t.m.text_secondary);
      if (s.form.kind == settings::ConnectionKind::Demo) {
        // Follows the balance field as it is typed, and shows the stored balance while the text
        // does not parse.
        auto b = model::connection_form_parse_balance(s.form);
        const double v = std::holds_alternative<double>(b) ? std::get<double>(b) : s.stored_demo_balance;
        cell(texts::format_money_usd(v, s.accounts.empty() ? "" : s.accounts.front().currency), 332, 80,
             t.m.text_secondary);
      } else {
        const std::string_view cur = utf8::trim(a.currency);
        cell(cur.empty() ? "—" : cur, 332, 80, cur.empty() ? t.m.text_muted : t.m.text_secondary);
      }
    }
    if (!sec.quik_rows.empty()) {
      text_clipped(t, "Счета QUIK", sec.caption.x + 4, sec.caption.y + (20 - t.m.font_size_small) / 2,
                   t.m.font_size_small, t.m.text_muted, sec.caption);
      for (const auto& q : sec.quik_rows) {
        if (q.index >= s.quik_accounts.size()) continue;
        const auto& a = s.quik_accounts[q.index];
        if (inside(q.rect, t.px, t.py)) {
          render::fill_rect_push(t.list, q.rect, with_alpha(kWhite, 10));
          line(t.list, q.rect.x, q.rect.y + q.rect.h - 1, q.rect.w, t.m.border);
        }
        // The first column takes what the fixed parts leave. In a row 600 wide c1 is 342, so the
        // code column starts at 450 and its 150 pixels end exactly at the row's right edge.
        const float c1 = std::max(q.rect.w - 12 - 150 - 96, 1.0f), fn = t.m.font_size_normal;
        const float ty = q.rect.y + (q.rect.h - fn) / 2;
        const std::string_view desc = utf8::trim(a.description);
        // An account without a description shows its code here too, so the row is never left
        // without a name.
        text_clipped(t, desc.empty() ? std::string_view(a.code) : desc, q.rect.x + 4, ty, fn, t.m.text_primary,
                     {q.rect.x + 4, q.rect.y, c1, q.rect.h});
        text_clipped(t, a.code, q.rect.x + c1 + 108, ty, fn, a.marker ? t.m.warning : t.m.text_secondary,
                     {q.rect.x + c1 + 108, q.rect.y, 150, q.rect.h});
      }
    }
    if (s.accounts_editable) {
      chip(t, sec.add_button, "Добавить", true, t.m.bid_color);
      // The last account cannot be deleted. The hit test reports this button even when it is drawn
      // disabled, so whoever acts on the hit has to apply the same rule.
      const bool can_delete = s.accounts.size() >= 2;
      chip(t, sec.delete_button, "Удалить", can_delete, can_delete ? std::optional(t.m.disconnected) : std::nullopt);
      auto row_label = [&](const Rect& r, std::string_view txt) {
        if (r.h > 0) text_at(t, txt, r.x, r.y + (r.h - t.m.font_size_small) / 2, t.m.font_size_small, t.m.text_secondary);
      };
      row_label(sec.name_label, "Имя");
      row_label(sec.code_label, "Код счёта");
      row_label(sec.currency_label, "Валюта");
      // Takes the field by value to set its focus for drawing only. The ids 0, 1 and 2 must match
      // focused_account_field and the field numbers the hit test returns for these rows.
      auto field = [&](texts::TextField f, uint8_t id, const Rect& r, std::string_view ph) {
        f.focused = s.focused_account_field == id;
        draw_text_input(f, r, ph, t);
      };
      field(s.account_name, 0, sec.name_input, "Основной");
      field(s.account_code, 1, sec.code_input, "L01-00XXXXX");
      field(s.account_currency, 2, sec.currency_input, "RUB");
    }
    // An account error takes the place of the hint until it is cleared.
    if (sec.hint.h > 0) {
      const float ty = sec.hint.y + (sec.hint.h - t.m.font_size_small) / 2;
      if (s.account_error)
        text_clipped(t, *s.account_error, sec.hint.x, ty, t.m.font_size_small, t.m.warning, sec.hint);
      else
        text_clipped(t,
                     !s.quik_accounts.empty() ? "Счета QUIK: клик по строке привязывает счёт"
                     : s.accounts_editable    ? "Код счёта — trdaccid из QUIK"
                                              : "Счёт создаётся автоматически из подключения",
                     sec.hint.x, ty, t.m.font_size_small, t.m.text_muted, sec.hint);
    }
  }
  draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
  chip(t, dialogs::connection_settings::settings_left_button(d), "Удалить", true, t.m.disconnected);
  chip(t, dialogs::connection_settings::settings_secondary_button(d), "Отмена", true);
  // With editable accounts a valid form is not enough: the connection and each account also need a
  // name that is not blank. An account named with spaces alone disables the button.
  bool ok = model::connection_form_valid(s.form);
  if (s.accounts_editable)
    ok = ok && !utf8::trim(s.form.field(model::kFieldName).text).empty() &&
         std::all_of(s.accounts.begin(), s.accounts.end(), [](const auto& a) { return !utf8::trim(a.name).empty(); });
  chip(t, d.confirm, "ОК", ok);
}

// False means nothing was drawn: there is no theme, no open state, or the room belongs to another
// panel. The theme test has to come first because body_target dereferences ui_metrics.
bool connection_settings_body(const kit::PanelBody& body, const ConnectionSettingsRoom& room) {
  if (!body.frame.ui_metrics || !room.state || room.panel != body.panel.id) return false;
  connection_settings_render(body.content, *room.state, body_target(body));
  return true;
}

}  // namespace korvid::ui::dialogs::connection_settings
