/*
 * Works out the geometry, edits and dropdown lists of a column editor over a settings draft, which
 * holds either DOM columns, tape columns or a panel without columns. Reading runs from the draft
 * through column_current_value, which the change detection and column_flag build on. The hit map
 * walks the editor rows from top to bottom and tells a click's target; column_detail_height must
 * add up the same rows for the scrolled height. Writing goes the other way: a dropdown index
 * becomes a ColumnEdit in column_choice_edit, and apply_column_style_edit stores it after range
 * checks. No state is kept here, so the caller owns the draft and the view state, and must take
 * over the selection that apply_column_list_action returns.
 */
#include "korvid/ui/dialogs/panel_settings/columns.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "korvid/ui/kit/settings_tab.h"

namespace korvid::ui::dialogs::panel_settings {
namespace {

using P = ColumnProperty;
using settings::ColumnConfig;
using settings::DomColumnKind;
using settings::Rgba;
using settings::TapeColumnConfig;

// Row height and group gap in px, shared by the hit map and the height sum; kTol absorbs float
// rounding when a scrolled row lands right on a pane edge.
constexpr float kRow = 22, kGap = 8, kTol = 0.01f;

// True when the whole row fits, so a row cut by either edge takes no clicks. With top 100 and
// bottom 188, a row at 166 ends at 188 and counts, while one at 167 does not.
bool visible(float y, float top, float bottom) { return y >= top - kTol && y + kRow <= bottom + kTol; }
// The right and bottom edges are excluded, so a point on the border of two touching rects belongs
// to just one of them.
bool contains(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The accessors return null when the draft holds another kind of panel, and callers use that as
// the test of the kind. The pointer leads into the draft itself, so it must not outlive it or a
// change of its panel kind.
const std::vector<ColumnConfig>* dom_columns(const SettingsDraft& d) {
  const auto* p = std::get_if<settings::DomPanelSettings>(&d);
  return p ? &p->dom.columns : nullptr;
}
const std::vector<TapeColumnConfig>* tape_columns(const SettingsDraft& d) {
  const auto* p = std::get_if<settings::TapePanelSettings>(&d);
  return p ? &p->tape.columns : nullptr;
}
std::vector<ColumnConfig>* dom_columns(SettingsDraft& d) {
  auto* p = std::get_if<settings::DomPanelSettings>(&d);
  return p ? &p->dom.columns : nullptr;
}
std::vector<TapeColumnConfig>* tape_columns(SettingsDraft& d) {
  auto* p = std::get_if<settings::TapePanelSettings>(&d);
  return p ? &p->tape.columns : nullptr;
}

template <class E>
uint64_t u(E e) {
  return static_cast<uint64_t>(e);
}
// Widens an optional enum or small integer to the stored form of ColumnEdit::value, keeping
// "absent" distinct from zero.
template <class E>
std::optional<uint64_t> ou(const std::optional<E>& e) {
  return e ? std::optional<uint64_t>(static_cast<uint64_t>(*e)) : std::nullopt;
}

DropdownChoices choices(std::initializer_list<std::string_view> items, size_t selected) {
  DropdownChoices c;
  for (auto i : items) c.items.emplace_back(i);
  c.selected = selected;
  return c;
}

// The colour field of a column for a colour property; null for another property or a kind without it.
template <class Col>
auto* color_field(Col& c, P p) {
  using R = std::conditional_t<std::is_const_v<Col>, const std::optional<Rgba>, std::optional<Rgba>>;
  // Stays null unless a case sets it; callers take null as "this property is not a colour here".
  R* out = nullptr;
  switch (p) {
    case P::TextColor: out = &c.text_color; break;
    case P::Background: out = &c.background; break;
    case P::HeaderBackground: out = &c.header_background; break;
    case P::HeaderTextColor: out = &c.header_text_color; break;
    case P::BarColor:
      // The member test happens at compile time, so the one template also compiles for a column
      // type that has no bar colour.
      if constexpr (requires { c.bar_color; }) out = &c.bar_color;
      break;
    default: break;
  }
  return out;
}

}  // namespace

std::string_view column_property_label(ColumnProperty p) {
  // Indexed by the numeric value of ColumnProperty, so the labels must keep the order of the
  // enumerators: a new property in the middle needs its label at the same place.
  static constexpr std::array<std::string_view, 20> kLabels = {
      "Заголовок",        "Ширина, px",  "Выравнивание", "Текст",        "Фон",
      "Фон заголовка",    "Текст заголовка", "Показывать полосу", "Направление полос", "Метрика полосы",
      "Полоса",           "Знаков в цене", "Показывать",   "Знак сделки",  "Данные",
      "Миллисекунды",     "Период",      "Сторона",      "Недоступные строки", "С начала периода"};
  const auto i = static_cast<size_t>(p);
  // A value past the table gives an empty label instead of reading beyond it.
  return i < kLabels.size() ? kLabels[i] : "";
}

namespace {
// The position in this table is the dropdown kind number, and both lookups below rely on it. The
// order is not that of the enum: PriceDigits comes before TradesDisplay there but has kind 6 here,
// after DataType.
constexpr std::array<P, 9> kDropdowns = {P::TextAlign,    P::BarDirection, P::BarMetric,   P::TradesDisplay, P::TradesSign,
                                         P::DataType,     P::PriceDigits,  P::PeriodSec,   P::SideFilter};
}  // namespace

// Kind 255, the "none" of ColumnsTabState, falls past the table and gives no property.
std::optional<ColumnProperty> column_dropdown_property(uint8_t kind) {
  return kind < kDropdowns.size() ? std::optional(kDropdowns[kind]) : std::nullopt;
}
std::optional<uint8_t> column_dropdown_kind(ColumnProperty p) {
  for (size_t i = 0; i < kDropdowns.size(); ++i)
    if (kDropdowns[i] == p) return static_cast<uint8_t>(i);
  return std::nullopt;
}
// The role numbers are their own order, not the enum's: BarColor is role 2 although it comes after
// both header colours in ColumnProperty.
std::optional<uint8_t> column_color_role(ColumnProperty p) {
  switch (p) {
    case P::TextColor: return 0;
    case P::Background: return 1;
    case P::BarColor: return 2;
    case P::HeaderBackground: return 3;
    case P::HeaderTextColor: return 4;
    default: return std::nullopt;
  }
}

SettingsTwoPaneLayout settings_two_pane_layout(const Rect& r) {
  const kit::ColumnsTabLayout k = kit::columns_tab_layout(r);
  // Filled by position, and the fields are all Rects, so a swapped pair would still compile and
  // send clicks to the wrong button. The kit's editor area becomes the detail pane.
  return {r, k.add, k.list, k.remove, k.up, k.down, k.editor};
}

size_t column_count(const SettingsDraft& d) {
  if (const auto* c = dom_columns(d)) return c->size();
  if (const auto* c = tape_columns(d)) return c->size();
  return 0;
}

// The stored selection may point past the end after the draft changed; such an index counts as no
// selection.
std::optional<size_t> selected_column(const ColumnsTabState& st, const SettingsDraft& d) {
  if (!st.selected || *st.selected >= column_count(d)) return std::nullopt;
  return st.selected;
}

// Gives the rows of the last editor group in screen order. Both the hit map and
// column_detail_height take them from here, which keeps their row counts equal.
std::vector<ColumnProperty> column_specific_rows(const SettingsDraft& d, size_t column) {
  if (const auto* c = dom_columns(d); c && column < c->size()) {
    switch ((*c)[column].kind) {
      case DomColumnKind::VolumeSession: return {P::PeriodSec, P::LoadHistory, P::SideFilter};
      case DomColumnKind::Delta: return {P::PeriodSec, P::LoadHistory};
      case DomColumnKind::Price: return {P::PriceDigits};
      case DomColumnKind::Bid:
      case DomColumnKind::Ask: return {P::ShowUnavailableRows};
      case DomColumnKind::TradesBid:
      case DomColumnKind::TradesAsk: return {P::TradesDisplay, P::TradesSign, P::PeriodSec, P::LoadHistory};
      case DomColumnKind::Trades: return {P::DataType, P::PeriodSec, P::LoadHistory, P::SideFilter};
      default: return {};
    }
  }
  // On the tape, a Time column is the one kind with a row of its own.
  if (const auto* c = tape_columns(d); c && column < c->size() && (*c)[column].kind == settings::TapeColumnKind::Time)
    return {P::ShowMilliseconds};
  return {};
}

// Sums header, open rows and gap for each group, and must change together with the groups of
// columns_editor_hit_map. An uncollapsed DOM Price column gives 96 + 96 + 140 + 52 = 384: three
// rows, three rows, five colours and one specific row, each group with a 22 px header and an 8 px
// gap.
float column_detail_height(const ColumnsTabState& st, const SettingsDraft& d) {
  const auto sel = selected_column(st, d);
  if (!sel) return 0;
  const auto& c = st.collapsed;
  const bool dom = dom_columns(d) != nullptr;
  float h = kRow + (c[0] ? 0 : 3 * kRow) + kGap;
  if (dom) h += kRow + (c[1] ? 0 : 3 * kRow) + kGap;
  // The tape has four colour rows, since it lacks the bar colour.
  h += kRow + (c[2] ? 0 : (dom ? 5 : 4) * kRow) + kGap;
  const size_t spec = column_specific_rows(d, *sel).size();
  if (spec > 0) h += kRow + (c[3] ? 0 : static_cast<float>(spec) * kRow) + kGap;
  return h;
}

// ---- change detection ----

bool column_property_differs(const SettingsDraft& d, const SettingsDraft& ref, size_t column, ColumnProperty p) {
  // Drafts of different panel kinds have no common columns to compare, so nothing counts as
  // changed.
  if (d.index() != ref.index()) return false;
  const bool dom = dom_columns(d) != nullptr;
  if (!dom && !tape_columns(d)) return false;
  // Columns are matched by index, not by identity. One without a counterpart in the reference
  // shows no differences, and after a move the comparison is with whichever column the reference
  // holds at that place.
  if (column >= column_count(d) || column >= column_count(ref)) return false;
  if (dom && p == P::ShowMilliseconds) return false;
  // Values 0 to 6 (Header to HeaderTextColor) are the properties shared with the tape; from 7,
  // ShowBar, they belong to the DOM apart from ShowMilliseconds.
  if (!dom && static_cast<uint8_t>(p) >= 7 && p != P::ShowMilliseconds) return false;
  if (p == P::Width) {
    const float a = dom ? (*dom_columns(d))[column].width : (*tape_columns(d))[column].width;
    const float b = dom ? (*dom_columns(ref))[column].width : (*tape_columns(ref))[column].width;
    return !(a == b);  // a NaN is never equal
  }
  // Both edits carry the same property, so the comparison comes down to the held value. An absent
  // optional differs from a present zero.
  auto a = column_current_value(d, column, p), b = column_current_value(ref, column, p);
  return a != b;
}

std::vector<ColumnProperty> column_changed_properties(const SettingsDraft& d, const std::optional<SettingsDraft>& ref,
                                                      size_t column) {
  std::vector<ColumnProperty> out;
  if (!ref) return out;
  const bool dom = dom_columns(d) != nullptr;
  if (!dom && !tape_columns(d)) return out;
  // The bound is the number of ColumnProperty enumerators; a property added past it would never be
  // reported as changed.
  for (uint8_t i = 0; i < 20; ++i) {
    const auto p = static_cast<P>(i);
    // Skips the properties the panel kind lacks, by the same rule as column_property_differs.
    if (dom ? p == P::ShowMilliseconds : (i >= 7 && p != P::ShowMilliseconds)) continue;
    if (column_property_differs(d, *ref, column, p)) out.push_back(p);
  }
  // Tested DOM 0..14 then 16..19; tape 0..6 then 15: the loop above already runs in that order.
  return out;
}

// ---- hit map ----

void columns_editor_hit_map(const SettingsDraft& d, const SettingsTwoPaneLayout& L, std::optional<size_t> selected,
                            const std::array<bool, 4>& collapsed, float editor_scroll,
                            const std::vector<ColumnProperty>& changed, std::vector<ColumnsTabHit>& out) {
  if (!selected || *selected >= column_count(d)) return;
  const bool dom = dom_columns(d) != nullptr;
  const Rect& P0 = L.detail;
  const float top = P0.y, bottom = P0.y + P0.h;
  // Controls are placed from R, the right edge inset by 4 px. Each ends at R - 32, which leaves
  // room for the revert button at R - 24 to R - 8.
  const float X = P0.x + 4, W = P0.w - 8, R = X + W;
  // Scrolling starts the walk above the pane; rows that are still outside it are then skipped one
  // by one.
  float Y = P0.y - editor_scroll;
  auto is_changed = [&](P p) { return std::find(changed.begin(), changed.end(), p) != changed.end(); };
  auto editor = [&](ColumnEditorHitKind k, P p, uint8_t part, Rect r, size_t group = 0) {
    out.push_back({ColumnEditorHit{k, p, part, group}, r});
  };
  // A revert button exists just for a changed property. Its 16 px square sits 3 px down, centred
  // in the 22 px row.
  auto revert = [&](P p) {
    if (is_changed(p)) editor(ColumnEditorHitKind::RevertProperty, p, 0, {R - 24, Y + 3, 16, 16});
  };
  auto row = [&](P p) {
    // A hidden row still advances Y, otherwise the rows after it would slide up into its place.
    if (!visible(Y, top, bottom)) {
      Y += kRow;
      return;
    }
    switch (p) {
      case P::Header: editor(ColumnEditorHitKind::TitleField, p, 0, {R - 192, Y, 160, 22}); break;
      case P::Width:
        // Three touching parts: 0 on the left, 1 in the middle, 2 on the right. The 60 px middle
        // runs from R - 114 to R - 54, where part 2 begins.
        editor(ColumnEditorHitKind::WidthStepperPart, p, 0, {R - 136, Y, 22, 22});
        editor(ColumnEditorHitKind::WidthStepperPart, p, 1, {R - 114, Y, 60, 22});
        editor(ColumnEditorHitKind::WidthStepperPart, p, 2, {R - 54, Y, 22, 22});
        break;
      case P::ShowBar:
      case P::ShowMilliseconds:
      case P::ShowUnavailableRows:
      case P::LoadHistory: editor(ColumnEditorHitKind::Toggle, p, 0, {R - 46, Y + 4, 14, 14}); break;
      case P::TextColor:
      case P::Background:
      case P::BarColor:
      case P::HeaderBackground:
      case P::HeaderTextColor: editor(ColumnEditorHitKind::ColorSwatch, p, 0, {R - 54, Y, 22, 22}); break;
      // Any property without a case above becomes a dropdown, so a new kind of control needs its
      // own case here.
      default: editor(ColumnEditorHitKind::DropdownField, p, 0, {R - 160, Y, 128, 22}); break;
    }
    revert(p);
    Y += kRow;
  };
  // The header spans the full pane width without the inset. Its P::Header is a mere filler: the
  // group index tells which group was hit.
  auto group = [&](size_t g, std::initializer_list<P> rows, const std::vector<P>* extra = nullptr) {
    if (visible(Y, top, bottom)) editor(ColumnEditorHitKind::GroupHeader, P::Header, 0, {P0.x, Y, P0.w, 22}, g);
    Y += kRow;
    if (!collapsed[g]) {
      for (P p : rows) row(p);
      // The specific rows are known at run time, so they come as a vector rather than an
      // initializer list.
      if (extra)
        for (P p : *extra) row(p);
    }
    Y += kGap;
  };
  group(0, {P::Header, P::Width, P::TextAlign});
  if (dom) group(1, {P::ShowBar, P::BarDirection, P::BarMetric});
  if (dom) group(2, {P::TextColor, P::Background, P::BarColor, P::HeaderBackground, P::HeaderTextColor});
  else group(2, {P::TextColor, P::Background, P::HeaderBackground, P::HeaderTextColor});
  // Held in a local because group takes a pointer to it, and its emptiness decides whether the
  // fourth group exists at all.
  const std::vector<P> spec = column_specific_rows(d, *selected);
  if (!spec.empty()) group(3, {}, &spec);
}

std::vector<ColumnsTabHit> columns_tab_hit_map(const ColumnsTabState& st, const SettingsDraft& d,
                                               const std::optional<SettingsDraft>& reference, const Rect& content) {
  std::vector<ColumnsTabHit> out;
  const SettingsTwoPaneLayout L = settings_two_pane_layout(content);
  out.push_back({ColumnListHit{ColumnListHitKind::AddButton, 0}, L.add_button});
  const size_t n = column_count(d);
  // Counts whole rows: a list 100 px high shows 4, and the 12 px left over take no clicks.
  const auto V = static_cast<size_t>(std::floor(L.list.h / kRow));
  // list_scroll counts rows, unlike editor_scroll, which is in px. With a scroll of 3 and room for
  // 4, columns 3 to 6 sit at places 0 to 3, fewer if the list ends sooner.
  for (size_t i = 0; i < V && st.list_scroll + i < n; ++i)
    out.push_back({ColumnListHit{ColumnListHitKind::Row, st.list_scroll + i},
                   {L.list.x, L.list.y + kRow * static_cast<float>(i), L.list.w, kRow}});
  // The buttons are added even with no selection or an empty list, and their column 0 is a filler.
  // The handler has to take the column to act on from the selection.
  out.push_back({ColumnListHit{ColumnListHitKind::RemoveButton, 0}, L.remove_button});
  out.push_back({ColumnListHit{ColumnListHitKind::MoveUpButton, 0}, L.up_button});
  out.push_back({ColumnListHit{ColumnListHitKind::MoveDownButton, 0}, L.down_button});
  // The raw selection is enough here: for a stale index the changed list comes out empty and the
  // editor map adds nothing.
  if (st.selected) {
    const auto changed = column_changed_properties(d, reference, *st.selected);
    columns_editor_hit_map(d, L, st.selected, st.collapsed, st.editor_scroll, changed, out);
  }
  return out;
}

std::optional<std::variant<ColumnListHit, ColumnEditorHit>> columns_tab_hit(
    const ColumnsTabState& st, const SettingsDraft& d, const std::optional<SettingsDraft>& reference,
    const Rect& content, float x, float y) {
  // The first match wins, so the order in which the map is built decides between overlapping
  // rects. The hit is copied out because the map is a temporary.
  for (const ColumnsTabHit& h : columns_tab_hit_map(st, d, reference, content))
    if (contains(h.rect, x, y)) return h.hit;
  return std::nullopt;
}

// ---- edits ----

std::optional<ColumnEdit> column_choice_edit(ColumnProperty p, size_t index) {
  // An edit with an absent value is still an edit: it clears the property. Returning nullopt from
  // the function instead means the index is not a valid choice.
  auto with = [&](std::optional<uint64_t> v) {
    ColumnEdit e;
    e.property = p;
    e.value = v;
    return e;
  };
  switch (p) {
    case P::TextAlign:
    case P::SideFilter:
    case P::TradesDisplay:
      if (index <= 2) return with(index);
      return std::nullopt;
    case P::BarDirection:
    case P::TradesSign:
      if (index <= 1) return with(index);
      return std::nullopt;
    case P::DataType:
      if (index <= 4) return with(index);
      return std::nullopt;
    // Entry 0 is "auto" and stores nothing, so the stored value is the index less one: index 3
    // stores 2, and the last index, 7, stores 6, the maximum the apply step accepts.
    case P::BarMetric:
      if (index == 0) return with(std::nullopt);
      if (index <= 7) return with(index - 1);
      return std::nullopt;
    case P::PriceDigits:
      if (index == 0) return with(std::nullopt);
      if (index <= 5) return with(index - 1);
      return std::nullopt;
    // Stores seconds rather than an index: index 3 takes kPeriodChoices[2], which is 300.
    case P::PeriodSec:
      if (index == 0) return with(std::nullopt);
      if (index <= kPeriodChoices.size()) return with(kPeriodChoices[index - 1]);
      return std::nullopt;
    default: return std::nullopt;
  }
}

namespace {

// Handles the properties both column types share; one that has no field in the type is ignored.
template <class Col>
void apply_common(Col& c, const ColumnEdit& e) {
  switch (e.property) {
    case P::Header: c.header = e.text; break;
    // A width of 5 becomes 20 and one of 900 becomes 500. The NaN test is needed because clamp's
    // comparisons are false for NaN, which would pass straight through.
    case P::Width: {
      // A NaN width stays as it is.
      if (!std::isnan(e.number)) c.width = static_cast<float>(std::clamp(e.number, kColumnWidthMin, kColumnWidthMax));
      break;
    }
    case P::TextAlign:
      // Alignment is not optional in the column, so an absent or too large value leaves the old
      // one.
      if (e.value && *e.value <= 2) c.text_align = static_cast<settings::TextAlign>(*e.value);
      break;
    default:
      // An edit without a colour is assigned as well, and so clears the column's own colour.
      if (auto* f = color_field(c, e.property)) *f = e.color;
      break;
  }
}

// A value above max gives "absent", so for the optional fields a bad value clears the setting,
// whereas the plain enums keep theirs.
template <class E>
std::optional<E> opt_enum(const std::optional<uint64_t>& v, uint64_t max) {
  if (!v || *v > max) return std::nullopt;
  return static_cast<E>(*v);
}

}  // namespace

// Writes one property into the column; an index past the end or a property the panel kind lacks
// changes nothing.
void apply_column_style_edit(SettingsDraft& d, size_t column, const ColumnEdit& e) {
  if (auto* cols = dom_columns(d)) {
    if (column >= cols->size()) return;
    ColumnConfig& c = (*cols)[column];
    // A missing value counts as off.
    const bool flag = e.value.value_or(0) != 0;
    switch (e.property) {
      case P::ShowBar: c.show_bar = flag; break;
      case P::BarDirection:
        if (e.value && *e.value <= 1) c.bar_direction = static_cast<settings::BarDirection>(*e.value);
        break;
      case P::BarMetric: c.bar_metric = opt_enum<settings::BarMetric>(e.value, 6); break;
      case P::PriceDigits:
        // The limit is applied at 64 bits before narrowing: 256 becomes 4, while narrowing first
        // would have turned it into 0.
        c.price_digits = e.value ? std::optional<uint8_t>(static_cast<uint8_t>(std::min<uint64_t>(*e.value, 4)))
                                 : std::nullopt;
        break;
      case P::TradesDisplay: c.trades_display = opt_enum<settings::TradesDisplay>(e.value, 2); break;
      case P::TradesSign: c.trades_sign = opt_enum<settings::TradesSign>(e.value, 1); break;
      case P::DataType: c.data_type = opt_enum<settings::ColumnDataType>(e.value, 4); break;
      // Zero is stored as absent, meaning the session. Other periods are kept as given, even one
      // the dropdown does not offer, such as 45.
      case P::PeriodSec: c.period_sec = e.value && *e.value > 0 ? e.value : std::nullopt; break;
      case P::SideFilter:
        if (e.value && *e.value <= 2) c.side_filter = static_cast<settings::SideFilter>(*e.value);
        break;
      case P::ShowUnavailableRows: c.show_unavailable_rows = flag; break;
      case P::LoadHistory: c.load_history = flag; break;
      case P::ShowMilliseconds: break;
      default: apply_common(c, e); break;
    }
    return;
  }
  if (auto* cols = tape_columns(d)) {
    if (column >= cols->size()) return;
    TapeColumnConfig& c = (*cols)[column];
    // The tape takes this flag and the shared properties 0 to 6; the rest are dropped.
    if (e.property == P::ShowMilliseconds) c.show_milliseconds = e.value.value_or(0) != 0;
    else if (static_cast<uint8_t>(e.property) <= 6) apply_common(c, e);
  }
}

// The reading counterpart of apply_column_style_edit: applying the result of a reference column
// reverts that property. An outer nullopt means the column or property does not exist, while an
// edit with an empty value means the property exists but is unset.
std::optional<ColumnEdit> column_current_value(const SettingsDraft& d, size_t column, ColumnProperty p) {
  ColumnEdit e;
  e.property = p;
  // Generic so that it reads both column types; it fills the shared e, and each return copies it.
  auto common = [&](const auto& c) -> std::optional<ColumnEdit> {
    switch (p) {
      case P::Header: e.text = c.header; return e;
      case P::Width: e.number = c.width; return e;
      case P::TextAlign: e.value = u(c.text_align); return e;
      default:
        if (const auto* f = color_field(c, p)) {
          e.color = *f;
          return e;
        }
        return std::nullopt;
    }
  };
  if (const auto* cols = dom_columns(d)) {
    if (column >= cols->size()) return std::nullopt;
    const ColumnConfig& c = (*cols)[column];
    switch (p) {
      // The bool converts to 0 or 1, the form in which the apply step reads flags.
      case P::ShowBar: e.value = c.show_bar; return e;
      case P::BarDirection: e.value = u(c.bar_direction); return e;
      case P::BarMetric: e.value = ou(c.bar_metric); return e;
      case P::PriceDigits: e.value = ou(c.price_digits); return e;
      case P::TradesDisplay: e.value = ou(c.trades_display); return e;
      case P::TradesSign: e.value = ou(c.trades_sign); return e;
      case P::DataType: e.value = ou(c.data_type); return e;
      case P::PeriodSec: e.value = c.period_sec; return e;
      case P::SideFilter: e.value = u(c.side_filter); return e;
      case P::ShowUnavailableRows: e.value = c.show_unavailable_rows; return e;
      case P::LoadHistory: e.value = c.load_history; return e;
      case P::ShowMilliseconds: return std::nullopt;
      default: return common(c);
    }
  }
  if (const auto* cols = tape_columns(d)) {
    if (column >= cols->size()) return std::nullopt;
    const TapeColumnConfig& c = (*cols)[column];
    if (p == P::ShowMilliseconds) {
      e.value = c.show_milliseconds;
      return e;
    }
    if (static_cast<uint8_t>(p) > 6) return std::nullopt;
    return common(c);
  }
  return std::nullopt;
}

// Nullopt means the column has no such flag, as for ShowBar on the tape; false means the flag is
// there and off.
std::optional<bool> column_flag(const SettingsDraft& d, size_t column, ColumnProperty p) {
  if (p != P::ShowBar && p != P::ShowMilliseconds && p != P::ShowUnavailableRows && p != P::LoadHistory)
    return std::nullopt;
  auto e = column_current_value(d, column, p);
  if (!e) return std::nullopt;
  return e->value.value_or(0) != 0;
}

// Changes the list and returns the selection that still points at the same column. An action that
// is out of range returns the selection untouched.
std::optional<size_t> apply_column_list_action(SettingsDraft& d, std::optional<size_t> sel, ColumnListAction a,
                                               size_t column) {
  auto act = [&](auto& cols) -> std::optional<size_t> {
    const size_t n = cols.size();
    switch (a) {
      case ColumnListAction::Remove: {
        if (column >= n) return sel;
        cols.erase(cols.begin() + static_cast<std::ptrdiff_t>(column));
        // Tested after the erase, so removing the last remaining column leaves nothing selected.
        if (!sel || cols.empty()) return std::nullopt;
        // Removing the selected column selects the one before it, or the new first one: 2 gives 1,
        // 0 stays 0. Removing column 0 while 3 is selected gives 2, since the later columns shift
        // down.
        if (*sel == column) return column > 0 ? column - 1 : 0;
        if (column < *sel) return *sel - 1;
        return sel;
      }
      case ColumnListAction::MoveUp:
        if (column == 0 || column >= n) return sel;
        std::swap(cols[column], cols[column - 1]);
        // The selection follows whichever of the two swapped columns it was on. An empty selection
        // equals no index and passes through.
        if (sel == column) return column - 1;
        if (sel == column - 1) return column;
        return sel;
      case ColumnListAction::MoveDown:
        // Written as column + 1 so that an empty list is covered without n - 1 wrapping around.
        if (column + 1 >= n) return sel;
        std::swap(cols[column], cols[column + 1]);
        if (sel == column) return column + 1;
        if (sel == column + 1) return column;
        return sel;
    }
    return sel;
  };
  if (auto* c = dom_columns(d)) return act(*c);
  if (auto* c = tape_columns(d)) return act(*c);
  // A draft without columns has nothing to select, so the passed selection is dropped.
  return std::nullopt;
}

// ---- choices ----

DropdownChoices bar_metric_choices(std::optional<settings::BarMetric> v) {
  // The names stand in the order of the stored values after "auto", hence the shift by one that
  // column_choice_edit undoes: stored 2 shows entry 3.
  return choices({"auto", "VolumeSession", "BidQty", "AskQty", "TradesBidVol", "TradesAskVol", "Delta", "BookQty"},
                 v ? static_cast<size_t>(*v) + 1 : 0);
}
size_t period_choice_index(std::optional<uint64_t> period) {
  // The test of period inside the loop condition guards the dereference; without a period the loop
  // never runs.
  for (size_t i = 0; period && i < kPeriodChoices.size(); ++i)
    if (kPeriodChoices[i] == *period) return i + 1;
  return 0;
}
DropdownChoices column_period_choices(std::optional<uint64_t> v) {
  // The labels after "Session" must match kPeriodChoices one for one. A stored 300 shows "5m"; a
  // period not offered, such as 45, shows "Session".
  return choices({"Session", "30s", "1m", "5m", "15m", "30m", "1h"}, period_choice_index(v));
}
DropdownChoices side_filter_choices(settings::SideFilter v) {
  // A value beyond the list selects its last entry, so the selected index stays within the items.
  return choices({"Both", "Bid", "Ask"}, std::min<size_t>(static_cast<size_t>(v), 2));
}
DropdownChoices trades_sign_choices(std::optional<settings::TradesSign> v) {
  // There is no "auto" entry here, so an unset sign shows as the first one, the same as a stored
  // 0.
  return choices({"NoSign", "WithSign"}, v ? std::min<size_t>(static_cast<size_t>(*v), 1) : 0);
}
DropdownChoices digits_choices(std::optional<uint8_t> v) {
  // Unset shows "auto"; a stored 2 shows entry 3, labelled "2", and anything above 4 shows "4".
  return choices({"auto", "0", "1", "2", "3", "4"}, v ? std::min<size_t>(*v, 4) + 1 : 0);
}
DropdownChoices bar_direction_choices(settings::BarDirection v) {
  return choices({"LeftToRight", "RightToLeft"}, std::min<size_t>(static_cast<size_t>(v), 1));
}
DropdownChoices trades_display_choices(std::optional<settings::TradesDisplay> v) {
  return choices({"Volume", "Count", "Both"}, v ? std::min<size_t>(static_cast<size_t>(*v), 2) : 0);
}
DropdownChoices trades_data_type_choices(std::optional<settings::ColumnDataType> v) {
  return choices({"Volume", "Purchases", "Sales", "Count", "Delta"}, v ? std::min<size_t>(static_cast<size_t>(*v), 4) : 0);
}
DropdownChoices text_align_choices(settings::TextAlign v) {
  return choices({"Left", "Center", "Right"}, std::min<size_t>(static_cast<size_t>(v), 2));
}

// Picks the list and its current entry from the column's stored value; an index past the end gives
// none.
std::optional<DropdownChoices> column_choices(const SettingsDraft& d, size_t column, ColumnProperty p) {
  if (const auto* cols = dom_columns(d); cols && column < cols->size()) {
    const ColumnConfig& c = (*cols)[column];
    switch (p) {
      case P::TextAlign: return text_align_choices(c.text_align);
      case P::BarDirection: return bar_direction_choices(c.bar_direction);
      case P::BarMetric: return bar_metric_choices(c.bar_metric);
      case P::PriceDigits: return digits_choices(c.price_digits);
      case P::TradesDisplay: return trades_display_choices(c.trades_display);
      case P::TradesSign: return trades_sign_choices(c.trades_sign);
      case P::DataType: return trades_data_type_choices(c.data_type);
      case P::PeriodSec: return column_period_choices(c.period_sec);
      case P::SideFilter: return side_filter_choices(c.side_filter);
      default: return std::nullopt;
    }
  }
  // Alignment is the single dropdown property a tape column has.
  if (const auto* cols = tape_columns(d); cols && column < cols->size() && p == P::TextAlign)
    return text_align_choices((*cols)[column].text_align);
  return std::nullopt;
}

std::vector<std::string> column_titles_for_editor(const SettingsDraft& d) {
  std::vector<std::string> out;
  if (const auto* cols = dom_columns(d)) {
    // Indexed by the numeric value of the column's kind, so the titles must keep the order of
    // DomColumnKind.
    static constexpr std::array<std::string_view, 12> kDom = {"PnL", "Vol",    "Delta",  "Price", "Bid",  "Ask",
                                                              "Book", "TrdBid", "TrdAsk", "Note",  "\u25cf", "Trades"};
    for (const auto& c : *cols) {
      const auto k = static_cast<size_t>(c.kind);
      // A header typed by the user wins. A kind past the table gives an empty title rather than no
      // entry, so that titles and columns keep the same indices.
      out.push_back(!c.header.empty() ? c.header : k < kDom.size() ? std::string(kDom[k]) : std::string());
    }
  } else if (const auto* cols = tape_columns(d)) {
    // The same rule for the tape, in the order of TapeColumnKind.
    static constexpr std::array<std::string_view, 4> kTape = {"Time", "Price", "Qty", "\u00d7"};
    for (const auto& c : *cols) {
      const auto k = static_cast<size_t>(c.kind);
      out.push_back(!c.header.empty() ? c.header : k < kTape.size() ? std::string(kTape[k]) : std::string());
    }
  }
  return out;
}

}  // namespace korvid::ui::dialogs::panel_settings
