/*
 * Draws the account picker from its state: a title band with three columns, the whole rows that
 * fit from the first visible one, a message when there are no accounts, and the footer. The panel
 * entry point checks that the state belongs to the panel before it draws.
 */
#include "korvid/ui/dialogs/account_picker/room.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::dialogs::account_picker {

namespace {

using namespace common;  // the dialogs' drawing pieces

}  // namespace

void account_picker_render(const dialogs::account_picker::AccountPickerState& s, const Rect& panel,
                           const DrawTarget& t) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout(panel);
  render::draw_panel_background(t.list, panel, t.m);
  const float x = panel.x, y = panel.y;
  // Row offsets here repeat those of account_picker_hit; changed in one place only, clicks would
  // land on another row than the one drawn.
  const float T = std::max(d.body.w - 16, 1.0f), Y0 = d.body.y + 34;
  const float H = std::max(d.body.y + d.body.h - 8 - Y0, 1.0f);
  render::fill_rect_push(t.list, {x + 8, y + 8, T, 22}, mean(t.m.background, t.m.panel_background));
  if (T - 2 > 0) line(t.list, x + 9, y + 29, T - 2, t.m.border);
  // Four edges for three columns, so cols[c + 1] exists for the last one. With x 0 and T 400 they
  // are 8, 136, 268 and 408.
  const float cols[] = {x + 8, x + 8 + 0.32f * T, x + 8 + 0.65f * T, x + 8 + T};
  static const char* const titles[] = {"Подключение", "Счёт", "Код · площадка"};
  for (int c = 0; c < 3; ++c)
    text_clipped(t, titles[c], cols[c] + 6, y + 8 + (22 - t.m.font_size_small) / 2, t.m.font_size_small,
                 t.m.text_secondary, {cols[c], y + 8, cols[c + 1] - cols[c], 22});
  // Whole rows only: a height of 130 fits 5, and the 10 px left stay empty.
  const uint64_t fit = static_cast<uint64_t>(std::floor(H / 24));
  // The comparison comes first because the unsigned difference would wrap if first_visible passed
  // the end. With 10 rows, first_visible 8 and room for 5, two are drawn.
  const uint64_t n = s.rows.size() > s.first_visible ? std::min<uint64_t>(s.rows.size() - s.first_visible, fit) : 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t i = s.first_visible + k;
    const float R = Y0 + 24 * static_cast<float>(k);
    const Rect row{x + 8, R, T, 24};
    // The selection is an index in the whole list, so it is compared with i and not k. A selected
    // row shows no hover fill.
    const bool sel = s.selection == i, hov = inside(row, t.px, t.py);
    if (sel) {
      render::fill_rect_push(t.list, row, with_alpha(t.m.accent, 26));
      render::fill_rect_push(t.list, {x + 8, R + 2, 2, 20}, t.m.accent);
    } else if (hov) {
      render::fill_rect_push(t.list, row, with_alpha(kWhite, 10));
    }
    const auto& r = s.rows[i];
    const std::string texts3[] = {r.connection_name, fmt::format("→ {}", r.account_name), r.detail};
    for (int c = 0; c < 3; ++c)
      text_clipped(t, texts3[c], cols[c] + 6, R + (24 - t.m.font_size_normal) / 2, t.m.font_size_normal,
                   sel || hov ? t.m.text_primary : t.m.text_secondary, {cols[c], R, cols[c + 1] - cols[c], 24});
    if (T > 12) line(t.list, x + 14, R + 23, T - 12, t.m.border);
  }
  if (s.rows.empty()) {
    const std::string_view msg = "Нет счетов — добавьте их в настройках подключения";
    const float w = render::text_width_cached(t.text, msg, t.m.font_size_normal);
    // Centred, but never left of x + 14: a message wider than the list loses its end, not its
    // start.
    text_clipped(t, msg, std::max(x + 8 + (T - w) / 2, x + 14), Y0 + (24 - t.m.font_size_normal) / 2,
                 t.m.font_size_normal, t.m.text_muted, {x + 8, Y0, T, 24});
  }
  draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
  chip(t, dialogs::common::dialog_secondary_button(d), "Отмена", true);
  // The flag needs a selection inside the list: none, or an index left past the end, clears it.
  chip(t, d.confirm, "ОК", s.selection && *s.selection < s.rows.size());
}

bool account_picker_body(const kit::PanelBody& body, const AccountPickerRoom& room) {
  // False means nothing was drawn: no metrics, no open picker, or a picker that belongs to another
  // panel.
  if (!body.frame.ui_metrics || !room.state || room.state->picker_panel != body.panel.id) return false;
  account_picker_render(*room.state, body.content, body_target(body));
  return true;
}

}  // namespace korvid::ui::dialogs::account_picker
