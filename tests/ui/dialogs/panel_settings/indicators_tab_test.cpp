// The indicators tab: its rows, lists, bounds and edits on a chart record, and the tab driven
// through the window's press, key and wheel links on a shared workspace as the App drives it.
#include "korvid/ui/dialogs/panel_settings/indicators_tab.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fake_ui.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/window.h"

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
namespace model = korvid::ui::model;
namespace kit = korvid::ui::kit;
using korvid::ui::render::Rect;
using model::PanelKind;
using P = ps::IndicatorParamId;
using K = st::IndicatorKind;

namespace {

// Only the kind and the pane are set; the remaining fields keep their defaults, among them a
// period of 20 that later labels and steps count on. The pane defaults to Overlay even for kinds
// such as Macd, so a case that needs a separate pane for Sma or Volume has to ask for it.
st::IndicatorConfig ind(K k, st::IndicatorPane pane = st::IndicatorPane::Overlay) {
  st::IndicatorConfig c;
  c.kind = k;
  c.pane = pane;
  return c;
}

// Lays out the whole settings window for a chart that holds just this indicator and collects the
// labels found in the detail column, top to bottom. The panel id 7777 differs from the fixture's
// 90, so the tab state the fixture edits plays no part here.
std::vector<std::string> row_labels(const st::IndicatorConfig& c) {
  std::vector<std::string> out;
  const Rect content{0, 28, 553, 836};
  ps::IndicatorsTabState s;
  st::ChartPanelSettings chart;
  chart.chart.indicators = {c};
  ps::SettingsWindowState w;
  w.target_kind = PanelKind::Chart;
  w.tab = ps::SettingsTab::Indicators;
  w.target = 1;
  // Items further left than 224 belong to the indicator list, so they are skipped. A stepper row
  // also yields its minus and plus buttons as items of their own; dropping labels with " −" or "
  // +" leaves one entry per row.
  for (const auto& item : ps::settings_window_items(w, 7777, {0, 0, 560, 900}, ps::SettingsDraft{chart}))
    if (item.rect.x > content.x + 224 && item.label.find(" \u2212") == std::string::npos &&
        item.label.find(" +") == std::string::npos)
      out.push_back(item.label);
  return out;
}

// ---- through the window's links ----

constexpr uint64_t kSettingsPanel = 90, kChart = 7;
// find and press both lay the window out in this rectangle. If they used different ones, the
// centre of a found item would miss it when pressed.
const Rect kWindow{0, 0, 560, 900};

// A font-free text measure: half the size for each byte, so "abcd" at size 10 is 20 wide. It
// counts bytes, and a Cyrillic letter in UTF-8 therefore counts as two.
float width(std::string_view t, float size) { return static_cast<float>(t.size()) * size * 0.5f; }

// Drives the tab end to end: a press or key goes through the window's links, the edit lands in the
// shared workspace, and chart() reads it back from there. The ui member must stay declared before
// room, because room is built from it and members are initialised in declaration order.
struct IndicatorsTab : ::testing::Test {
  korvid::test::FakeSettingsUi ui;
  ps::Room room = ui.bound_room();
  korvid::ui::render::UiMetrics metrics{};

