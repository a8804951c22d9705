// The settings window driven as the App drives it: presses, keys and the wheel through the
// room's links on a workspace shared as the program shares it.
#include "korvid/ui/dialogs/panel_settings/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "korvid/ui/dialogs/panel_settings/tabs.h"

#include "korvid/ui/dock/state.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/effective_settings.h"
#include "fake_ui.h"
#include "ui/panels/support.h"

namespace ps = korvid::ui::dialogs::panel_settings;
namespace st = korvid::settings;
namespace kit = korvid::ui::kit;
namespace model = korvid::ui::model;
using korvid::ui::render::Rect;
using model::PanelKind;
using S = st::SettingId;

namespace {

using FakeUi = korvid::test::FakeSettingsUi;

// Key of the settings window in room.windows. It must differ from the ids of the panels being
// edited (1, 5, 6 and 7 in these tests), because the press, key and wheel links take this id while
// the window's target holds the edited panel's id.
constexpr uint64_t kSettingsPanel = 90;
// The strip above the body takes 28 px and the footer 36, so 900 px of height leave 836 for the
// tab's rows. The DOM's General tab needs 876, so its last rows are reached only after a scroll.
const Rect kWindow{0, 0, 560, 900};

float width(std::string_view t, float size) { return static_cast<float>(t.size()) * size * 0.5f; }

// Two DOM panels in one window and a settings window aimed at the first. The second DOM is there
// so that tests can show an edit of one panel leaves the other as it was.
struct Fixture : ::testing::Test {
  FakeUi ui;
  ps::Room room = ui.bound_room();
  uint64_t dom_a = 0, dom_b = 0;

  // The order matters: snapshot() reads through ui.handles, so both handles must be filled before
  // the settings window is built from it. One test also calls this again to start over; that
  // replaces the workspace, the settings and the window, but not what ui has recorded.
  void SetUp() override {
    model::Workspace ws;
    model::WindowState w;
    w.name = "main";
    dom_a = 5;
    dom_b = 6;
    (void)model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(dom_a, PanelKind::Dom, "BTCUSDT"));
    (void)model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(dom_b, PanelKind::Dom, "ETHUSDT"));
    ws.add_window("main", std::move(w));
    ui.handles.settings = korvid::make_shared_value<st::Settings>(st::Settings{});
    ui.handles.workspace = korvid::make_shared_value<model::Workspace>(std::move(ws));
    room.windows[kSettingsPanel] = ps::settings_window_new(PanelKind::Dom, dom_a, snapshot(dom_a));
    state().tab = ps::SettingsTab::General;  // the rows these tests press
  }

  // Builds a new draft from the stored workspace on each call, so it shows edits made since the
  // last one. The id must belong to a panel in the workspace, as the lookup is dereferenced
  // unchecked. The last argument is a bubble DOM's own record, which these panels lack.
  std::optional<ps::SettingsDraft> snapshot(uint64_t id) {
    auto ws = ui.handles.workspace->read();
    auto s = ui.handles.settings->read();
    return ps::panel_settings_snapshot(*model::workspace_panel(*ws, id), *s, std::nullopt);
  }
  // Returns a copy of the stored values, not a view of them. std::get throws if the id belongs to
  // a panel of another kind.
  st::DomPanelSettings dom(uint64_t id) { return std::get<st::DomPanelSettings>(*snapshot(id)); }
  // Returns a reference into the room, so tests can set the tab or the reference draft directly as
  // well as look at the outcome.
  ps::SettingsWindowState& state() { return room.windows[kSettingsPanel]; }

  // The hit of a control of the current tab, as the accessibility tree names it.
  Rect item(const std::string& label) {
    // The targets depend on the tab, the scroll, an open dropdown and the stored values, so a
    // rectangle should be fetched right before its press and not kept over another one. Labels are
    // compared byte for byte and the first match wins.
    for (const auto& c : ps::settings_window_click_items(state(), kWindow, snapshot(*state().target)))
      if (c.label == label) return c.rect;
    // A missing label is a non-fatal failure: the test goes on with a default rectangle, so
    // failures reported after this one may only be its consequences.
    ADD_FAILURE() << "no item " << label;
    return {};
  }
  // Same search as item() but silent on a miss, for tests that expect a control to be absent, such
  // as the revert button of an unchanged value.
  bool has_item(const std::string& label) {
    for (const auto& c : ps::settings_window_click_items(state(), kWindow, snapshot(*state().target)))
      if (c.label == label) return true;
    return false;
  }
  void press(const Rect& r) {
    // Presses the middle of the rectangle, with 13 as the text size for measuring tabs. ASSERT
    // here ends only this helper; the calling test continues after a press that was not taken.
    ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, r.x + r.w / 2, r.y + r.h / 2, 13, width));
  }
  void type(std::string_view text) {
    // Sends one key per byte, so the text must be ASCII; other characters are sent as code points
    // directly. The key's fields after the character are Backspace, Escape and Enter, in that
    // order.
    for (char c : text) ps::key(ui, room, kSettingsPanel, {static_cast<uint32_t>(c)});
  }
};

TEST(SettingsGeometry, DomGeneralHeadersAndHeight) {
  ps::GeneralTabState st;
  // The viewport starts at y 100 so that offsets relative to it are really tested, and it is tall
  // enough that no row is cut off.
  const Rect vp{10, 100, 400, 2000};
  std::vector<float> headers;
  for (const auto& h : ps::general_tab_hit(st, ps::SettingsTab::General, vp, PanelKind::Dom, {}, {}))
    if (h.kind == ps::HitKind::SectionHeader) headers.push_back(h.rect.y - vp.y);
  // A section is a 22 px header, 22 px per row and an 8 px gap. Ten rows make 22 + 220 + 8 = 250,
  // the second header's place; the next three sections have three rows each, 22 + 66 + 8 = 96 px
  // apart.
  EXPECT_EQ(headers, (std::vector<float>{0, 250, 346, 442, 538}));
  EXPECT_FLOAT_EQ(ps::general_tab_content_height(st, ps::SettingsTab::General, PanelKind::Dom), 876);
  st.collapsed[0] = true;
  // Collapsing a section removes its rows only: ten rows of 22 px go, while the header and the
  // gap, 30 px together, stay.
  EXPECT_FLOAT_EQ(ps::general_tab_content_height(st, ps::SettingsTab::General, PanelKind::Dom), 876 - 220);
  // The bubble DOM's "Тики": its header, 35 rows with their five captions, the gap.
  EXPECT_FLOAT_EQ(ps::general_tab_content_height({}, ps::SettingsTab::Ticks, PanelKind::BubbleDom), 800);
  // 748 is 34 rows of 22 px, so the tab is 778 px high.
  EXPECT_FLOAT_EQ(ps::general_tab_content_height({}, ps::SettingsTab::Book, PanelKind::BubbleDom), 22 + 748 + 8);
  // "Кластеры" 17 rows, "Торговля" 23, "Общие" two sections of 12 and 20.
  EXPECT_FLOAT_EQ(ps::general_tab_content_height({}, ps::SettingsTab::Clusters, PanelKind::BubbleDom), 22 + 17 * 22 + 8);
  EXPECT_FLOAT_EQ(ps::general_tab_content_height({}, ps::SettingsTab::Trading, PanelKind::BubbleDom), 22 + 23 * 22 + 8);
  EXPECT_FLOAT_EQ(ps::general_tab_content_height({}, ps::SettingsTab::Common, PanelKind::BubbleDom),
                  22 + 12 * 22 + 8 + 22 + 20 * 22 + 8);
  std::vector<float> common;
  for (const auto& h : ps::general_tab_hit({}, ps::SettingsTab::Common, {10, 100, 400, 2000}, PanelKind::BubbleDom, {}, {}))
    if (h.kind == ps::HitKind::SectionHeader) common.push_back(h.rect.y - 100);
  // The second header follows the first section's header, 12 rows and gap: 22 + 264 + 8 = 294.
  EXPECT_EQ(common, (std::vector<float>{0, 22 + 12 * 22 + 8}));
}

