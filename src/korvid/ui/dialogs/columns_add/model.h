// The columns-add dialog: its state, rows, layout, hit test, wheel and the clock's exchange
// toggle (GL-free). One dialog adds a column, an indicator or a clock exchange to its target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/clock.h"
#include "korvid/ui/dialogs/columns_add/catalog.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::columns_add {

using render::Rect;

enum class ColumnsAddMode : uint8_t { Columns = 0, Indicators = 1, Exchanges = 2 };
inline constexpr uint8_t kClockKind = 6;

struct ColumnsAddState {
  uint64_t panel = 0;              // the dialog's own panel
  std::optional<uint64_t> target;  // none: the clock's exchanges
  std::optional<size_t> selected;
  size_t first_row = 0;
  ColumnsAddMode mode = ColumnsAddMode::Columns;
  uint8_t target_kind = 0;  // 0 DOM, 1 tape, 2 chart, 6 clock
};

struct ColumnsAddRow {
  std::string id, title;
  uint8_t flag = 0;  // only rows with 0 can be chosen
};

std::string_view columns_add_title_word(ColumnsAddMode m);  // "Колонки", "Индикаторы", "Биржи"
std::string_view columns_add_log_word(ColumnsAddMode m);    // "columns", "indicators", "exchanges"
// The kinds the dialog serves: the market panels and the clock.
bool columns_add_serves(uint8_t kind);
std::string_view columns_add_kind_name(uint8_t kind);       // "DOM" .. "Часы"
std::string columns_add_title(ColumnsAddMode m, uint8_t kind);  // "Биржи: Часы"

// The catalogue of the dialog's column or indicator mode (not used for the clock's exchanges).
const AddCatalog& columns_add_catalog(const ColumnsAddState& s);
// The rows the dialog lists: the exchange picker's for the clock, else its catalogue's entries.
std::vector<ColumnsAddRow> columns_add_rows(const ColumnsAddState& s);

struct ColumnsAddLayout {
  Rect list, details, footer, add, cancel;
  size_t visible = 0;  // rows the list shows at once
};
ColumnsAddLayout columns_add_layout(const Rect& content);
// The first row shown: the state's, kept so that the last row can be reached but not passed.
size_t columns_add_first(const ColumnsAddState& s, const ColumnsAddLayout& l, size_t count);

enum class HitKind : uint8_t { Outside, Add, Cancel, SelectEntry, Inside };
struct ColumnsAddHit {
  HitKind kind = HitKind::Outside;
  size_t index = 0;
  friend bool operator==(const ColumnsAddHit&, const ColumnsAddHit&) = default;
};
std::string hit_text(const ColumnsAddHit& h);  // "SelectEntry(3)"
ColumnsAddHit columns_add_hit(const ColumnsAddState& s, const Rect& content, size_t count, float x, float y);

// The wheel: 3 rows per turn, within the rows; the old first row.
size_t columns_add_wheel_step(ColumnsAddState& s, float lines, size_t count, size_t visible);

// The exchange of a row id (its name); none for a header or an unknown id.
std::optional<settings::Exchange> columns_add_exchange(std::string_view id);
// In the list: removed unless it is the only one; else appended. Whether the list changed.
bool clock_exchange_toggle(std::vector<settings::Exchange>& list, settings::Exchange e);
// "Убрать" when the selected row's exchange is on the clock, else "Добавить".
std::string_view columns_add_primary_label(const ColumnsAddState& s, const std::vector<ColumnsAddRow>& rows,
                                           const settings::ClockSettings& clock);

}  // namespace korvid::ui::dialogs::columns_add