  // The order matters: the workspace and settings handles must be filled before snapshot() is
  // called for the new window, since snapshot() reads both.
  void SetUp() override {
    model::Workspace ws;
    model::WindowState w;
    w.name = "main";
    auto chart = model::PanelState::make(kChart, PanelKind::Chart, "BTCUSDT");
    st::ChartPanelSettings own;
    // The tests rely on these positions: index 0 is the SMA on the price area and is selected at
    // the start, index 1 is the RSI in its own pane.
    own.chart.indicators = {ind(K::Sma), ind(K::Rsi, st::IndicatorPane::Pane)};
    chart.chart_settings = own;
    (void)model::panel_map_insert(w.panels, w.panel_id_hint, std::move(chart));
    ws.add_window("main", std::move(w));
    ui.handles.settings = korvid::make_shared_value<st::Settings>(st::Settings{});
    ui.handles.workspace = korvid::make_shared_value<model::Workspace>(std::move(ws));
    // The period is part of the label, so a list row is found under a new name after an edit: "SMA
    // 20" becomes "SMA 55". Kinds other than Sma are labelled "RSI".
    ps::indicator_names().label = [](const st::IndicatorConfig& c) {
      return std::string(c.kind == K::Sma ? "SMA" : "RSI") + " " + std::to_string(c.params.period);
    };
    ps::indicator_names().color = [](K, const korvid::ui::render::UiMetrics&) {
      return korvid::ui::render::packed_rgba(1, 2, 3, 255);
    };
    // The names table is shared between tests while metrics is a member of this fixture object, so
    // the pointer has to be set again for each test.
    ps::indicator_names().metrics = &metrics;
    // Tab state is kept by panel id outside the fixture. Without this drop, the selection, scroll
    // or open list of an earlier test would carry over into the next.
    ps::tabs_state_drop(kSettingsPanel);
    room.windows[kSettingsPanel] = ps::settings_window_new(PanelKind::Chart, kChart, snapshot());
    state().tab = ps::SettingsTab::Indicators;
  }
  ps::SettingsWindowState& state() { return room.windows[kSettingsPanel]; }
  ps::TabsState& tabs() { return ps::tabs_state(kSettingsPanel); }
  // Reads the chart's record afresh from the workspace, so a call after a press sees what the
  // press wrote. The result of the panel lookup is dereferenced directly; the panel kChart must be
  // there.
  std::optional<ps::SettingsDraft> snapshot() {
    auto ws = ui.handles.workspace->read();
    auto s = ui.handles.settings->read();
    return ps::panel_settings_snapshot(*model::workspace_panel(*ws, kChart), *s, std::nullopt);
  }
  // Returns a copy: changing it does not reach the workspace. std::get throws if the snapshot
  // holds another kind's settings.
  st::ChartSettings chart() { return std::get<st::ChartPanelSettings>(*snapshot()).chart; }
  // Builds the click items from the current state and record and returns the first with exactly
  // this label. Rectangles go stale after an edit or scroll, so look an item up again each time.
  // An empty result also serves as proof that a row is hidden or covered by an open list.
  std::optional<Rect> find(const std::string& label) {
    for (const auto& c : ps::settings_window_items(state(), kSettingsPanel, kWindow, snapshot()))
      if (c.label == label) return c.rect;
    return std::nullopt;
  }
  // Clicks the centre of the labelled item. A failed ASSERT here leaves only this helper, not the
  // test that called it, so later checks in that test still run.
  void press(const std::string& label) {
    const auto r = find(label);
    ASSERT_TRUE(r) << "no item " << label;
    ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, r->x + r->w / 2, r->y + r->h / 2, 13, width));
  }
  // Sends one key event per byte, which fits the ASCII digits and signs typed here but not
  // multi-byte characters.
  void type(std::string_view text) {
    for (char c : text) ps::key(ui, room, kSettingsPanel, {static_cast<uint32_t>(c)});
  }
};

TEST_F(IndicatorsTab, RowsByKind) {
  struct Case {
    st::IndicatorConfig c;
    std::vector<std::string> rows;
  };
  // The height row depends on more than the stored pane: Sma gets it only with Pane, while Macd
  // and Stochastic show it although they are passed with the Overlay default. Volume in a pane has
  // no period, colour or width, and its height is a percentage.
  const std::vector<Case> cases = {
      {ind(K::Sma), {"Период", "Цвет: цвет", "Толщина", "Показывать"}},
      {ind(K::Sma, st::IndicatorPane::Pane), {"Период", "Цвет: цвет", "Толщина", "Показывать", "Высота панели"}},
      {ind(K::Macd), {"Быстрый", "Медленный", "Сигнал", "Цвет: цвет", "Толщина", "Показывать", "Высота панели"}},
      {ind(K::Stochastic),
       {"Период", "%K сглаж.", "%D сглаж.", "Уровень снизу", "Уровень сверху", "Цвет: цвет", "Толщина", "Показывать",
        "Высота панели"}},
      {ind(K::Volume, st::IndicatorPane::Pane), {"Показывать", "Высота панели, %"}},
  };
  for (const Case& c : cases) EXPECT_EQ(row_labels(c.c), c.rows) << static_cast<int>(c.c.kind);
}

