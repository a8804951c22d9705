// Geometry and hit test of the instrument picker window: search field, source field, filter
// tabs, column header and table over the dialog body, the source list that opens below the
// source field, and the columns. The drawing lays out the same rectangles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/model/instrument_picker.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::instrument_picker {

using render::Rect;

struct InstrumentPickerLayout {
  std::vector<Rect> buttons;
  Rect search, source, button_row, header, list;
};
InstrumentPickerLayout instrument_picker_layout(const Rect& body, std::uint64_t buttons);

struct InstrumentPickerHit {
  enum class Kind : uint8_t { Outside, Choice, Account, Search, Filter, Select, Cancel, Header, Row, Inside };
  Kind kind = Kind::Inside;
  uint64_t index = 0;             // Choice, Header, Row
  model::InstrumentFilter filter;  // Filter
  friend bool operator==(const InstrumentPickerHit&, const InstrumentPickerHit&) = default;
};
// "Row(3)", "Filter(Other(TQBR))", "Inside".
std::string instrument_picker_hit_text(const InstrumentPickerHit& h);

// A filter tab's label: "Все", "Акции", "Фьючерсы" or the class itself.
std::string instrument_filter_label(const model::InstrumentFilter& f);

// The confirm button's text, drawn and named: "Создать" for a new panel, "Выбрать" otherwise.
std::string_view instrument_picker_confirm_label(const model::InstrumentPickerState& s);

// The column edges over the header (nine, the last at the right end).
std::array<float, 9> instrument_picker_column_edges(const render::Rect& header);
// The source list's rows while it is open (none when there are no sources or no room).
std::vector<render::Rect> instrument_picker_source_list_rows(const InstrumentPickerLayout& l, uint64_t sources);
// Whole 22-px rows of the table.
uint64_t instrument_picker_room(const InstrumentPickerLayout& l);
// The table's rows in a content rectangle `h` high.
uint64_t instrument_picker_room_for_height(float h);

InstrumentPickerLayout instrument_picker_layout_of(const dialogs::common::DialogLayout& d,
                                                   const model::InstrumentPickerState& s);
InstrumentPickerHit instrument_picker_hit(const dialogs::common::DialogLayout& d, float px, float py,
                                          const model::InstrumentPickerState& s);

}  // namespace korvid::ui::dialogs::instrument_picker
