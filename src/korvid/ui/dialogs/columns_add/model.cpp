/*
 * Turns the dialog's state and content rectangle into rows, geometry and press results, without
 * drawing. Rows come from the exchange picker or a catalogue, the layout says where they sit, and
 * columns_add_first picks the top one for both drawing and the hit test. Only the wheel step and
 * the exchange toggle change anything, and they change what the caller passes in.
 */
#include "korvid/ui/dialogs/columns_add/model.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "korvid/ui/panels/common/exchange_sessions.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"
#include "korvid/ui/model/panel_kind.h"

namespace korvid::ui::dialogs::columns_add {

namespace ck = panels::common;

namespace {
// Half-open: the left and top edges count, the right and bottom ones do not, so two rectangles
// that merely touch never both claim a point.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }
}  // namespace

std::string_view columns_add_title_word(ColumnsAddMode m) {
  return m == ColumnsAddMode::Columns ? "Колонки" : m == ColumnsAddMode::Indicators ? "Индикаторы" : "Биржи";
}

std::string_view columns_add_log_word(ColumnsAddMode m) {
  return m == ColumnsAddMode::Columns ? "columns" : m == ColumnsAddMode::Indicators ? "indicators" : "exchanges";
}

bool columns_add_serves(uint8_t kind) {
  const auto k = static_cast<model::PanelKind>(kind);
  return settings::panel_kind_row(k).market || k == model::PanelKind::Clock;
}

// A kind the dialog does not serve gives an empty name, and a title built from it ends after the
// colon and space.
std::string_view columns_add_kind_name(uint8_t kind) {
  return columns_add_serves(kind) ? settings::panel_kind_row(static_cast<model::PanelKind>(kind)).name : "";
}

std::string columns_add_title(ColumnsAddMode m, uint8_t kind) {
  return fmt::format("{}: {}", columns_add_title_word(m), columns_add_kind_name(kind));
}

const AddCatalog& columns_add_catalog(const ColumnsAddState& s) {
  return catalog_for(s.mode == ColumnsAddMode::Indicators, s.target_kind);
}

std::vector<ColumnsAddRow> columns_add_rows(const ColumnsAddState& s) {
  std::vector<ColumnsAddRow> out;
  if (s.mode != ColumnsAddMode::Exchanges) {
    for (CatalogItem& i : columns_add_catalog(s).items())
      out.push_back({std::move(i.id), std::move(i.title), static_cast<uint8_t>(i.header ? 1 : 0)});
    return out;
  }
  for (ck::PickerRow& r : ck::exchange_picker_rows())
    out.push_back({std::move(r.id), std::move(r.label), static_cast<uint8_t>(r.is_header ? 1 : 0)});
  return out;
}

// For a 700 x 400 area at the origin, the list is 220 x 344 at (10, 10), the footer starts right
// under it at y 354, the details pane is 450 wide from x 240, and 15 whole rows fit (344 / 22 =
// 15.6). The max calls keep the panes at least 1 px in size when the window is tiny.
ColumnsAddLayout columns_add_layout(const Rect& c) {
  ColumnsAddLayout l;
  const float inner_w = std::max(c.w - 20, 1.0f), ih = std::max(c.h - 20, 1.0f);
  const float lw = std::min(inner_w, 220.0f), lh = std::max(ih - 36, 1.0f);
  l.list = {c.x + 10, c.y + 10, lw, lh};
  l.details = {c.x + lw + 20, c.y + 10, std::max(inner_w - lw - 10, 1.0f), ih};
  l.footer = {c.x + 10, c.y + ih - 26, lw, 36};
  // The footer of the area inside the 10 px margin.
  const Rect inner{c.x + 10, c.y + 10, inner_w, ih};
  l.add = dialogs::common::dialog_footer_left_button(inner, 0, 90);
  l.cancel = dialogs::common::dialog_footer_left_button(inner, 98, 90);
  l.visible = static_cast<size_t>(std::floor(lh / 22));
  return l;
}

// With 20 rows and 15 visible, a stored 9 becomes 5. The comparison comes before the subtraction
// because the unsigned difference would wrap when all rows fit.
size_t columns_add_first(const ColumnsAddState& s, const ColumnsAddLayout& l, size_t count) {
  return std::min(s.first_row, count > l.visible ? count - l.visible : 0);
}

std::string hit_text(const ColumnsAddHit& h) {
  switch (h.kind) {
    case HitKind::Outside: return "Outside";
    case HitKind::Add: return "Add";
    case HitKind::Cancel: return "Cancel";
    case HitKind::SelectEntry: return fmt::format("SelectEntry({})", h.index);
    case HitKind::Inside: return "Inside";
  }
  return "";
}

// Captions also come back as SelectEntry, since only the row count is known here; the caller has
// to check the row's flag.
ColumnsAddHit columns_add_hit(const ColumnsAddState& s, const Rect& c, size_t count, float x, float y) {
  if (!inside(c, x, y)) return {HitKind::Outside, 0};
  const ColumnsAddLayout l = columns_add_layout(c);
  if (inside(l.add, x, y)) return {HitKind::Add, 0};
  if (inside(l.cancel, x, y)) return {HitKind::Cancel, 0};
  if (inside(l.list, x, y)) {
    const size_t i = columns_add_first(s, l, count) + static_cast<size_t>(std::floor((y - l.list.y) / 22));
    // Space under the last row of a short list gives an index past the end and falls through to
    // Inside.
    if (i < count) return {HitKind::SelectEntry, i};
  }
  return {HitKind::Inside, 0};
}

// Only the sign of lines matters, positive being up. From first row 4, with 20 rows and 15
// visible, a turn down aims at 7 and stops at 5. Zero, NaN and infinity leave the state alone.
size_t columns_add_wheel_step(ColumnsAddState& s, float lines, size_t count, size_t visible) {
  const size_t old = s.first_row;
  if (lines == 0 || !std::isfinite(lines)) return old;
  const int64_t step = lines > 0 ? -3 : 3;
  // Signed values let a step up from row 1 reach -2 and clamp to 0 instead of wrapping.
  const auto top = static_cast<int64_t>(count > visible ? count - visible : 0);
  s.first_row = static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(old) + step, 0, top));
  return old;
}

// The table index is cast to the enum, so the exchange table has to keep the enum's order.
std::optional<settings::Exchange> columns_add_exchange(std::string_view id) {
  const auto table = ck::exchange_table();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].name == id) return static_cast<settings::Exchange>(i);
  return std::nullopt;
}

bool clock_exchange_toggle(std::vector<settings::Exchange>& list, settings::Exchange e) {
  auto it = std::find(list.begin(), list.end(), e);
  if (it == list.end()) {
    list.push_back(e);
    return true;
  }
  // The last exchange stays, so toggling can never empty the list.
  if (list.size() == 1) return false;
  list.erase(it);
  return true;
}

// The mode is not checked: an id that names no exchange, a caption or a stale index gives the add
// label.
std::string_view columns_add_primary_label(const ColumnsAddState& s, const std::vector<ColumnsAddRow>& rows,
                                           const settings::ClockSettings& clock) {
  if (!s.selected || *s.selected >= rows.size()) return "Добавить";
  const auto e = columns_add_exchange(rows[*s.selected].id);
  if (!e || rows[*s.selected].flag != 0) return "Добавить";
  return std::find(clock.exchanges.begin(), clock.exchanges.end(), *e) != clock.exchanges.end() ? "Убрать"
                                                                                                 : "Добавить";
}

}  // namespace korvid::ui::dialogs::columns_add