TEST_F(IndicatorsTab, ChoiceSelections) {
  struct Case {
    P param;
    std::function<void(st::IndicatorConfig&)> set;
    std::string shown;
  };
  // A deviation is stored in tenths and shown as the first entry not below it: 23 gives 2.5, and 6
  // gives 1.0 although 0.5 is nearer. Widths go the other way: 1.25 and 2.5, halfway between
  // entries, show the lower one. A width of 5 shows the largest entry, and NaN shows 1.5.
  const std::vector<Case> cases = {
      {P::Deviation, [](auto& c) { c.params.std_x10 = 23; }, "2.5"},
      {P::Deviation, [](auto& c) { c.params.std_x10 = 5; }, "0.5"},
      {P::Deviation, [](auto& c) { c.params.std_x10 = 6; }, "1.0"},
      {P::Deviation, [](auto& c) { c.params.std_x10 = 46; }, "5.0"},
      {P::Width, [](auto& c) { c.width = 1.25f; }, "1.0"},
      {P::Width, [](auto& c) { c.width = 2.5f; }, "2.0"},
      {P::Width, [](auto& c) { c.width = 5; }, "3.0"},
      {P::Width, [](auto& c) { c.width = NAN; }, "1.5"},
      {P::ProfileMode, [](auto& c) { c.params.profile_mode = st::ProfileMode::Range; }, "Диапазон"},
      {P::ProfilePeriod, [](auto& c) { c.params.profile_period = st::ProfilePeriod::Session; }, "Сессия"},
      {P::ProfilePeriod, [](auto& c) { c.params.profile_period = st::ProfilePeriod::Week; }, "Неделя"},
      {P::ProfileSide, [](auto& c) { c.params.profile_side = st::ProfileSide::Left; }, "влево"},
  };
  for (const Case& c : cases) {
    st::IndicatorConfig cfg = ind(K::VolumeProfile);
    c.set(cfg);
    const auto ch = ps::indicator_param_choices(cfg, c.param);
    ASSERT_TRUE(ch);
    EXPECT_EQ(ch->items.at(ch->selected), c.shown) << ps::indicator_param_name(c.param);
  }
  // A period is a number row, so it has no list at all and the result is empty, not a list without
  // entries.
  EXPECT_FALSE(ps::indicator_param_choices(ind(K::Sma), P::Period));
}

TEST_F(IndicatorsTab, EditsHoldToBounds) {
  struct Case {
    P param;
    uint32_t stored;
    int step;
    uint32_t want;
  };
  // The profile scale steps along a ladder, not by one: 7 goes up to 10 or down to 5, and 0 counts
  // as 1, so one step up gives 2. The other rows hold at their limits. A stored period of 1 is
  // first taken as 2, hence 3 after one step.
  const std::vector<Case> steps = {
      {P::ProfileScale, 0, 1, 2},   {P::ProfileScale, 0, -1, 1},   {P::ProfileScale, 7, 1, 10},
      {P::ProfileScale, 7, -1, 5},  {P::ProfileScale, 100, 1, 100}, {P::Period, 400, 1, 400},
      {P::Period, 1, 1, 3},         {P::LevelLow, 0, -1, 0},        {P::ProfileWidth, 50, 1, 50},
      {P::ValueArea, 0, -1, 1},
  };
  // Gives a reference to the field, so the same helper plants the starting value and reads the
  // result. A parameter without a case here aborts the run.
  auto field = [](st::ChartSettings& c, P p) -> uint32_t& {
    auto& q = c.indicators[0].params;
    switch (p) {
      case P::ProfileScale: return q.profile_scale;
      case P::Period: return q.period;
      case P::LevelLow: return q.level_low;
      case P::ProfileWidth: return q.profile_width;
      case P::ValueArea: return q.value_area;
      default: std::abort();
    }
  };
  for (const Case& c : steps) {
    st::ChartSettings chart;
    chart.indicators = {ind(K::VolumeProfile)};
    field(chart, c.param) = c.stored;
    // The call reports success even where the value is already at its limit, as with a period of
    // 400 stepped up. False is kept for a row that cannot be edited.
    ASSERT_TRUE(ps::indicator_step_param(chart, 0, c.param, c.step));
    EXPECT_EQ(field(chart, c.param), c.want) << ps::indicator_param_name(c.param) << " " << c.stored;
  }
  st::ChartSettings chart;
  chart.pane_height = 240;
  chart.indicators = {ind(K::Rsi)};
  ASSERT_TRUE(ps::indicator_step_param(chart, 0, P::PaneHeight, 1));
  EXPECT_EQ(chart.pane_height, 240u);
  // The chart's own rows need no indicator; the indicator's rows do.
  chart.indicators.clear();
  // Index 5 names no indicator, yet the edit works because the volume share belongs to the chart;
  // the 90 is held to the limit of 40.
  ASSERT_TRUE(ps::indicator_set_number(chart, 5, P::VolumeShare, 90));
  EXPECT_EQ(chart.volume_share, 40u);
  EXPECT_FALSE(ps::indicator_step_param(chart, 0, P::Period, 1));
  // A stored period of 1 shows 2; colours have no bounds.
  st::IndicatorConfig one = ind(K::Sma);
  one.params.period = 1;
  EXPECT_EQ(ps::indicator_param_bounds(one, 72, 20, P::Period)->value, 2);
  EXPECT_FALSE(ps::indicator_param_bounds(one, 72, 20, P::Color));

  chart.indicators = {ind(K::VolumeProfile)};
  // Entries start at 0.5 and rise by 0.5, so index 4 is 2.5, stored as 25 tenths.
  ASSERT_TRUE(ps::indicator_set_choice(chart, 0, P::Deviation, 4));
  EXPECT_EQ(chart.indicators[0].params.std_x10, 25u);
  ASSERT_TRUE(ps::indicator_set_choice(chart, 0, P::ProfilePeriod, 2));
  EXPECT_EQ(chart.indicators[0].params.profile_period, st::ProfilePeriod::Week);
  ASSERT_TRUE(ps::indicator_set_choice(chart, 0, P::ProfileMode, 1));
  EXPECT_EQ(chart.indicators[0].params.profile_mode, st::ProfileMode::Range);
  ASSERT_TRUE(ps::indicator_set_choice(chart, 0, P::Width, 3));
  EXPECT_EQ(chart.indicators[0].width, 3.0f);
  // Index 3 is the last width, so 4 is refused, not held to the last. In the same way, indicator 1
  // does not exist in a list of one.
  EXPECT_FALSE(ps::indicator_set_choice(chart, 0, P::Width, 4));
  EXPECT_FALSE(ps::indicator_set_choice(chart, 1, P::Deviation, 0));
}

