/*
 * Places the accounts section under the connection form and turns a pointer position into a hit on
 * one of the window's controls. With editable accounts the fixed controls are stacked upward from
 * the bottom edge, and the account and QUIK rows share what is left below the heading. The hit
 * test rebuilds this layout from the state instead of keeping one, so it must be given the state
 * that was drawn.
 */
#include "korvid/ui/dialogs/connection_settings/layout.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::dialogs::connection_settings {

namespace {

// Rows are 24 high and at most four are given: 71 pixels hold 2, and 200 hold 4 if count allows.
// The negated test also catches NaN and negative space before the cast to unsigned.
uint64_t rows_that_fit(float space, uint64_t count) {
  const float q = std::floor(space / 24.0f);
  if (!(q > 0)) return 0;
  return std::min<uint64_t>({static_cast<uint64_t>(q), count, 4});
}

}  // namespace

// Lays the form out in a large trial panel at 0,0, so the result depends on the kind and not on
// the real window's size.
float connection_form_height(settings::ConnectionKind kind) {
  const dialogs::common::ConnectionFormLayout l =
      dialogs::common::connection_form_layout(dialogs::common::dialog_layout({0, 0, 2400, 2036}), kind);
  return l.status_line_2.y + l.status_line_2.h + 8;
}

render::Rect settings_secondary_button(const dialogs::common::DialogLayout& d) {
  return dialogs::common::dialog_secondary_button(d);
}
render::Rect settings_left_button(const dialogs::common::DialogLayout& d) {
  return dialogs::common::dialog_footer_left_button(d.panel, 10, 90);
}

AccountsSectionLayout accounts_section_layout(const dialogs::common::DialogLayout& d,
                                              const ConnectionSettingsWindowState& s) {
  AccountsSectionLayout out;
  const render::Rect& b = d.body;
  const float g = std::max(std::min(connection_form_height(s.form.kind), b.h), 1.0f);
  // Set before the early return below, so the form can be drawn and hit even when no room is left
  // for accounts. Only the body's height changes; panel and footer stay as in d.
  out.form_area = d;
  out.form_area.body.h = g;
  const float top = b.y + g + 8, bottom = b.y + b.h - 8;
  if (top >= bottom) return out;
  out.empty = false;
  const float r = b.x + 8, u = std::max(b.w - 16, 1.0f);
  out.heading = {r, top, u, std::min(bottom - top, 24.0f)};
  const float y1 = top + out.heading.h;
  const uint64_t count = s.accounts.size();
  uint64_t k = 0;
  if (s.accounts_editable) {
    const float dw = std::max(u - 8 - 116, 1.0f);
    // Offsets count up from the bottom: the hint, three rows of 30, then the buttons, with 4
    // pixels between these groups.
    out.hint = {r, bottom - 18, u, 18};
    auto field_row = [&](float off, render::Rect& row, render::Rect& label, render::Rect& input) {
      row = {r, bottom - off, u, 30};
      label = {r + 4, bottom - off, 116, 30};
      input = {r + 120, bottom - off + 2, dw, 26};
    };
    field_row(52, out.currency_row, out.currency_label, out.currency_input);
    field_row(82, out.code_row, out.code_label, out.code_input);
    field_row(112, out.name_row, out.name_label, out.name_input);
    out.add_button = {r, bottom - 140, 96, 24};
    out.delete_button = {r + 100, bottom - 140, 96, 24};
    const float n_free = std::max((bottom - 140) - 4 - y1, 0.0f);
    const uint64_t quik_left = s.quik_accounts.size() > s.first_quik_row ? s.quik_accounts.size() - s.first_quik_row : 0;
    // QUIK rows are served first, but 48 pixels are held back for their caption and one account
    // row. With n_free = 150 and ten QUIK accounts, n is 4 and takes 120, and the remaining 30
    // hold one account row.
    const uint64_t n = rows_that_fit(n_free - 48, std::min<uint64_t>(quik_left, 4));
    const float taken = n > 0 ? 24.0f * static_cast<float>(n) + 24 : 0;
    k = rows_that_fit(std::max(n_free - taken, 0.0f), count);
    const uint64_t sel = count ? std::min<uint64_t>(s.selected_account, count - 1) : 0;
    // Scrolls just far enough to make the selected account the last visible row: with 10 accounts,
    // 3 rows and sel = 6, the first is 4. It is signed because a selection near the top gives a
    // negative number, which becomes 0.
    const int64_t want = static_cast<int64_t>(sel) + 1 - static_cast<int64_t>(k);
    out.first_account = std::min<uint64_t>(count - k, static_cast<uint64_t>(std::max<int64_t>(want, 0)));
    for (uint64_t i = 0; i < k; ++i)
      out.account_rows.push_back({{r, y1 + 24 * static_cast<float>(i), u, 24}, out.first_account + i});
    if (n > 0) {
      out.caption = {r, y1 + 24 * static_cast<float>(k) + 4, u, 20};
      for (uint64_t j = 0; j < n; ++j)
        out.quik_rows.push_back({{r, out.caption.y + 20 + 24 * static_cast<float>(j), u, 24}, s.first_quik_row + j});
    }
  } else {
    // The 22 pixels are the gap of 4 and the hint's 18. This list starts at the first account and
    // does not scroll.
    k = rows_that_fit(bottom - y1 - 22, count);
    for (uint64_t i = 0; i < k; ++i) out.account_rows.push_back({{r, y1 + 24 * static_cast<float>(i), u, 24}, i});
    const float hy = y1 + 24 * static_cast<float>(k) + 4;
    out.hint = {r, hy, u, std::min(std::max(bottom - hy, 0.0f), 18.0f)};
  }
  return out;
}