// A workspace of one target panel of a kind, its settings draft, and the frame a settings
// window's body is drawn in.
struct OneTarget {
  korvid::ui::render::UiMetrics theme = korvid::ui::panels::testing::factory_theme();
  st::Settings settings;
  model::Workspace ws;
  std::optional<ps::SettingsDraft> draft;
  korvid::ui::dock::DockState dock;
  kit::PanelFrameContext ctx;

  explicit OneTarget(PanelKind kind) {
    model::WindowState w;
    w.name = "main";
    model::PanelState target = model::PanelState::make(1, kind, "BTCUSDT");
    // The bubble DOM gets its own record before the panel is moved into the map, so that the draft
    // below can be taken from the stored panel.
    if (kind == PanelKind::BubbleDom) target.bubble_dom_settings = st::BubbleDomPanelSettings{};
    (void)model::panel_map_insert(w.panels, w.panel_id_hint, std::move(target));
    ws.add_window("main", std::move(w));
    const model::PanelState& p = *model::workspace_panel(ws, 1);
    draft = ps::panel_settings_snapshot(p, settings, p.bubble_dom_settings);
    // ctx keeps plain pointers to members of this same object. They stay valid only while it lives
    // and stays where it is.
    ctx.settings = &settings;
    ctx.workspace = &ws;
    ctx.ui_metrics = &theme;
  }
  // A copy's ctx would still point at the settings, workspace and theme of the object it was
  // copied from, so copying is ruled out.
  OneTarget(const OneTarget&) = delete;
  OneTarget& operator=(const OneTarget&) = delete;
};

// What is hit is what is drawn: every named target of every tab that has rows or columns holds
// a piece the window drew for it (a shape inside it or a text starting in it).
TEST(SettingsGeometry, EveryTargetOfEveryTabHoldsWhatWasDrawnForIt) {
  namespace render = korvid::ui::render;
  auto text = render::text_measure_context_new();
  for (PanelKind kind : {PanelKind::Dom, PanelKind::Tape, PanelKind::Chart, PanelKind::Heatmap, PanelKind::BubbleDom,
                         PanelKind::Trading}) {
    OneTarget t(kind);
    const auto& draft = t.draft;
    ASSERT_TRUE(draft);
    // Drawing and listing the targets need only the window's state, so this room is not bound to a
    // fake UI.
    ps::Room room;
    const model::PanelState settings_panel = model::PanelState::make(kSettingsPanel, PanelKind::PanelSettings, "");
    size_t tabs_seen = 0;
    for (ps::SettingsTab tab : ps::settings_tab_list(kind)) {
      // A new window for each tab keeps scroll, selection and dropdowns of the previous tab out of
      // this one.
      room.windows[kSettingsPanel] = ps::settings_window_new(kind, 1, draft);
      ps::SettingsWindowState& s = room.windows[kSettingsPanel];
      s.tab = tab;
      if (tab == ps::SettingsTab::Columns) s.columns.selected = 1;  // with the editor of a column
      render::DrawList main, overlay;
      main.reset(kWindow.w, kWindow.h);
      overlay.reset(kWindow.w, kWindow.h);
      // The measuring context is shared by all passes and also collects the drawn text. Without
      // this reset, text of an earlier tab could count as drawn for a target of this one.
      text->queues = {};
      ps::body(kit::PanelBody{settings_panel, kWindow, t.ctx, t.dock, main, *text, overlay}, room);
      // Both the drawing and this list start from the same state, window and draft, so a target
      // without anything drawn in it means the two layouts disagree.
      const auto items = ps::settings_window_click_items(s, kWindow, draft);
      // A tab that names no targets has nothing to compare and is not counted; the check after the
      // loop makes sure that this is not the case for all tabs of a kind.
      if (items.empty()) continue;
      ++tabs_seen;
      for (const auto& item : items) {
        const Rect& r = item.rect;
        bool drawn = false;
        // A shape counts only if it lies wholly within the target grown by 3 px on each side. A
        // background that spans the whole window therefore cannot vouch for a small button.
        for (const auto& q : main.rects)
          drawn = drawn || (q.pos[0] >= r.x - 3 && q.pos[1] >= r.y - 3 && q.pos[0] + q.size[0] <= r.x + r.w + 3 &&
                            q.pos[1] + q.size[1] <= r.y + r.h + 3);
        // Text counts by its start in x and its middle in y: a run of size 13 at y 100 is judged
        // at 106.5. Its width is ignored, so a long label that runs past its target still counts.
        for (const auto& t : text->queues.main)
          drawn = drawn || (t.x >= r.x && t.x < r.x + r.w && t.y + t.size / 2 >= r.y && t.y + t.size / 2 < r.y + r.h);
        EXPECT_TRUE(drawn) << "kind " << static_cast<int>(kind) << " tab " << ps::settings_tab_title(tab) << ": \""
                           << item.label << "\" at " << r.x << "," << r.y << " " << r.w << "x" << r.h;
      }
    }
    // Without this a kind whose tabs all came back empty would pass with nothing compared.
    EXPECT_GT(tabs_seen, 0u) << static_cast<int>(kind);
  }
}

