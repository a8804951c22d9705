/*
 * Works out where the list columns, list rows and picker rows lie, and turns a point into a hit
 * code with a payload such as a row or field index. connections_hit is the entry: it sets aside
 * points off the panel, then picks the hit test of the current mode. Each test tries its
 * candidates in order and the first match wins. Results depend on the arguments alone, so a caller
 * has to pass the panel rectangle, row count and first row that were drawn.
 */
#include "korvid/ui/dialogs/connections/layout.h"

#include <algorithm>
#include <cmath>

namespace korvid::ui::dialogs::connections {
namespace {

using settings::ConnectionKind;
using settings::ConnectionMarket;


// The name and status columns hold the longest texts ("Binance фьючерсы", "Демо включён"); the
// type, check box and icon columns need less than their old shares.
constexpr std::array<float, 8> kColumnShares = {0.09f, 0.20f, 0.18f, 0.14f, 0.08f, 0.05f, 0.05f, 0.21f};
// The drawing code writes these heights out as plain numbers, so a change here needs the same
// change there.
constexpr float kRowHeight = 28, kHeaderHeight = 24, kKindRowHeight = 34;

}  // namespace

// The position in this table is the payload of a PickKind hit. connections_form_pick_kind accepts
// 0 to 3, so its bound has to follow the table's size.
const std::array<ConnectionKindChoice, 4> kConnectionKindChoices = {{
    {"QUIK", "мост loader.lua из QUIK, адрес host:port", ConnectionKind::Quik, ConnectionMarket::Futures},
    {"Binance — фьючерсы USDT-M", "стакан и лента, ключи не обязательны", ConnectionKind::Binance,
     ConnectionMarket::Futures},
    {"Binance — спот", "стакан и лента, мин. номинал и пыль", ConnectionKind::Binance, ConnectionMarket::Spot},
    {"Демо (Sim)", "бумажная торговля без брокера, как ZIRV Sim", ConnectionKind::Demo, ConnectionMarket::Futures},
}};

ConnectionsListGeometry connections_list_geometry(const dialogs::common::DialogLayout& d) {
  ConnectionsListGeometry g;
  g.x = d.panel.x + 8;
  g.y = d.panel.y + 8;
  // A body 816 wide gives t = 800: the second column starts 72 from x and the last one 632 from x.
  // The minimum of 1 keeps the widths positive in a tiny panel.
  g.t = std::max(d.body.w - 16, 1.0f);
  g.hin = std::max(d.body.h - 16, 1.0f);
  g.edges[0] = g.x;
  for (size_t i = 0; i < 7; ++i) g.edges[i + 1] = g.edges[i] + kColumnShares[i] * g.t;
  g.edges[7] = g.x + g.t - kColumnShares[7] * g.t;  // the last column sits at the right edge
  g.edges[8] = g.x + g.t;
  // Only whole rows count: a body 240 high leaves 224 - 24 = 200, which is 7 rows. The inner
  // maximum keeps a negative height from being cast to an unsigned number.
  g.visible_rows = static_cast<uint64_t>(std::floor(std::max(g.hin - kHeaderHeight, 0.0f) / kRowHeight));
  return g;
}

ConnectionsHit connections_list_hit(const dialogs::common::DialogLayout& d, float px, float py, uint64_t count,
                                    uint64_t first_row) {
  using C = ConnectionsHitCode;
  if (d.confirm.contains(px, py)) return {C::CloseWindow};
  if (connections_add_button(d).contains(px, py)) return {C::AddConnection};
  const ConnectionsListGeometry g = connections_list_geometry(d);
  // The comparison comes first because count - first_row is unsigned and would wrap. With 10 rows,
  // first row 7 and room for 7, 3 are shown.
  const uint64_t shown = first_row < count ? std::min(count - first_row, g.visible_rows) : 0;
  // Points on the header are excluded here, which also keeps the row division below from going
  // negative.
  if (px >= g.x && px < g.x + g.t && py >= g.y + kHeaderHeight) {
    const uint64_t i = static_cast<uint64_t>((py - g.y - kHeaderHeight) / kRowHeight);
    if (i < shown && py < g.y + kHeaderHeight + kRowHeight * static_cast<float>(i + 1)) {
      const uint64_t row = first_row + i;
      // The right bound was checked above, so the last column needs only its left edge. Whatever
      // lies left of the check box column, the status included, selects the row.
      if (px >= g.edges[7]) return {C::ToggleConnection, row};
      if (px >= g.edges[4] && px < g.edges[5]) return {C::ToggleAutoconnect, row};
      if (px >= g.edges[5] && px < g.edges[6]) return {C::OpenRowSettings, row};
      if (px >= g.edges[6] && px < g.edges[7]) return {C::RequestDelete, row};
      if (px < g.edges[4]) return {C::SelectRow, row};
    }
  }
  return {C::Nothing};
}

Rect connections_kind_row(const dialogs::common::DialogLayout& d, uint64_t k) {
  const ConnectionsListGeometry g = connections_list_geometry(d);
  return {g.x, d.panel.y + 32 + kKindRowHeight * static_cast<float>(k), g.t, kKindRowHeight};
}

ConnectionsHit connections_kind_picker_hit(const dialogs::common::DialogLayout& d, float px, float py) {
  using C = ConnectionsHitCode;
  // Both footer places cancel: the picker has nothing to confirm.
  if (dialogs::common::dialog_secondary_button(d).contains(px, py) || d.confirm.contains(px, py))
    return {C::CancelForm};
  for (uint64_t k = 0; k < kConnectionKindChoices.size(); ++k) {
    const Rect r = connections_kind_row(d, k);
    // The lower bounds are inclusive and the upper ones exclusive, so a point on the border of two
    // rows belongs to the lower row only.
    if (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h) return {C::PickKind, k};
  }
  return {C::Nothing};
}

ConnectionsHit connections_form_hit(const dialogs::common::DialogLayout& d, float px, float py, ConnectionKind kind) {
  using C = ConnectionsHitCode;
  const dialogs::common::ConnectionFormLayout l = connection_form_layout(d, kind);
  if (l.save_button.contains(px, py)) return {C::SaveForm};
  if (l.cancel_button.contains(px, py)) return {C::CancelForm};
  if (l.autoconnect_box.contains(px, py)) return {C::ToggleFormFlag};
  // A button with zero height is one the layout gives no room to, so it cannot be hit.
  if (l.check_button.h > 0 && l.check_button.contains(px, py)) return {C::CheckKeys};
  if (auto depth = dialogs::common::connection_form_depth_at(l, kind, px, py)) return {C::DepthPreset, *depth};
  if (l.reset_button.h > 0 && l.reset_button.contains(px, py)) return {C::ResetDemoBalance};
  // Fields are tried last, so a button or depth preset that overlaps a field row wins.
  if (auto field = dialogs::common::connection_form_field_at(l, kind, px, py)) return {C::FocusField, *field};
  return {C::Nothing};
}

ConnectionsHit connections_delete_confirm_hit(const dialogs::common::DialogLayout& d, float px, float py) {
  using C = ConnectionsHitCode;
  if (d.confirm.contains(px, py)) return {C::ConfirmDelete};
  if (dialogs::common::dialog_secondary_button(d).contains(px, py)) return {C::CancelDelete};
  return {C::Nothing};
}

ConnectionsHit connections_hit(const dialogs::common::DialogLayout& d, float px, float py, const ConnectionsMode& mode,
                               uint64_t count, uint64_t first_row) {
  // Outside differs from Nothing: connections_click leaves an outside press to others but takes
  // one on an empty spot of the panel.
  if (!d.panel.contains(px, py)) return {ConnectionsHitCode::Outside};
  struct Visit {
    const dialogs::common::DialogLayout& d;
    float px, py;
    uint64_t count, first_row;
    ConnectionsHit operator()(const ConnectionsList&) const { return connections_list_hit(d, px, py, count, first_row); }
    ConnectionsHit operator()(const ConnectionsKindPicker&) const { return connections_kind_picker_hit(d, px, py); }
    ConnectionsHit operator()(const ConnectionsFormMode& f) const { return connections_form_hit(d, px, py, f.form.kind); }
    ConnectionsHit operator()(const ConnectionsDeleteConfirm&) const { return connections_delete_confirm_hit(d, px, py); }
  };
  // The visitor needs an overload for each mode, so a new mode does not compile until its hit test
  // is added.
  return std::visit(Visit{d, px, py, count, first_row}, mode);
}

}  // namespace korvid::ui::dialogs::connections
