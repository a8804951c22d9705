// The columns tab's model: its layout, the editor rows per kind, the hit map and its lookup,
// the changed properties, the column edits, the list actions and the choice lists.
#include "korvid/ui/dialogs/panel_settings/columns.h"

#include <gtest/gtest.h>

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
using korvid::ui::render::Rect;
using P = ps::ColumnProperty;
using K = st::DomColumnKind;

namespace {

// Clears the default columns first, so indices match the list given. Apart from the kind, each
// column keeps its defaults, such as the width of 60 that later tests count on.
ps::SettingsDraft dom_of(std::initializer_list<K> kinds) {
  st::DomPanelSettings d;
  d.dom.columns.clear();
  for (K k : kinds) {
    st::ColumnConfig c;
    c.kind = k;
    d.dom.columns.push_back(c);
  }
  return d;
}

// One column with default values, whose title the last test shows to be "Time".
ps::SettingsDraft tape_time() {
  st::TapePanelSettings t;
  t.tape.columns.clear();
  t.tape.columns.push_back({});
  return t;
}

// Calls the editor's hit map directly, with the same two-pane layout the tab would have in this
// rectangle, so the list's rows and buttons are not among the results.
std::vector<ps::ColumnsTabHit> editor(const ps::SettingsDraft& d, const ps::ColumnsTabState& s, const Rect& r) {
  std::vector<ps::ColumnsTabHit> out;
  ps::columns_editor_hit_map(d, ps::settings_two_pane_layout(r), s.selected, s.collapsed, s.editor_scroll, {}, out);
  return out;
}

// Group headers are matched by group and everything else by property. For a header the property
// argument is therefore ignored, and callers pass P::Header just to fill the place.
std::optional<Rect> editor_rect(const std::vector<ps::ColumnsTabHit>& hits, ps::ColumnEditorHitKind k, P p,
                                size_t group = 0) {
  for (const auto& h : hits)
    if (const auto* e = std::get_if<ps::ColumnEditorHit>(&h.hit))
      if (e->kind == k && (k == ps::ColumnEditorHitKind::GroupHeader ? e->group == group : e->property == p))
        return h.rect;
  return std::nullopt;
}

// Works for a DOM draft only, as std::get throws on another kind, and the index is not checked.
// The reference points into the draft, so it must not outlive it or a change in the number of
// columns.
const st::ColumnConfig& col(const ps::SettingsDraft& d, size_t i) { return std::get<st::DomPanelSettings>(d).dom.columns[i]; }

// The list takes 220 px and the detail pane begins 224 px from the left edge, so 600 px leave it
// 376. The list is 110 px shorter than the pane, which makes room for the buttons, set 26 px
// apart.
TEST(ColumnActions, TwoPaneLayout) {
  auto L = ps::settings_two_pane_layout({10, 20, 600, 400});
  EXPECT_FLOAT_EQ(L.list.w, 220);
  EXPECT_FLOAT_EQ(L.detail.x, 234);
  EXPECT_FLOAT_EQ(L.detail.w, 376);
  EXPECT_FLOAT_EQ(L.list.h, 290);
  EXPECT_FLOAT_EQ(L.remove_button.y, 20 + 316);
  EXPECT_FLOAT_EQ(L.up_button.y, 20 + 342);
  EXPECT_FLOAT_EQ(L.down_button.y, 20 + 368);
  // With too little room the list narrows to the pane, the detail pane keeps its offset and a
  // width of at least 1, and the height stops at 0 instead of going to 100 - 110.
  L = ps::settings_two_pane_layout({0, 0, 200, 100});
  EXPECT_FLOAT_EQ(L.list.w, 200);
  EXPECT_FLOAT_EQ(L.detail.x, 224);
  EXPECT_FLOAT_EQ(L.detail.w, 1);
  EXPECT_FLOAT_EQ(L.list.h, 0);
}

TEST(ColumnActions, ListRowsFollowTheScroll) {
  ps::SettingsDraft d = dom_of({});
  for (int i = 0; i < 20; ++i) std::get<st::DomPanelSettings>(d).dom.columns.push_back({});
  ps::ColumnsTabState s;
  // The scroll counts rows, not pixels: 15 makes column 15 the first one listed, and the hits
  // carry the column's own index.
  s.list_scroll = 15;
  std::vector<size_t> rows;
  for (const auto& h : ps::columns_tab_hit_map(s, d, std::nullopt, {0, 0, 600, 400}))
    if (const auto* l = std::get_if<ps::ColumnListHit>(&h.hit); l && l->kind == ps::ColumnListHitKind::Row)
      rows.push_back(l->column);
  EXPECT_EQ(rows, (std::vector<size_t>{15, 16, 17, 18, 19}));
  // A scroll past the last column leaves no rows. The count takes every list hit, so what remains
  // is the buttons.
  s.list_scroll = 25;
  size_t n = 0;
  for (const auto& h : ps::columns_tab_hit_map(s, d, std::nullopt, {0, 0, 600, 400}))
    n += std::holds_alternative<ps::ColumnListHit>(h.hit);
  EXPECT_EQ(n, 4u) << "the four buttons stay";
}

TEST(ColumnActions, DetailHeightsAndGroups) {
  ps::ColumnsTabState s;
  s.selected = 0;
  // The heights fit lines of 22 px and a gap of 8 for each group: 19 lines and four gaps make 450
  // here, 11 lines and three gaps make 266 for the tape column.
  EXPECT_FLOAT_EQ(ps::column_detail_height(s, dom_of({K::Trades})), 450);
  EXPECT_FLOAT_EQ(ps::column_detail_height(s, tape_time()), 266);
  EXPECT_FLOAT_EQ(ps::column_detail_height(s, dom_of({K::Pnl})), 332);
  s.selected = 1;
  // There is just one column, so a selection of 1 points past the end and gives a height of 0.
  EXPECT_FLOAT_EQ(ps::column_detail_height(s, dom_of({K::Pnl})), 0);
  s.selected = 0;
  // Tall enough for every row, so a control that is not found is absent and not merely cut off.
  const Rect r{0, 0, 600, 900};
  EXPECT_FALSE(editor_rect(editor(dom_of({K::BookQty}), s, r), ps::ColumnEditorHitKind::GroupHeader, P::Header, 3));
  auto price = editor(dom_of({K::Price}), s, r);
  EXPECT_TRUE(editor_rect(price, ps::ColumnEditorHitKind::DropdownField, P::PriceDigits));
  // A tape column: no bar group, no bar colour row.
  auto tape = editor(tape_time(), s, r);
  EXPECT_FALSE(editor_rect(tape, ps::ColumnEditorHitKind::GroupHeader, P::Header, 1));
  EXPECT_FALSE(editor_rect(tape, ps::ColumnEditorHitKind::ColorSwatch, P::BarColor));
  EXPECT_TRUE(editor_rect(tape, ps::ColumnEditorHitKind::Toggle, P::ShowMilliseconds));
  s.collapsed[0] = true;
  // With its rows gone, the first group leaves only its 22 px header and the 8 px gap above the
  // next header.
  EXPECT_FLOAT_EQ(editor_rect(editor(dom_of({K::Price}), s, r), ps::ColumnEditorHitKind::GroupHeader, P::Header, 1)->y, 30);
}

TEST(ColumnActions, RowsAtThePaneBottomEdge) {
  ps::ColumnsTabState s;
  s.selected = 0;
  // Header (22) and three rows: the width row ends at 66.
  EXPECT_TRUE(editor_rect(editor(dom_of({K::Price}), s, {0, 0, 600, 66 - 0.005f}), ps::ColumnEditorHitKind::TitleField,
                          P::Header));
  // The pane is 0.005 px too short for the row, which is forgiven as rounding. At 0.02 px the row
  // no longer counts as fitting, and its controls leave the hit map.
  EXPECT_TRUE(editor_rect(editor(dom_of({K::Price}), s, {0, 0, 600, 66 - 0.005f}),
                          ps::ColumnEditorHitKind::WidthStepperPart, P::Width));
  EXPECT_FALSE(editor_rect(editor(dom_of({K::Price}), s, {0, 0, 600, 66 - 0.02f}),
                           ps::ColumnEditorHitKind::WidthStepperPart, P::Width));
}

TEST(ColumnActions, ChangedPropertiesAndRevertTargets) {
  ps::SettingsDraft ref = dom_of({K::Price, K::Bid});
  // Gives the second column a difference that can be recognised once it has moved.
  std::get<st::DomPanelSettings>(ref).dom.columns[1].width = 77;
  ps::SettingsDraft d = ref;
  ps::ColumnEdit e;
  e.property = P::TextColor;
  e.color = st::rgba(1, 2, 3);
  ps::apply_column_style_edit(d, 0, e);
  EXPECT_EQ(ps::column_changed_properties(d, ref, 0), (std::vector<P>{P::TextColor}));
  // An edit with no colour removes the column's own colour, which brings it back to the reference.
  e.color.reset();
  ps::apply_column_style_edit(d, 0, e);
  EXPECT_TRUE(ps::column_changed_properties(d, ref, 0).empty());
  // Without a reference there is nothing to differ from, so nothing counts as changed.
  EXPECT_TRUE(ps::column_changed_properties(d, std::nullopt, 0).empty());
  // A moved column is compared with the reference's column at the same index.
  std::optional<size_t> sel = ps::apply_column_list_action(d, 1, ps::ColumnListAction::MoveUp, 1);
  // The selection follows the moved column from 1 to 0.
  EXPECT_EQ(sel, 0u);
  // The bid column, 77 wide, now stands against the reference's price column, 60 wide. The width
  // is reported, while the different kind is not a property of its own.
  EXPECT_EQ(ps::column_changed_properties(d, ref, 0), (std::vector<P>{P::Width}));
  ps::ColumnsTabState s;
  s.selected = 0;
  bool revert = false;
  for (const auto& h : ps::columns_tab_hit_map(s, d, ref, {0, 0, 600, 900}))
    if (const auto* x = std::get_if<ps::ColumnEditorHit>(&h.hit))
      revert |= x->kind == ps::ColumnEditorHitKind::RevertProperty && x->property == P::ShowUnavailableRows;
  EXPECT_FALSE(revert) << "both bid and price start without unavailable rows";
}

// Widths come from the edit's number and are kept within 20 to 500. The other properties here use
// its value: 7 digits are cut to 4, no value means no digits set, and a period of 0 is stored as
// absent.
TEST(ColumnActions, StyleEdits) {
  struct Case {
    P p;
    double number;
    std::optional<uint64_t> value;
    float width;
    std::optional<uint8_t> digits;
    std::optional<uint64_t> period;
  } cases[] = {
      {P::Width, 10, {}, 20, {}, {}},   {P::Width, 900, {}, 500, {}, {}},
      {P::PriceDigits, 0, 7, 60, 4, {}}, {P::PriceDigits, 0, {}, 60, {}, {}},
      {P::PeriodSec, 0, 0, 60, {}, {}}, {P::PeriodSec, 0, 120, 60, {}, 120},
  };
  for (const Case& c : cases) {
    ps::SettingsDraft d = dom_of({K::Price});
    ps::ColumnEdit e;
    e.property = c.p;
    e.number = c.number;
    e.value = c.value;
    ps::apply_column_style_edit(d, 0, e);
    EXPECT_FLOAT_EQ(col(d, 0).width, c.width);
    EXPECT_EQ(col(d, 0).price_digits, c.digits);
    EXPECT_EQ(col(d, 0).period_sec, c.period);
  }
  // Properties of the other record kind change nothing.
  ps::SettingsDraft t = tape_time();
  ps::ColumnEdit bar;
  bar.property = P::ShowBar;
  bar.value = 1;
  // Comparing whole drafts also catches an edit that lands on some unrelated field.
  const ps::SettingsDraft t0 = t;
  ps::apply_column_style_edit(t, 0, bar);
  EXPECT_EQ(t, t0);
  ps::SettingsDraft d = dom_of({K::Price});
  const ps::SettingsDraft d0 = d;
  ps::ColumnEdit ms;
  ms.property = P::ShowMilliseconds;
  ms.value = 1;
  ps::apply_column_style_edit(d, 0, ms);
  // The property fits a DOM column, but there is no column 5, so the edit is dropped.
  ps::apply_column_style_edit(d, 5, bar);
  EXPECT_EQ(d, d0);
}

TEST(ColumnActions, ListActions) {
  using A = ps::ColumnListAction;
  // Removing the selected column selects the one before it, or the new first one, or nothing once
  // the list is empty. Otherwise the selection stays with its column: removing 1 turns 3 into 2,
  // and moving 4 up pushes the selected 3 down to 4. Moves past either end and a column that does
  // not exist change nothing.
  struct Case {
    size_t count;
    std::optional<size_t> sel;
    A action;
    size_t column;
    std::optional<size_t> next;
    size_t count_after;
  } cases[] = {
      {5, 2, A::Remove, 2, 1, 4}, {5, 0, A::Remove, 0, 0, 4},   {1, 0, A::Remove, 0, std::nullopt, 0},
      {5, 3, A::Remove, 1, 2, 4}, {5, std::nullopt, A::Remove, 1, std::nullopt, 4},
      {5, 0, A::MoveUp, 0, 0, 5}, {5, 4, A::MoveDown, 4, 4, 5}, {5, 2, A::MoveDown, 2, 3, 5},
      {5, 3, A::MoveUp, 4, 4, 5}, {5, 2, A::Remove, 7, 2, 5},
  };
  for (const Case& c : cases) {
    ps::SettingsDraft d = dom_of({});
    // Refers into the draft, so the size read after the action is that of the edited list.
    auto& cols = std::get<st::DomPanelSettings>(d).dom.columns;
    for (size_t i = 0; i < c.count; ++i) {
      st::ColumnConfig k;
      k.width = static_cast<float>(20 + i);
      cols.push_back(k);
    }
    EXPECT_EQ(ps::apply_column_list_action(d, c.sel, c.action, c.column), c.next)
        << static_cast<int>(c.action) << " " << c.column;
    EXPECT_EQ(cols.size(), c.count_after);
  }
  ps::SettingsDraft d = dom_of({K::Price, K::Bid});
  // The table checks selections and counts only; this shows that the columns really change places.
  ps::apply_column_list_action(d, 0, A::MoveDown, 0);
  EXPECT_EQ(col(d, 0).kind, K::Bid);
}

TEST(ColumnActions, ChoicesAndChoiceEdits) {
  EXPECT_EQ(ps::column_period_choices(120).selected, 0u);
  EXPECT_EQ(ps::column_period_choices(900).selected, 4u);
  EXPECT_EQ(ps::digits_choices(std::nullopt).selected, 0u);
  // Place 0 stands for automatic digits and the others for a digit count one lower, so 2 digits
  // are place 3. A count of 9 is treated as the highest, 4, and gives place 5.
  EXPECT_EQ(ps::digits_choices(9).selected, 5u);
  EXPECT_EQ(ps::bar_metric_choices(st::BarMetric::BookQty).selected, 7u);
  EXPECT_EQ(ps::text_align_choices(st::TextAlign::Right).items[2], "Right");
  // These properties are not edited through a choice list, so even index 0 gives no edit.
  for (P p : {P::Header, P::Width, P::TextColor, P::ShowBar, P::ShowMilliseconds, P::ShowUnavailableRows,
              P::LoadHistory})
    EXPECT_FALSE(ps::column_choice_edit(p, 0)) << static_cast<int>(p);
  // An index past the end of the list gives no edit either, so a caller must check the result
  // before using it.
  EXPECT_FALSE(ps::column_choice_edit(P::PeriodSec, 7));
  // "NoSign" on an absent sign stores it present; "auto" digits store absent.
  ps::SettingsDraft d = dom_of({K::TradesBid});
  // An absent sign already shows as the first choice, so the list alone cannot tell absent from
  // chosen.
  EXPECT_EQ(ps::trades_sign_choices(col(d, 0).trades_sign).selected, 0u);
  ps::apply_column_style_edit(d, 0, *ps::column_choice_edit(P::TradesSign, 0));
  EXPECT_EQ(col(d, 0).trades_sign, st::TradesSign::NoSign);
  ps::apply_column_style_edit(d, 0, *ps::column_choice_edit(P::PriceDigits, 3));
  EXPECT_EQ(col(d, 0).price_digits, 2u);
  ps::apply_column_style_edit(d, 0, *ps::column_choice_edit(P::PriceDigits, 0));
  EXPECT_FALSE(col(d, 0).price_digits);
  ps::apply_column_style_edit(d, 0, *ps::column_choice_edit(P::PeriodSec, 3));
  EXPECT_EQ(col(d, 0).period_sec, 300u);
}

// A column's own header wins over its kind's short title. A chart has no columns, so its list is
// empty and not an error.
TEST(ColumnActions, TitlesFallBackToTheKindsHeader) {
  ps::SettingsDraft d = dom_of({K::TradesBid, K::Marked, K::Price});
  std::get<st::DomPanelSettings>(d).dom.columns[2].header = "Цена";
  EXPECT_EQ(ps::column_titles_for_editor(d), (std::vector<std::string>{"TrdBid", "\u25cf", "Цена"}));
  EXPECT_EQ(ps::column_titles_for_editor(tape_time()), (std::vector<std::string>{"Time"}));
  EXPECT_TRUE(ps::column_titles_for_editor(st::ChartPanelSettings{}).empty());
}

}  // namespace