TEST_F(IndicatorsTab, RemoveAndMoveSelections) {
  st::ChartSettings c;
  c.indicators = {ind(K::Sma), ind(K::Ema), ind(K::Wma)};
  // The return value is the index to select next. Removing index 2 of three leaves 0 and 1, so the
  // selection falls back to 1; emptying the list gives 0.
  EXPECT_EQ(ps::indicator_remove(c, 2), 1u);
  EXPECT_EQ(c.indicators.size(), 2u);
  EXPECT_EQ(ps::indicator_remove(c, 7), 1u);  // past the end: nothing removed, the last selected
  EXPECT_EQ(c.indicators.size(), 2u);
  c.indicators = {ind(K::Sma)};
  EXPECT_EQ(ps::indicator_remove(c, 0), 0u);
  EXPECT_TRUE(c.indicators.empty());

  c.indicators = {ind(K::Sma), ind(K::Ema), ind(K::Wma)};
  // The flag is true for up and false for down. Moving the last one down changes nothing and
  // returns its own index; moving it up swaps it with its neighbour and returns 1, so the
  // selection stays on the moved indicator.
  EXPECT_EQ(ps::indicator_move(c, 2, false), 2u);
  EXPECT_EQ(c.indicators[2].kind, K::Wma);
  EXPECT_EQ(ps::indicator_move(c, 2, true), 1u);
  EXPECT_EQ(c.indicators[1].kind, K::Wma);
  EXPECT_EQ(c.indicators[2].kind, K::Ema);
}

TEST_F(IndicatorsTab, SwatchFallsBackToMainColourThenKind) {
  ps::IndicatorNames names;
  names.color = [](K, const korvid::ui::render::UiMetrics&) { return korvid::ui::render::packed_rgba(90, 160, 255, 255); };
  const korvid::ui::render::UiMetrics m{};
  st::IndicatorConfig vp = ind(K::VolumeProfile);
  // Nothing is set on the indicator yet, so all four swatches fall through to the kind's colour.
  // Once the main colour is set, the POC swatch takes it, while the VAH swatch prefers its own.
  for (P p : {P::Color, P::PocColor, P::VahColor, P::ValColor})
    EXPECT_EQ(ps::indicator_swatch_color(names, vp, p, m), korvid::ui::render::packed_rgba(90, 160, 255, 255));
  vp.color = st::rgba(10, 20, 30);
  vp.vah_color = st::rgba(1, 2, 3);
  EXPECT_EQ(ps::indicator_swatch_color(names, vp, P::PocColor, m), st::rgba(10, 20, 30).packed());
  EXPECT_EQ(ps::indicator_swatch_color(names, vp, P::VahColor, m), st::rgba(1, 2, 3).packed());
}