// The Columns and Templates tabs of each market kind, as drawn: a kind without columns or
// templates says, by its name, that the tab is not used; the others draw the tab itself.
TEST(SettingsGeometry, TheColumnsAndTemplatesTabsOfEachMarketKind) {
  namespace render = korvid::ui::render;
  auto text = render::text_measure_context_new();
  struct Case {
    PanelKind kind;
    const char* columns;    // the not-used text, or null: the tab is drawn
    const char* templates;  // the same
  } cases[] = {
      {PanelKind::Dom, nullptr, nullptr},
      {PanelKind::Tape, nullptr, nullptr},
      {PanelKind::Chart, "Для панели «Chart» эта вкладка не используется", nullptr},
      {PanelKind::Heatmap, "Для панели «Heatmap» эта вкладка не используется",
       "Для панели «Heatmap» эта вкладка не используется"},
      {PanelKind::BubbleDom, "Для панели «Bubble DOM» эта вкладка не используется", nullptr},
      {PanelKind::Trading, "Для панели «Трейдер» эта вкладка не используется",
       "Для панели «Трейдер» эта вкладка не используется"},
  };
  for (const Case& c : cases) {
    // The target panel, its draft and the frame context come from one object, which has to outlive
    // the body call because the context points into it.
    OneTarget t(c.kind);
    const auto& draft = t.draft;
    ps::Room room;
    const model::PanelState settings_panel = model::PanelState::make(kSettingsPanel, PanelKind::PanelSettings, "");
    for (auto [tab, not_used] :
         {std::pair{ps::SettingsTab::Columns, c.columns}, {ps::SettingsTab::Templates, c.templates}}) {
      room.windows[kSettingsPanel] = ps::settings_window_new(c.kind, 1, draft);
      room.windows[kSettingsPanel].tab = tab;
      render::DrawList main, overlay;
      main.reset(kWindow.w, kWindow.h);
      overlay.reset(kWindow.w, kWindow.h);
      // Text left over from the previous tab could contain the notice and be taken for this tab's.
      text->queues = {};
      ps::body(kit::PanelBody{settings_panel, kWindow, t.ctx, t.dock, main, *text, overlay}, room);
      // Two checks, because each misses what the other finds: said needs the exact sentence with
      // this kind's name, while any_not_used finds the notice under any name. A tab that is drawn
      // must show neither, and a null text leaves said false.
      bool said = false, any_not_used = false;
      for (const auto& q : text->queues.main) {
        said = said || (not_used && q.text == not_used);
        any_not_used = any_not_used || q.text.find("эта вкладка не используется") != std::string::npos;
      }
      EXPECT_EQ(said, not_used != nullptr) << static_cast<int>(c.kind) << " " << ps::settings_tab_title(tab);
      EXPECT_EQ(any_not_used, not_used != nullptr) << static_cast<int>(c.kind) << " " << ps::settings_tab_title(tab);
    }
  }
}

// A column title of any length stays inside its row of the columns list: its run is clipped to
// that row, whatever the text's own width.
TEST(SettingsGeometry, ALongColumnTitleIsClippedToItsListRow) {
  namespace render = korvid::ui::render;
  const render::UiMetrics theme = korvid::ui::panels::testing::factory_theme();
  auto text = render::text_measure_context_new();
  st::Settings settings;
  model::Workspace ws;
  model::WindowState w;
  model::PanelState target = model::PanelState::make(1, PanelKind::Dom, "BTCUSDT");
  st::DomPanelSettings own;
  // 64 of a wide letter, so that the title is sure to be wider than its row; the assertion on the
  // measured width further down confirms it.
  const std::string title(64, 'W');
  own.dom.columns.front().header = title;
  // Gives the panel its own settings, so that the long title comes from the panel and the defaults
  // stay unchanged.
  target.dom_settings = own;
  (void)model::panel_map_insert(w.panels, w.panel_id_hint, std::move(target));
  ws.add_window("main", std::move(w));
  const model::PanelState& p = *model::workspace_panel(ws, 1);
  const auto draft = ps::panel_settings_snapshot(p, settings, std::nullopt);
  ASSERT_TRUE(draft);
  ps::Room room;
  // No column is selected in a new window, so the list is drawn without the column editor.
  room.windows[kSettingsPanel] = ps::settings_window_new(PanelKind::Dom, 1, draft);
  room.windows[kSettingsPanel].tab = ps::SettingsTab::Columns;
  const model::PanelState settings_panel = model::PanelState::make(kSettingsPanel, PanelKind::PanelSettings, "");
  korvid::ui::dock::DockState dock;
  kit::PanelFrameContext ctx;
  ctx.settings = &settings;
  ctx.workspace = &ws;
  ctx.ui_metrics = &theme;
  render::DrawList main, overlay;
  main.reset(kWindow.w, kWindow.h);
  overlay.reset(kWindow.w, kWindow.h);
  ps::body(kit::PanelBody{settings_panel, kWindow, ctx, dock, main, *text, overlay}, room);
  std::optional<Rect> row;
  // The row is found by the full title: the item's label is not shortened, however little of the
  // title fits on screen.
  for (const auto& item : ps::settings_window_click_items(room.windows[kSettingsPanel], kWindow, draft))
    if (item.label == title) row = item.rect;
  ASSERT_TRUE(row);
  // The premise of the test: if the title fitted, the clip checks below would say nothing about
  // long titles.
  ASSERT_GT(render::text_width_cached(*text, title, theme.font_size_normal), row->w);
  bool seen = false;
  for (const auto& t : text->queues.main) {
    // Only runs that start within the row are judged; the same title drawn elsewhere in the window
    // is passed over.
    if (t.text != title || t.x < row->x || t.x >= row->x + row->w) continue;
    seen = true;
    // Fatal on purpose, as the next two lines read through the optional clip.
    ASSERT_TRUE(t.clip);
    EXPECT_LE(t.clip->x1, row->x + row->w);
    EXPECT_GE(t.clip->x0, row->x);
  }
  // Without this the loop could skip every run and the test would pass with no clip looked at.
  EXPECT_TRUE(seen);
}