// The footer buttons are tested before the section and the form, so they win where a small window
// makes them overlap. 16 is a point outside the panel and 15 one inside it that meets no control.
// After the kind, the result carries a field id, a depth and a row index.
ConnectionDialogHit connection_dialog_hit_test(const dialogs::common::DialogLayout& d, float px, float py,
                                               const ConnectionSettingsWindowState& s) {
  auto hit = [](uint8_t kind) { return ConnectionDialogHit{kind, 0, 0, 0}; };
  if (!d.panel.contains(px, py)) return hit(16);
  if (s.delete_armed) {
    if (d.confirm.contains(px, py)) return hit(13);
    if (settings_secondary_button(d).contains(px, py)) return hit(14);
    return hit(15);
  }
  if (d.confirm.contains(px, py)) return hit(10);
  if (settings_secondary_button(d).contains(px, py)) return hit(11);
  if (settings_left_button(d).contains(px, py)) return hit(12);
  const AccountsSectionLayout sec = accounts_section_layout(d, s);
  if (!sec.empty && s.accounts_editable) {
    if (sec.add_button.contains(px, py)) return hit(8);
    if (sec.delete_button.contains(px, py)) return hit(9);
    // The whole row counts, label included, so a click on the label also reaches its field.
    const render::Rect* rows[] = {&sec.name_row, &sec.code_row, &sec.currency_row};
    for (uint8_t f = 0; f < 3; ++f)
      if (rows[f]->contains(px, py)) return {7, f, 0, 0};
    for (const auto& q : sec.quik_rows)
      if (q.rect.contains(px, py)) return {6, 0, 0, q.index};
    for (const auto& a : sec.account_rows)
      if (a.rect.contains(px, py)) return {5, 0, 0, a.index};
  }
  // Uses the shortened form_area, as the painter does; with d itself the rows could differ from
  // those drawn.
  const dialogs::common::ConnectionFormLayout l = connection_form_layout(sec.form_area, s.form.kind);
  if (l.autoconnect_box.contains(px, py)) return hit(2);
  if (l.check_button.h > 0 && l.check_button.contains(px, py)) return hit(3);
  if (l.reset_button.h > 0 && l.reset_button.contains(px, py)) return hit(4);
  if (auto v = dialogs::common::connection_form_depth_at(l, s.form.kind, px, py)) return {1, 0, *v, 0};
  // Focus rows come last, so a button or box lying within a row gets the click first.
  for (const auto& [r, id] : dialogs::common::connection_form_focus_rows(l, s.form.kind))
    if (r.h > 0 && r.contains(px, py)) return {0, id, 0, 0};
  return hit(15);
}

}  // namespace korvid::ui::dialogs::connection_settings