TEST_F(IndicatorsTab, HitsWithEmptyListAndOpenPopup) {
  const Rect content{0, 28, 553, 836}, body{0, 28, 560, 836};
  ps::IndicatorsTabState s;
  std::vector<st::IndicatorConfig> none;
  // Nothing selected: no parameter rows under the detail pane.
  EXPECT_EQ(ps::indicator_params_rows(s, none, content, body, 553 - 60, 28 + 34 + 11).kind, ps::IndicatorsHitKind::None);
  // List geometry: the add button fills the first 26 pixels of the content, then rows of 22
  // follow. The detail rows start at 34 and are 22 high too. The added 11 aims at the middle of a
  // row.
  EXPECT_EQ(ps::indicator_params_rows(s, none, content, body, 50, 28 + 11).kind, ps::IndicatorsHitKind::Add);
  EXPECT_EQ(ps::indicator_params_rows(s, none, content, body, 50, 28 + 26 + 11).kind, ps::IndicatorsHitKind::None);

  std::vector<st::IndicatorConfig> list = {ind(K::Sma), ind(K::Bollinger)};
  s.selected = 9;  // past the end: the last one's rows
  // The second detail row, 34 + 22 below the top. The selection of 9 is held to the last
  // indicator, Bollinger, whose second parameter is the deviation.
  const auto dev = ps::indicator_params_rows(s, list, content, body, 553 - 60, 28 + 34 + 22 + 11);
  EXPECT_EQ(dev, (ps::IndicatorsTabHit{ps::IndicatorsHitKind::Editor, 0, P::Deviation, {}}));
  const auto value = ps::indicator_params_rows(s, list, content, body, 553 - 4 - 4 - 86 + 30, 28 + 34 + 11);
  EXPECT_EQ(value.kind, ps::IndicatorsHitKind::NumberValue);
  EXPECT_EQ(value.field.w, 60);
  EXPECT_EQ(ps::indicators_hit_text(ps::indicator_params_rows(s, list, content, body, 50, 28 + 26 + 22 + 11)), "Row(1)");

  // An open list takes every press: its entries, and a close anywhere else.
  s.dropdown = ps::indicator_param_choices(list[1], P::Deviation);
  s.dropdown->open = true;
  s.dropdown_param = P::Deviation;
  EXPECT_EQ(ps::indicator_params_rows(s, list, content, body, 50, 28 + 26 + 11).kind,
            ps::IndicatorsHitKind::CloseEditor);
  const auto anchor = ps::indicator_dropdown_anchor(s, list, content);
  ASSERT_TRUE(anchor);
  // Entries start one row height below the anchor's top and are 22 high, so 22 + 22 * 3 + 5 falls
  // 5 pixels into the entry with index 3.
  const auto item = ps::indicator_params_rows(s, list, content, body, anchor->x + 10, anchor->y + 22 + 22 * 3 + 5);
  EXPECT_EQ(item, (ps::IndicatorsTabHit{ps::IndicatorsHitKind::EditorItem, 3, {}, {}}));
}

TEST_F(IndicatorsTab, SteppersTypedValuesAndToggleWriteTheChart) {
  press("Период +");
  EXPECT_EQ(chart().indicators[0].params.period, 21u);
  press("Период \u2212");
  press("Период \u2212");
  EXPECT_EQ(chart().indicators[0].params.period, 19u);
  press("Период");
  // Typing replaces the shown 19. If the digits were appended, the field would hold 1955 and be
  // refused.
  type("55");
  // A key without a character and with the last flag set commits the typed text; until then the
  // digits are only in the entry field.
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_EQ(chart().indicators[0].params.period, 55u);
  // Beyond the bounds or not whole: refused with the bounds, never held to them or rounded.
  for (const char* typed : {"1000", "9999999999", "-1", "0,5", "1"}) {
    press("Период");
    type(typed);
    ps::key(ui, room, kSettingsPanel, {0, false, false, true});
    // The earlier 55 must survive each refused entry: 1000 does not become 400, and 1 does not
    // become 2.
    EXPECT_EQ(chart().indicators[0].params.period, 55u) << typed;
    ASSERT_TRUE(state().refusal) << typed;
    const std::string& why = state().refusal->reason;
    EXPECT_TRUE(why == "Период: допустимо от 2 до 400" || why == "Период: только целое число") << typed << ": " << why;
  }
  press("Показывать");
  EXPECT_FALSE(chart().indicators[0].visible);
  // A hidden indicator stays in the list, with a suffix on its label. The label also shows the
  // typed period.
  EXPECT_TRUE(find("SMA 55 · скрыт"));
}