TEST(SettingsGeometry, RowsOutsideTheViewportYieldNothing) {
  ps::GeneralTabState st;
  // 22 + 10 rows: the 10th row ends exactly at the bottom; a hair lower it is gone.
  const Rect vp{0, 0, 400, 22 + 22 * 10};
  // Looks for the toggle of one setting among the hits of a viewport, so the same row can be tried
  // against slightly different heights.
  auto has = [&](const Rect& v, S id) {
    for (const auto& h : ps::general_tab_hit(st, ps::SettingsTab::General, v, PanelKind::Dom, {}, {}))
      if (h.kind == ps::HitKind::Toggle && h.id == static_cast<uint8_t>(id)) return true;
    return false;
  };
  EXPECT_TRUE(has(vp, S::DomShowOrderBands));
  // A shortfall of 0.005 px still counts as fitting and 0.5 px does not, so rounding in the layout
  // cannot drop the last row while a row that is visibly cut off is not offered.
  EXPECT_TRUE(has({0, 0, 400, vp.h - 0.005f}, S::DomShowOrderBands));
  EXPECT_FALSE(has({0, 0, 400, vp.h - 0.5f}, S::DomShowOrderBands));
  // Nothing of the later sections once the first ends below the viewport.
  for (const auto& h : ps::general_tab_hit(st, ps::SettingsTab::General, {0, 0, 400, 100}, PanelKind::Dom, {}, {}))
    EXPECT_FALSE(h.kind == ps::HitKind::SectionHeader && h.id != 0);
  // The Indicators tab is not made of general rows, so this hit test has to return nothing for it,
  // whatever the viewport.
  EXPECT_TRUE(ps::general_tab_hit(st, ps::SettingsTab::Indicators, vp, PanelKind::Chart, {}, {}).empty());
}

// The arguments are the field, the number of entries, and the room below and above it. Rows are as
// high as the field, 22 px, so five entries want 110 px.
TEST(SettingsGeometry, PopupPlacement) {
  const Rect f{0, 100, 158, 22};
  EXPECT_FALSE(ps::dropdown_popup_rect(f, 5, 110, 0).opens_above);
  EXPECT_FLOAT_EQ(ps::dropdown_popup_rect(f, 5, 110, 0).rect.h, 110);
  // The height is cut to whole rows: 100 px hold four of 22, so 88 and not 100.
  EXPECT_FLOAT_EQ(ps::dropdown_popup_rect(f, 5, 100, 100).rect.h, 88);
  // With 40 px below and 500 above, the list opens upwards, where all five entries fit.
  auto above = ps::dropdown_popup_rect(f, 5, 40, 500);
  EXPECT_TRUE(above.opens_above);
  EXPECT_FLOAT_EQ(above.rect.h, 110);
  // Neither 10 px below nor 15 above can hold a row, so the popup has no height and, as the next
  // check shows, no cell to hit.
  EXPECT_FLOAT_EQ(ps::dropdown_popup_rect(f, 5, 10, 15).rect.h, 0);
  EXPECT_FALSE(ps::dropdown_popup_cells(f, 5, 10, 15, 0, 10, 125));
  // 30 entries, 10 shown, scrolled to 25: the first row is entry 20.
  EXPECT_EQ(ps::dropdown_popup_cells(f, 30, 220, 0, 25, 10, 123), 20u);
  EXPECT_FALSE(ps::dropdown_popup_cells(f, 30, 220, 0, 25, 158, 123));  // right edge
}

// The 28 px strip and the 36 px footer need 64 px, more than the 50 given. The body is then kept
// at 1 px instead of going negative, and the footer, placed from the bottom at 50 - 36 = 14,
// reaches into the strip.
TEST(SettingsGeometry, LayoutOfASmallWindow) {
  const auto L = ps::settings_window_layout({0, 0, 300, 50});
  EXPECT_FLOAT_EQ(L.body.y, 28);
  EXPECT_FLOAT_EQ(L.body.h, 1);
  EXPECT_FLOAT_EQ(L.footer.y, 14);
  // The strip's lower edge, y 28, still belongs to the tabs; half a pixel lower, in the last
  // check, does not.
  EXPECT_EQ(ps::settings_tab_bar_hit(0, 0, PanelKind::Dom, 5, 28, 13, width), 0u);
  // A tab is its title plus 20 px: 91 + 20 = 111 here. At x 111 the left tab wins and at 112 the
  // second one is hit.
  const float first = width("Колонки", 13) + 20;
  EXPECT_EQ(ps::settings_tab_bar_hit(0, 0, PanelKind::Dom, first, 10, 13, width), 0u);  // shared edge: left tab
  EXPECT_EQ(ps::settings_tab_bar_hit(0, 0, PanelKind::Dom, first + 1, 10, 13, width), 1u);
  EXPECT_FALSE(ps::settings_tab_bar_hit(0, 0, PanelKind::Dom, 5, 28.5f, 13, width));
}

TEST_F(Fixture, ToggleStepperAndRevertEditThePanelLive) {
  press(item("Вертикальные линии"));
  EXPECT_FALSE(dom(dom_a).dom.show_column_lines);
  // The revert control is listed only while the value differs from the one the window was opened
  // with, so it appears with the edit and goes when the value is restored.
  EXPECT_TRUE(has_item("Вертикальные линии: вернуть"));
  for (int i = 0; i < 3; ++i) press(item("Отступ в ячейке, px +"));
  // The label ends in U+2212, the minus sign, and not in the keyboard hyphen; the lookup fails
  // with the wrong one. From the default 4, three steps up and one down give 6.
  press(item("Отступ в ячейке, px \u2212"));
  EXPECT_FLOAT_EQ(dom(dom_a).dom.row_padding, 6);
  press(item("Горизонтальные линии"));
  press(item("Горизонтальные линии: вернуть"));
  EXPECT_TRUE(dom(dom_a).dom.show_row_lines);
  EXPECT_FALSE(has_item("Горизонтальные линии: вернуть"));
  EXPECT_TRUE(dom(dom_b).dom.show_column_lines) << "the other DOM is left alone";
  EXPECT_GT(ui.redraws, 0);
}

TEST_F(Fixture, RevertReturnsToTheValueAtOpenNotTheDefault) {
  {
    // The braces end the write handle's life before snapshot() reads the same workspace.
    auto ws = ui.handles.workspace->write();
    st::DomPanelSettings own;
    own.dom.row_padding = 9;
    model::workspace_panel(*ws, dom_a)->dom_settings = own;
  }
  // The window was opened in SetUp, before the panel had its own 9. Renewing the reference makes 9
  // the value at open, so the revert must go from 10 back to 9 and not to the default 4.
  state().reference = snapshot(dom_a);
  press(item("Отступ в ячейке, px +"));
  EXPECT_FLOAT_EQ(dom(dom_a).dom.row_padding, 10);
  press(item("Отступ в ячейке, px: вернуть"));
  EXPECT_FLOAT_EQ(dom(dom_a).dom.row_padding, 9);
}

TEST_F(Fixture, DropdownOpensChoosesAndCloses) {
  press(item("Подсветка строки"));
  ASSERT_TRUE(state().general.dropdown && state().general.dropdown->open);
  // "Cell" is an entry of the open list and has a target only while the list is open, so the two
  // presses cannot be swapped.
  press(item("Cell"));
  EXPECT_EQ(dom(dom_a).dom.row_hover_mode, st::RowHoverMode::Cell);
  EXPECT_FALSE(state().general.dropdown);
}

