/*
 * Computes the rectangles of the dialog frame and the connection form, and answers which field or
 * depth button lies under a point. dialog_layout splits a panel into content and footer,
 * connection_form_layout places the rows of one connection kind inside that body, and the lookup
 * functions read the result. Rectangles that a kind does not use keep their default value, so
 * lookups go by the kind or skip empty ones.
 */
#include "korvid/ui/dialogs/common/dialog_layout.h"

#include <algorithm>

namespace korvid::ui::dialogs::common {

using settings::ConnectionKind;

Rect dialog_footer_bar(const Rect& p) { return {p.x, p.y + p.h - kFooterBarH, p.w, kFooterBarH}; }

// For a panel 400 wide and 300 high at the origin, from_right 100 gives x = 300 and y = 300 - 36 +
// 6 = 270.
Rect dialog_footer_button(const Rect& p, float from_right, float w) {
  return {p.x + p.w - from_right, p.y + p.h - kFooterBarH + 6, w, 24};
}

Rect dialog_footer_left_button(const Rect& p, float inset, float w) {
  return {p.x + inset, p.y + p.h - kFooterBarH + 6, w, 24};
}

DialogLayout dialog_layout(const Rect& p) {
  DialogLayout d;
  d.panel = p;
  d.header = {p.x, p.y, p.w, 0};
  // Sizes are held at 1 px or more, so a panel smaller than the footer does not give negative
  // widths or heights.
  const float w1 = std::max(p.w, 1.0f);
  const float h = std::max(p.h - 36, 1.0f);
  d.content = {p.x, p.y, w1, h};
  // The body is 7 px narrower than the content, and the form is laid out in the body. A 400 x 300
  // panel has a content of 400 x 264 and a body of 393 x 264.
  d.body = {p.x, p.y, std::max(w1 - 7, 1.0f), h};
  d.footer = dialog_footer_bar(p);
  d.confirm = dialog_footer_button(p, kFooterConfirm);
  return d;
}

// All offsets are pixels from the body's top left. The rows are fixed, so changing one height
// means moving each row below it and the status line too.
ConnectionFormLayout connection_form_layout(const DialogLayout& d, ConnectionKind kind) {
  const Rect& b = d.body;
  const float bx = b.x, by = b.y;
  const float c = std::max(b.w - 16, 1.0f);
  // The input column starts 120 px into the row and ends 4 px before the row's right edge. A body
  // 393 wide gives c = 377 and e = 377 - 8 - 116 = 253.
  const float e = std::max(c - 8 - 116, 1.0f);
  const float lx = bx + 12, ix = bx + 128;
  auto row = [&](float y, float h = 30) { return Rect{bx + 8, by + y, c, h}; };
  auto label = [&](float y, float h = 30) { return Rect{lx, by + y, 116, h}; };
  auto input = [&](float y) { return Rect{ix, by + y + 2, e, 26}; };

  ConnectionFormLayout l;
  l.inner = {bx + 8, by + 8, c, std::max(b.h - 16, 1.0f)};
  l.general_heading = row(8, 24);
  l.name_row = row(32);
  l.name_label = label(32);
  l.name_input = input(32);
  l.autoconnect_row = row(62);
  l.autoconnect_label = label(62);
  l.autoconnect_box = {ix, by + 70, std::min(e, 150.0f), 14};
  l.kind_heading = row(92, 24);
  switch (kind) {
    case ConnectionKind::Quik:
      l.address_row = row(116);
      l.address_label = label(116);
      l.address_input = input(116);
      l.address_note = {lx, by + 146 + 2, c - 8, 18};  // a line of its own, as wide as the hint's
      break;
    case ConnectionKind::Binance: {
      l.key_row = row(116);
      l.key_label = label(116);
      l.key_input = input(116);
      l.secret_row = row(146);
      l.secret_label = label(146);
      l.secret_input = input(146);
      l.dust_row = row(176);
      l.dust_label = label(176);
      l.dust_input = input(176);
      l.depth_row = row(206, 34);
      l.depth_label = label(206, 34);
      // Five buttons with four gaps of 4 px fill the input column: e = 253 gives (253 - 16) / 5 =
      // 47.4 px each. They stop shrinking at 38 px, which is reached at e = 206.
      const float bw = std::max((e - 16) / 5, 38.0f);
      for (size_t i = 0; i < l.depth_buttons.size(); ++i)
        l.depth_buttons[i] = {ix + static_cast<float>(i) * (bw + 4), by + 208, bw, 26};
      l.check_row = row(240, 26);
      l.check_button = {ix + e - 128, by + 240, 128, 26};
      break;
    }
    case ConnectionKind::Demo:
      l.balance_row = row(116);
      l.balance_label = label(116);
      // The input gives up 68 px: 64 for the reset button at the column's right end and 4 for the
      // gap between them.
      l.balance_input = {ix, by + 118, std::max(e - 68, 48.0f), 26};
      l.reset_button = {ix + e - 64, by + 118, 64, 26};
      break;
  }
  // A QUIK form keeps the line under the address for the warning about a wider address.
  const float v = by + (kind == ConnectionKind::Binance ? 266 : kind == ConnectionKind::Quik ? 168 : 146);
  // The status lines start under the last row of the kind: at 266 for Binance, where the check row
  // ends (240 + 26), and at 146 for Demo (116 + 30).
  l.status_line = {lx, v, c - 8, 18};
  l.status_line_2 = {lx, v + 18, c - 8, 18};
  l.save_button = d.confirm;
  l.cancel_button = dialog_secondary_button(d);
  return l;
}

// Lists only rows that take the focus. The depth row is left out because its buttons are found by
// connection_form_depth_at.
std::vector<std::pair<Rect, uint8_t>> connection_form_fields(const ConnectionFormLayout& l, ConnectionKind kind) {
  using namespace model;
  switch (kind) {
    case ConnectionKind::Quik: return {{l.name_row, kFieldName}, {l.address_row, kFieldAddress}};
    case ConnectionKind::Binance:
      return {{l.name_row, kFieldName}, {l.key_row, kFieldKey}, {l.secret_row, kFieldSecret}, {l.dust_row, kFieldDust}};
    case ConnectionKind::Demo: return {{l.name_row, kFieldName}, {l.balance_row, kFieldBalance}};
  }
  return {};
}

// Returns form rows, not buttons. It lays out the form itself and keeps the rows that received a
// height, so Binance gives name, key, secret, dust and depth, and Demo gives name and balance.
std::vector<std::pair<Rect, uint8_t>> dialog_footer_buttons(const DialogLayout& d, ConnectionKind kind) {
  using namespace model;
  const ConnectionFormLayout l = connection_form_layout(d, kind);
  const std::pair<Rect, uint8_t> rows[] = {{l.name_row, kFieldName}, {l.address_row, kFieldAddress},
                                           {l.key_row, kFieldKey},   {l.secret_row, kFieldSecret},
                                           {l.dust_row, kFieldDust}, {l.depth_row, kFieldDepth},
                                           {l.balance_row, kFieldBalance}};
  std::vector<std::pair<Rect, uint8_t>> out;
  for (const auto& row : rows)
    if (row.first.h > 0) out.push_back(row);
  return out;
}

// A point in the 4 px gap between two buttons gives none. The button's index picks the preset, so
// the buttons and kDepthPresets must keep the same order and length.
std::optional<uint32_t> connection_form_depth_at(const ConnectionFormLayout& l, ConnectionKind kind, float px,
                                                 float py) {
  if (kind != ConnectionKind::Binance) return std::nullopt;
  for (size_t i = 0; i < l.depth_buttons.size(); ++i)
    if (l.depth_buttons[i].w > 0 && l.depth_buttons[i].contains(px, py)) return kDepthPresets[i];
  return std::nullopt;
}

// Tests whole rows, so a point on a field's label finds the field just as one on its input does.
std::optional<uint8_t> connection_form_field_at(const ConnectionFormLayout& l, ConnectionKind kind, float px,
                                                float py) {
  for (const auto& [r, id] : connection_form_fields(l, kind))
    if (r.h > 0 && r.contains(px, py)) return id;
  return std::nullopt;
}

}  // namespace korvid::ui::dialogs::common