TEST_F(IndicatorsTab, DropdownChoosesAndClosesAndSelectionFollowsRows) {
  press("RSI 20");
  EXPECT_EQ(tabs().indicators.selected, 1u);
  EXPECT_TRUE(find("Уровень снизу +"));
  press("Толщина");
  ASSERT_TRUE(tabs().indicators.dropdown);
  EXPECT_FALSE(find("Период +"));  // the open list takes the presses
  press("2.0");
  EXPECT_EQ(chart().indicators[1].width, 2.0f);
  EXPECT_FALSE(tabs().indicators.dropdown);
  press("Высота панели +");
  EXPECT_EQ(chart().pane_height, 73u);
  // RSI moves from index 1 to 0 and the selection moves with it, so the delete that follows
  // removes RSI and not SMA.
  press("\u2191 Вверх");
  EXPECT_EQ(chart().indicators[0].kind, K::Rsi);
  EXPECT_EQ(tabs().indicators.selected, 0u);
  press("\u2190 Удалить");
  ASSERT_EQ(chart().indicators.size(), 1u);
  EXPECT_EQ(chart().indicators[0].kind, K::Sma);
  EXPECT_EQ(tabs().indicators.selected, 0u);
}

TEST_F(IndicatorsTab, AddOpensTheCatalogueAndSwatchOpensThePicker) {
  press("＋ Добавить");
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(ui.opened[0], (std::pair{PanelKind::Columns, kChart}));
  press("RSI 20");
  press("Цвет: цвет");
  ASSERT_EQ(ui.pickers.size(), 1u);
  EXPECT_EQ(ui.pickers[0].panel, kChart);
  EXPECT_EQ(ui.pickers[0].target, (kit::ColorTarget{kit::ColorTargetKind::IndicatorColor, 0, 1}));
  // The RSI has no colour of its own, so the picker opens with the colour that the fixture's names
  // give for its kind.
  EXPECT_EQ(ui.pickers[0].initial, korvid::ui::render::packed_rgba(1, 2, 3, 255));
}

TEST_F(IndicatorsTab, WheelScrollsTheListByThreeAndStopsAtTheLast) {
  {
    // The inner block ends the write access before the wheel and the layout read the same
    // workspace.
    auto ws = ui.handles.workspace->write();
    auto* p = model::workspace_panel(*ws, kChart);
    p->chart_settings->chart.indicators.assign(50, ind(K::Sma));
  }
  const auto L = ps::settings_window_layout(kWindow);
  const float x = L.content.x + 50, y = L.content.y + 40;
  // The list loses 110 pixels of the content height to other controls. With a height of 836 that
  // leaves 726 / 22 = 33 rows, so 50 indicators can scroll to 17 at most.
  const size_t rows = static_cast<size_t>((L.content.h - 110) / 22);
  std::vector<size_t> seen;
  // Twenty turns of three rows would reach 60, well past the end, so the later ones check that the
  // scroll stays at the last position and that the wheel is still taken there.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(ps::wheel(ui, room, kSettingsPanel, kWindow, -1, x, y));
    seen.push_back(tabs().indicators.scroll);
  }
  EXPECT_EQ(seen[0], 3u);
  EXPECT_EQ(seen.back(), 50 - rows);
  ASSERT_TRUE(ps::wheel(ui, room, kSettingsPanel, kWindow, 1, x, y));
  EXPECT_EQ(tabs().indicators.scroll, 50 - rows - 3);
  // The last row is reachable: its label is a click item.
  EXPECT_EQ(ps::indicator_first_row(tabs().indicators, 50, L.content), 50 - rows - 3);
  // Over an empty place the wheel is still taken.
  EXPECT_TRUE(ps::wheel(ui, room, kSettingsPanel, kWindow, 1, L.content.x + 400, L.content.y + 600));
}

}  // namespace