TEST_F(Fixture, SwatchAsksThePickerForItsSlot) {
  // A negative amount scrolls down. The tab's 876 px exceed the 836 visible by 40, and the colour
  // rows sit at the end.
  ps::wheel(ui, room, kSettingsPanel, kWindow, -100, 10, 100);  // down to the colours
  press(item("Помеченная строка: цвет"));
  EXPECT_EQ(ui.picker_slots, std::vector<uint8_t>{static_cast<uint8_t>(st::ColorSettingId::DomMarked)});
}

TEST_F(Fixture, WheelScrollsWithinTheContent) {
  ps::wheel(ui, room, kSettingsPanel, {0, 0, 560, 300}, -1000, 10, 100);
  // The furthest scroll is the content less the visible height: 300 - 64 = 236 px are visible, so
  // 876 - 236 = 640. Both wheel moves overshoot and must stop at the ends, 640 and 0.
  const float max = 876 - (300 - 64);
  EXPECT_FLOAT_EQ(state().general.scroll_offset, max);
  ps::wheel(ui, room, kSettingsPanel, {0, 0, 560, 300}, 1000, 10, 100);
  EXPECT_FLOAT_EQ(state().general.scroll_offset, 0);
}

// The suites the text entry and the retarget are known by.
struct SettingsTextEntry : Fixture {};
struct SettingsRetarget : Fixture {};

TEST_F(SettingsTextEntry, TypesWhereTyped) {
  press(item("Знаков после запятой"));
  ASSERT_TRUE(state().entry);
  // The value is remembered rather than written out, so the refusal below is checked against
  // whatever the field held before.
  const auto digits = dom(dom_a).dom.digits_after_decimal;
  type("9");
  EXPECT_EQ(state().entry->text, "9") << "the first character replaces the shown value";
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_FALSE(state().entry);
  EXPECT_EQ(dom(dom_a).dom.digits_after_decimal, digits) << "beyond the range: refused, not held to 4";
  ASSERT_TRUE(state().refusal) << "said in the window where it was typed";
  EXPECT_EQ(state().refusal->title, "Значение «9» не сохранено");
  EXPECT_EQ(state().refusal->reason, "Знаков после запятой: допустимо от 0 до 4");
  EXPECT_TRUE(ui.notices.empty()) << "and not on the main window's card";
  // This press does two things: it clears the refusal and opens the entry again, so the "3" that
  // follows is typed into a new entry.
  press(item("Знаков после запятой"));
  EXPECT_FALSE(state().refusal) << "the next press in the window takes it away";
  type("3");
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_EQ(dom(dom_a).dom.digits_after_decimal, 3);
  press(item("Отступ в ячейке, px"));
  type("12");
  // Backspace leaves "1", which would be a valid padding. The Escape after it must throw that
  // away, so the stored value stays 4.
  ps::key(ui, room, kSettingsPanel, {0, true, false, false});
  ps::key(ui, room, kSettingsPanel, {0, false, true, false});  // Escape drops the entry only
  EXPECT_FALSE(state().entry);
  EXPECT_FLOAT_EQ(dom(dom_a).dom.row_padding, 4);
  EXPECT_TRUE(ui.closed.empty());
  press(item("Отступ в ячейке, px"));
  type("7");
  press(item("Вертикальные линии"));  // a press elsewhere commits
  EXPECT_FLOAT_EQ(dom(dom_a).dom.row_padding, 7);
  // The same key now has another effect: the press above has committed the entry, so there is
  // nothing to drop and Escape closes the window.
  ps::key(ui, room, kSettingsPanel, {0, false, true, false});
  EXPECT_EQ(ui.closed, (std::vector<std::pair<PanelKind, uint64_t>>{{PanelKind::PanelSettings, kSettingsPanel}}));
}

// Typed numbers follow the one number-field rule: the first character replaces the value shown,
// "-" only first (also on a freshly opened field), one point, the Russian layout's "ю" and "б"
// and "," read as the point, letters refused; Backspace takes one character.
class SettingsWindowOps : public Fixture {};

TEST_F(SettingsWindowOps, TypedNumbersFollowTheNumberFieldRule) {
  // Each case starts from the shown value 4. For U"1ю5", the 1 replaces the 4, "ю" is read as the
  // point and 5 is appended: "1.5". In U"1.5." the second point is refused, and U"2б" may end in a
  // point while still being typed.
  struct Case {
    std::u32string keys;  // U'\b' is Backspace
    std::string text;
  } const cases[] = {
      {U"5", "5"},      {U"55", "55"},   {U"-5", "-5"},   {U"1-", "1"},   {U"1ю5", "1.5"},
      {U"1.5.", "1.5"}, {U"1,5", "1.5"}, {U"2б", "2."},   {U"1a2", "12"}, {U"\b7", "7"},
      {U"12\b", "1"},  {U"-\b-", "-"},
  };
  for (const Case& c : cases) {
    press(item("Отступ в ячейке, px"));
    ASSERT_TRUE(state().entry);
    for (char32_t k : c.keys) {
      // The return value says that the window took the key, not that the character was accepted: a
      // refused letter must still not pass on to something else.
      if (k == U'\b') EXPECT_TRUE(ps::key(ui, room, kSettingsPanel, {0, true, false, false}));
      else EXPECT_TRUE(ps::key(ui, room, kSettingsPanel, {static_cast<uint32_t>(k)}));  // taken, accepted or not
    }
    EXPECT_EQ(state().entry->text, c.text) << "keys of case " << c.text;
    ps::key(ui, room, kSettingsPanel, {0, false, true, false});  // Escape drops the entry only
    EXPECT_FALSE(state().entry);
  }
  EXPECT_FLOAT_EQ(dom(dom_a).dom.row_padding, 4) << "nothing typed lands before Enter";
  press(item("Отступ в ячейке, px"));
  // Sent as code points because "ю" is not a single byte; the entry then reads "1.9".
  for (char32_t k : std::u32string(U"1ю9")) ps::key(ui, room, kSettingsPanel, {static_cast<uint32_t>(k)});
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_FLOAT_EQ(dom(dom_a).dom.row_padding, 4) << "1.9 is refused by a whole-pixel field, not rounded to 2";
  ASSERT_TRUE(state().refusal);
  EXPECT_EQ(state().refusal->reason, "Отступ в ячейке, px: только целое число");
  EXPECT_TRUE(ui.closed.empty());
}

TEST_F(SettingsRetarget, DropsTheOldTargetsEntryAndDropdown) {
  press(item("Подсветка строки"));
  ASSERT_TRUE(state().general.dropdown);
  press(item("Вертикальные линии"));  // closes the dropdown, toggles nothing
  press(item("Знаков после запятой"));
  type("3");
  // A press elsewhere would commit the typed 3, but a change of target must discard it: by then
  // the entry would belong to another panel.
  ps::settings_window_retarget(state(), dom_b, snapshot(dom_b));
  EXPECT_FALSE(state().entry);
  EXPECT_FALSE(state().general.dropdown);
  // This press would commit an entry that had survived the change, so panel A's digits are checked
  // only after it.
  press(item("Вертикальные линии"));
  EXPECT_FALSE(dom(dom_b).dom.show_column_lines);
  EXPECT_EQ(dom(dom_a).dom.digits_after_decimal, 2) << "panel A's typed value never lands";
}

TEST_F(Fixture, CloseButtonAndTabs) {
  const auto L = ps::settings_window_layout(kWindow);
  press(L.close_button);
  EXPECT_EQ(ui.closed.size(), 1u);
  // x 5, y 10 lies within the first tab, which is Columns; the fixture starts on General, so the
  // press really changes the tab.
  ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, 5, 10, 13, width));
  EXPECT_EQ(state().tab, ps::SettingsTab::Columns);
  // The plus in this label is the full-width character, unlike the plain "+" of the stepper
  // buttons.
  EXPECT_TRUE(has_item("＋ Добавить")) << "the columns tab names its targets";
}

}  // namespace

namespace {

TEST_F(Fixture, ColumnsTabEditsTheSelectedColumnLive) {
  ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, 5, 10, 13, width));  // the first tab
  ASSERT_EQ(state().tab, ps::SettingsTab::Columns);
  EXPECT_FALSE(has_item("Ширина, px +")) << "no editor before a column is chosen";
  press(item("Price"));
  // The selection is an index into the panel's columns, and "Price" is at 1; the checks below read
  // columns[1] for that reason.
  ASSERT_EQ(state().columns.selected, 1u);
  const float w0 = dom(dom_a).dom.columns[1].width;
  press(item("Ширина, px +"));
  press(item("Ширина, px +"));
  EXPECT_FLOAT_EQ(dom(dom_a).dom.columns[1].width, w0 + 2);
  press(item("Ширина, px: вернуть"));
  EXPECT_FLOAT_EQ(dom(dom_a).dom.columns[1].width, w0);
  EXPECT_FALSE(has_item("Ширина, px: вернуть"));

  press(item("Выравнивание"));
  // The Columns tab keeps its open list in its own state, apart from the one the General rows use.
  ASSERT_TRUE(state().columns.dropdown && state().columns.dropdown->open);
  press(item("Left"));
  EXPECT_EQ(dom(dom_a).dom.columns[1].text_align, st::TextAlign::Left);
  EXPECT_FALSE(state().columns.dropdown);

  press(item("Заголовок"));
  // Unlike a number field, the title is edited in place: "Price" loses its last letter, then "PX"
  // and "!" are appended, giving "PricPX!". Had the press between them started the edit again, the
  // letters typed before it would be lost.
  ps::key(ui, room, kSettingsPanel, {0, true});  // backspace
  type("PX");
  press(item("Заголовок"));  // a press on the field keeps the typing
  type("!");
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_EQ(dom(dom_a).dom.columns[1].header, "PricPX!");
  EXPECT_TRUE(has_item("PricPX!"));

  press(item("Знаков в цене"));
  press(item("2"));
  EXPECT_EQ(dom(dom_a).dom.columns[1].price_digits, 2u);

  press(item("Текст: цвет"));
  ASSERT_EQ(ui.picker_targets.size(), 1u);
  EXPECT_EQ(ui.picker_targets[0], (kit::ColorTarget{kit::ColorTargetKind::ColumnColor, 0, 1}));

  press(item("\u2193 Вниз"));
  EXPECT_EQ(dom(dom_a).dom.columns[2].header, "PricPX!");
  // The selection follows the moved column from 1 to 2, so the editor and the removal below still
  // act on the same column.
  EXPECT_EQ(state().columns.selected, 2u);
  const size_t n = dom(dom_a).dom.columns.size();
  press(item("\u2190 Удалить"));
  EXPECT_EQ(dom(dom_a).dom.columns.size(), n - 1);
  // After the removal the selection steps back to 1 instead of staying at the index of the removed
  // column.
  EXPECT_EQ(state().columns.selected, 1u);

  press(item("＋ Добавить"));
  ASSERT_EQ(ui.opened.size(), 1u);
  // The add button inserts nothing itself: it asks for the columns window, opened for the panel
  // being edited.
  EXPECT_EQ(ui.opened[0], (std::pair{PanelKind::Columns, dom_a}));
  EXPECT_EQ(dom(dom_b).dom.columns, st::DomPanelSettings{}.dom.columns) << "the other DOM is left alone";
}

// A column title takes the printable rule of every typed field: C0 and C1 controls and DEL
// are refused; the title is stored on Enter.
TEST_F(SettingsTextEntry, ColumnTitlesTakeOnlyPrintableCharacters) {
  ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, 5, 10, 13, width));  // the first tab
  press(item("Bid"));
  press(item("Заголовок"));
  ASSERT_TRUE(state().columns.title_edit);
  // Starts the edit from an empty text, so the result below consists only of the keys sent.
  state().columns.title_edit->clear();
  // 0x1b arrives here as a character and not through the Escape field, so it must be refused as
  // text without ending the edit. 0xa0, the no-break space, comes right after the last C1 control
  // and is accepted. Refused characters still count as taken keys.
  for (uint32_t c : {uint32_t{'B'}, 0x85u, 0x9fu, 0x7fu, 0x1bu, uint32_t{'1'}, 0xa0u})
    EXPECT_TRUE(ps::key(ui, room, kSettingsPanel, {c}));
  EXPECT_EQ(*state().columns.title_edit, "B1\u00a0");
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_EQ(dom(dom_a).dom.columns[2].header, "B1\u00a0");
}

// The window's items as its accessibility tree takes them: a field's item carries what the field
// shows, the stored value, the text typed while the entry is over it, then the value stored.
TEST_F(SettingsTextEntry, AFieldsItemCarriesItsText) {
  // An empty result means that the item carries no text; a missing item gives the same but also
  // records a failure, so the two can be told apart.
  auto value_of = [&](const std::string& label) -> std::optional<std::string> {
    for (const auto& c : ps::settings_window_items(state(), kSettingsPanel, kWindow, snapshot(*state().target)))
      if (c.label == label) return c.value;
    ADD_FAILURE() << "no item " << label;
    return std::nullopt;
  };
  const auto columns_price = [&] {
    ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, 5, 10, 13, width));  // the first tab
    press(item("Price"));
  };
  struct Case {
    const char* field;
    std::function<void()> open;  // brings the field into the window
    // Null where the stored value is not pinned by the test; the case then only needs the field to
    // carry some text.
    const char* shown;
    const char* keys;
    const char* typed;
    bool stepper;
  } cases[] = {
      {"Отступ в ячейке, px", [] {}, "4", "7", "7", true},
      {"Ширина, px", columns_price, nullptr, "55", "55", true},
      {"Заголовок", columns_price, "Price", "X", "PriceX", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Each case stores a value, so the next one starts from a new workspace and window, on the
    // General tab again.
    SetUp();
    c.open();
    const std::string field = c.field;
    if (c.shown) {
      EXPECT_EQ(value_of(field), c.shown);
    }
    const auto stored = value_of(field);
    if (!stored) {
      ADD_FAILURE() << "the field's item carries no text";
      continue;
    }
    press(item(field));
    type(c.keys);
    EXPECT_EQ(value_of(field), c.typed);
    if (c.stepper) {
      // The item itself must exist, since value_of() records a failure for an unknown label; only
      // its text must be absent.
      EXPECT_EQ(value_of(field + " +"), std::nullopt) << "a stepper's buttons are no field";
    }
    ps::key(ui, room, kSettingsPanel, {0, false, false, true});
    EXPECT_EQ(value_of(field), c.typed) << "stored as typed";
    // Shows that the edit changed something; if the stored text had been the typed one all along,
    // the check above would prove nothing.
    EXPECT_NE(*stored, c.typed);
  }
}

TEST_F(SettingsRetarget, ColumnsTabWidthTypedAndTitleDropped) {
  ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, 5, 10, 13, width));  // the first tab
  press(item("Bid"));
  press(item("Ширина, px"));
  ASSERT_TRUE(state().entry);
  // The width is read after the entry opens and before anything is typed, as the value that a
  // refused 900 must leave alone.
  const float width_before = dom(dom_a).dom.columns[2].width;
  type("900");
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_FLOAT_EQ(dom(dom_a).dom.columns[2].width, width_before) << "refused, not held to 500";
  ASSERT_TRUE(state().refusal);
  EXPECT_EQ(state().refusal->reason, "Ширина: допустимо от 20 до 500");
  press(item("Ширина, px"));
  type("137");
  ps::key(ui, room, kSettingsPanel, {0, false, false, true});
  EXPECT_FLOAT_EQ(dom(dom_a).dom.columns[2].width, 137);
  press(item("Заголовок"));
  type("zz");
  ps::settings_window_retarget(state(), dom_b, snapshot(dom_b));
  EXPECT_FALSE(state().columns.title_edit);
  // Bid's stored header is empty on both panels although the list names the column "Bid", so a
  // "zz" on either side would show that the dropped title was written.
  EXPECT_EQ(dom(dom_b).dom.columns[2].header, "");
  EXPECT_EQ(dom(dom_a).dom.columns[2].header, "") << "Bid's typed title was dropped, not written";
  EXPECT_FALSE(has_item("Заголовок")) << "nothing is selected on the new target";
}

}  // namespace

namespace {

// A bubble DOM's settings reached through its tabs as the user does: a press on the tab, then on
// the row's control; the panel holds the edit at once.
TEST_F(Fixture, BubbleTabsEditThePanelLive) {
  constexpr uint64_t kBubble = 7;
  {
    auto ws = ui.handles.workspace->write();
    // The fixture's workspace has this one window, so the front one holds the DOM panels too. The
    // new panel has no bubble settings of its own yet.
    auto& w = ws->windows.front();
    (void)model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kBubble, PanelKind::BubbleDom, "BTCUSDT"));
  }
  // Until the panel has its own record, the draft is built from the shared bubble settings; after
  // the first edit it comes from the panel. Both reads are done on each call, so it follows every
  // press.
  const auto bubble_snapshot = [&]() -> std::optional<ps::SettingsDraft> {
    auto ws = ui.handles.workspace->read();
    auto s = ui.handles.settings->read();
    const auto& p = *model::workspace_panel(*ws, kBubble);
    return ps::panel_settings_snapshot(p, *s,
                                       p.bubble_dom_settings ? p.bubble_dom_settings
                                                             : std::optional{st::BubbleDomPanelSettings{s->bubble_dom, {}}});
  };
  // Takes the place of the DOM window under the same id, so state() and the links now work on the
  // bubble panel.
  room.windows[kSettingsPanel] = ps::settings_window_new(PanelKind::BubbleDom, kBubble, bubble_snapshot());
  const auto items = [&] { return ps::settings_window_click_items(state(), kWindow, bubble_snapshot()); };
  // Counterpart of the fixture's item(), which cannot be used here because its snapshot passes no
  // bubble record.
  const auto at = [&](const std::string& label) {
    for (const auto& c : items())
      if (c.label == label) return c.rect;
    ADD_FAILURE() << "no item " << label;
    return Rect{};
  };
  // The tab strip is pressed where its hit test finds the tab's position.
  const auto press_tab = [&](ps::SettingsTab tab) {
    const auto list = ps::settings_tab_list(PanelKind::BubbleDom);
    // For a tab the kind does not have, this is the length of the list; no position matches it and
    // the failure at the end is reported.
    const auto want = static_cast<size_t>(std::find(list.begin(), list.end(), tab) - list.begin());
    const auto L = ps::settings_window_layout(kWindow);
    const float y = L.tab_bar.y + L.tab_bar.h / 2;
    // Walks the strip in steps of 2 px and asks the hit test itself, so the press lands on the
    // right tab without repeating how wide the tabs are.
    for (float x = L.tab_bar.x; x < L.tab_bar.x + L.tab_bar.w; x += 2)
      if (ps::settings_tab_bar_hit(L.tab_bar.x, L.tab_bar.y, PanelKind::BubbleDom, x, y, 13, width) == want) {
        ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, kWindow, x, y, 13, width));
        return;
      }
    ADD_FAILURE() << "no tab " << want;
  };
  // Reads the panel's own record and not the shared settings, so an edit that went to the shared
  // ones would not show up here.
  const auto own = [&] {
    auto ws = ui.handles.workspace->read();
    return model::workspace_panel(*ws, kBubble)->bubble_dom_settings.value_or(st::BubbleDomPanelSettings{}).bubble_dom;
  };
  press_tab(ps::SettingsTab::Clusters);
  EXPECT_EQ(state().tab, ps::SettingsTab::Clusters);
  press(at("Тело свечи"));
  EXPECT_TRUE(own().show_candle_body);
  press(at("Порог имбаланса, × +"));
  EXPECT_EQ(own().imbalance_ratio, 4u);
  press(at("Таймфрейм кластеров"));
  press(at("15 мин"));
  // The list shows minutes and the setting holds seconds: 15 * 60 = 900.
  EXPECT_EQ(own().footprint_sec, 900u);
  press(at("Тело свечи: вернуть"));
  // The window has kept its reference from when it was opened, so the revert works after edits of
  // other rows in between.
  EXPECT_FALSE(own().show_candle_body);

  press_tab(ps::SettingsTab::Trading);
  press(at("Стоп-лосс +"));
  EXPECT_EQ(own().stop_loss_steps, 1u);
  press_tab(ps::SettingsTab::Common);
  press(at("Жирный шрифт ленты"));
  EXPECT_TRUE(own().print_bold);
  ps::wheel(ui, room, kSettingsPanel, kWindow, -1000, 10, 100);  // down to the colours
  press(at("Стакан: фон продаж: цвет"));
  EXPECT_EQ(ui.picker_slots, std::vector<uint8_t>{static_cast<uint8_t>(st::ColorSettingId::BubbleRowBgSell)});
}

}  // namespace

namespace {

// Every number field of every panel kind's settings window, typed as a user types: the number
// is stored exactly as typed, or refused with a reason and the stored value left as it was;
// none is rounded or held to its range in silence.
TEST(SettingsNumbers, EveryTypedNumberIsStoredAsTypedOrRefusedVisibly) {
  const Rect tall{0, 0, 560, 8000};  // every row inside the viewport
  const PanelKind kinds[] = {PanelKind::Dom,       PanelKind::Tape,      PanelKind::Chart,
                             PanelKind::Heatmap,   PanelKind::BubbleDom, PanelKind::Trading};
  // What counts is the text the entry accepts. In "1e20" the letter is refused, which leaves
  // "120"; "0,5" turns into "0.5". The rest try a number beyond a range, a negative one and a
  // small fraction.
  const char* const inputs[] = {"1e20", "9999999999", "-1", "0,5", "0.05"};
  for (PanelKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    // A new fake, room and workspace for each kind, so no edit or refusal carries over from the
    // kind before.
    FakeUi ui;
    ps::Room room = ui.bound_room();
    constexpr uint64_t kTarget = 5;
    {
      model::Workspace ws;
      model::WindowState w;
      (void)model::panel_map_insert(w.panels, w.panel_id_hint, model::PanelState::make(kTarget, kind, "BTCUSDT"));
      ws.add_window("main", std::move(w));
      ui.handles.settings = korvid::make_shared_value<st::Settings>(st::Settings{});
      ui.handles.workspace = korvid::make_shared_value<model::Workspace>(std::move(ws));
    }
    // The panel's settings as stored (a bubble DOM's own record over the defaults).
    const auto snapshot = [&] {
      auto ws = ui.handles.workspace->read();
      auto s = ui.handles.settings->read();
      const model::PanelState& p = *model::workspace_panel(*ws, kTarget);
      std::optional<st::BubbleDomPanelSettings> bubble;
      if (kind == PanelKind::BubbleDom) bubble = p.bubble_dom_settings.value_or(st::BubbleDomPanelSettings{});
      return *ps::panel_settings_snapshot(p, *s, bubble);
    };
    room.windows[kSettingsPanel] = ps::settings_window_new(kind, kTarget, snapshot());
    // The reference is used through all the tabs, so the window in the room must not be replaced
    // from here on.
    ps::SettingsWindowState& state = room.windows[kSettingsPanel];
    const ps::SettingsWindowLayout L = ps::settings_window_layout(tall);
    size_t fields = 0;
    const auto tabs = ps::settings_tab_list(kind);
    for (size_t tab = 0; tab < tabs.size(); ++tab) {
      // The columns, templates and indicators have their own bodies (their numbers: their tests).
      if (tabs[tab] == ps::SettingsTab::Columns || tabs[tab] == ps::SettingsTab::Templates ||
          tabs[tab] == ps::SettingsTab::Indicators)
        continue;
      ASSERT_TRUE(ps::select_tab(ui, room, kSettingsPanel, tab));
      // The ids are gathered before anything is typed, because presses and edits change the state
      // the hits are computed from. Part 1 of a stepper is its value field.
      std::vector<uint8_t> ids;
      for (const ps::GeneralTabHit& h : ps::general_tab_hit(state.general, state.tab, L.content, kind, {}, {}))
        if (h.kind == ps::HitKind::StepperPart && h.part == 1) ids.push_back(h.id);
      for (uint8_t id : ids) {
        const auto setting = static_cast<S>(id);
        for (const char* input : inputs) {
          SCOPED_TRACE(std::string(st::setting_id_name(setting)) + " ← " + input);
          // Located again for each input, so the press uses the layout as the previous input left
          // it.
          std::optional<Rect> field;
          for (const ps::GeneralTabHit& h : ps::general_tab_hit(state.general, state.tab, L.content, kind, {}, {}))
            if (h.kind == ps::HitKind::StepperPart && h.part == 1 && h.id == id) field = h.rect;
          ASSERT_TRUE(field);
          // A setting without a number gives NAN, which is not equal even to itself; the refused
          // branch therefore compares the two NAN cases separately.
          const double before = ps::numeric_setting_value(snapshot(), setting).value_or(NAN);
          // The press also clears a refusal from the previous input, so state.refusal below speaks
          // for this input only.
          ASSERT_TRUE(ps::press(ui, room, kSettingsPanel, tall, field->x + field->w / 2, field->y + field->h / 2, 13, width));
          ASSERT_TRUE(state.entry) << "the value opens its entry";
          for (const char* c = input; *c != 0; ++c) ps::key(ui, room, kSettingsPanel, {static_cast<uint32_t>(*c)});
          // Read before Enter, which ends the entry. This is the text the stored number has to
          // match, not the raw input.
          std::string text = state.entry->text;
          std::replace(text.begin(), text.end(), ',', '.');
          ps::key(ui, room, kSettingsPanel, {0, false, false, true});
          const double after = ps::numeric_setting_value(snapshot(), setting).value_or(NAN);
          if (state.refusal) {
            EXPECT_TRUE(after == before || (std::isnan(after) && std::isnan(before))) << "refused, yet changed to " << after;
            EXPECT_FALSE(state.refusal->reason.empty());
          } else {
            // An exact comparison, with no tolerance: a 0.5 stored as 1, or a 120 held to a
            // maximum of 100, fails here, and so does a value that cannot be read back.
            EXPECT_EQ(after, std::strtod(text.c_str(), nullptr)) << "stored without a word, as " << after;
          }
        }
        ++fields;
      }
    }
    // A kind for which no field was found would otherwise pass without a single number typed.
    EXPECT_GT(fields, 0u) << "the kind has number fields";
  }
}

}  // namespace
