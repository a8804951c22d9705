#include "korvid/ui/dock/menus.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {
namespace {

render::UiMetrics metrics() {
  render::UiMetrics m{};
  m.font_size_normal = 13;
  m.corner_radius = 6;
  m.border = 0xff303030;
  m.control_fill = 0xff404040;
  return m;
}

TEST(PanelMenu, EntriesByPanel) {
  using E = PanelMenuEntry;
  PanelMenuView tape;
  EXPECT_EQ(panel_menu_entries(tape), (std::vector<E>{E::OpenSettings, E::HeaderToggle}));
  PanelMenuView dom;
  dom.trading_module = true;
  EXPECT_EQ(panel_menu_entries(dom).size(), 3u);
  PanelMenuView bubble;
  bubble.trading_module = true;
  bubble.order_preset = 3;
  bubble.clusters = true;
  bubble.order_profile = "";
  EXPECT_EQ(panel_menu_entries(bubble), (std::vector<E>{E::OpenSettings, E::TradingModule, E::OrderPresetEntry,
                                                        E::OrderProfileEntry, E::SaveProfile, E::KeyBindings,
                                                        E::HeaderToggle, E::ClustersToggle}));
  EXPECT_EQ(panel_menu_label(E::OrderPresetEntry, bubble), "Пресет заявок: Простая");
  EXPECT_EQ(panel_menu_label(E::OrderProfileEntry, bubble), "Профиль заявок: нет");
  tape.header_hidden = true;
  EXPECT_EQ(panel_menu_label(E::HeaderToggle, tape), "Показать шапку");
  EXPECT_EQ(panel_menu_rect({0, 0, 22, 22}, 8, 2000, 2000).h, 198);
}

TEST(PanelMenu, GeometryKeptInsideTheWindow) {
  EXPECT_EQ(panel_menu_rect({300, 40, 22, 22}, 2, 1000, 600), (Rect{122, 64, 200, 66}));
  EXPECT_EQ(panel_menu_rect({50, 40, 22, 22}, 2, 1000, 600).x, 4);    // would start left of the window
  EXPECT_EQ(panel_menu_rect({990, 40, 22, 22}, 2, 1000, 600).x, 796);  // would end past its right edge
  EXPECT_EQ(panel_menu_rect({300, 570, 22, 22}, 2, 1000, 600).y, 600 - 4 - 66);
  const Rect menu{122, 64, 200, 66};
  EXPECT_EQ(panel_menu_row_at(menu, 200, 64), 0);
  EXPECT_EQ(panel_menu_row_at(menu, 200, 86), 1);  // the boundary belongs to the entry
  EXPECT_EQ(panel_menu_row_at(menu, 200, 130), -1);
  EXPECT_EQ(panel_menu_row_at(menu, 322, 70), -1);
}

TEST(PanelMenu, DrawnLook) {
  auto text = render::text_measure_context_new();
  render::DrawList overlay;
  PanelMenuView v;
  v.zoom = 1.1f;
  const Rect menu{122, 64, 200, 66};
  panel_menu_render(metrics(), 200, 90, menu, v, overlay, *text);  // over the first entry
  ASSERT_GE(overlay.rects.size(), 5u);
  EXPECT_EQ(overlay.rects[0].shape[1], 6);  // shadows and border r + 1
  EXPECT_EQ(overlay.rects[3].shape[1], 6);
  EXPECT_EQ(overlay.rects[4].shape[1], 5);  // fill
  const auto hl = std::find_if(overlay.rects.begin(), overlay.rects.end(),
                               [](const render::RectInstance& r) { return r.color[3] == 10.0f / 255; });
  ASSERT_NE(hl, overlay.rects.end());
  EXPECT_EQ(hl->pos[1], 86);
  EXPECT_EQ(hl->shape[1], 4);
  auto has = [&](std::string_view t) {
    return std::any_of(text->queues.overlay.begin(), text->queues.overlay.end(),
                       [&](const render::TextRun& r) { return r.text == t; });
  };
  EXPECT_TRUE(has("110 %"));
  EXPECT_TRUE(has("Скрыть шапку"));
}

// A disabled entry is drawn in the muted text colour, an enabled one in the primary colour.
TEST(PanelMenu, DisabledEntryDrawnMuted) {
  auto text = render::text_measure_context_new();
  render::DrawList overlay;
  PanelMenuView v;
  v.disabled = static_cast<uint8_t>(1u << static_cast<uint8_t>(PanelMenuEntry::OpenSettings));
  const Rect menu{122, 64, 200, 66};
  panel_menu_render(metrics(), 0, 0, menu, v, overlay, *text);
  std::map<std::string, render::PackedRgba> shown;
  for (const render::TextRun& r : text->queues.overlay) shown[r.text] = r.color;
  ASSERT_TRUE(shown.count("Настройки…") && shown.count("Скрыть шапку"));
  EXPECT_EQ(shown["Настройки…"], metrics().text_muted);
  EXPECT_EQ(shown["Скрыть шапку"], metrics().text_primary);
}

TEST(WindowTypeList, RowsAndSeparators) {
  const Rect list = window_type_list_rect({92 + 72 * 2, 3, 68, 22});
  EXPECT_EQ(list, (Rect{236, 27, 120, 242}));
  EXPECT_EQ(window_type_list_row_at(list, 240, 268.9f), 10);
  EXPECT_EQ(window_type_list_row_at(list, 240, 269), std::nullopt);
  EXPECT_EQ(window_type_list_row_at(list, 240, 26), std::nullopt);
  EXPECT_EQ(window_type_list_row_at(list, 356, 100), std::nullopt);
  auto text = render::text_measure_context_new();
  render::DrawList overlay;
  window_type_list_render(metrics(), 240, 27 + 22 * 4 + 3, list, overlay, *text);
  const size_t separators = std::count_if(overlay.rects.begin(), overlay.rects.end(),
                                          [](const render::RectInstance& r) { return r.size[0] == 108; });
  EXPECT_EQ(separators, 10u);
  const size_t highlights = std::count_if(overlay.rects.begin(), overlay.rects.end(),
                                          [](const render::RectInstance& r) { return r.color[3] == 10.0f / 255; });
  EXPECT_EQ(highlights, 1u);
  ASSERT_EQ(text->queues.overlay.size(), 11u);
  EXPECT_EQ(text->queues.overlay[10].text, "Скринер");
  EXPECT_EQ(text->queues.overlay[10].x, 246);
}

// Over each of the program's menus: with the pointer on a row, the lit box drawn is that row's
// rectangle (one px in from its sides), and the press's hit at the box's corners and centre
// finds that row.
TEST(MenuPiece, TheLitRowIsTheRowThePressFinds) {
  PanelMenuView bubble;
  bubble.zoom = 1.25f;
  bubble.trading_module = true;
  bubble.order_preset = 1;
  bubble.clusters = true;
  const Rect panel = panel_menu_rect({300, 40, 22, 22}, panel_menu_entries(bubble).size(), 1000, 600);
  const Rect list = window_type_list_rect({92 + 72, 3, 68, 22});
  const Rect context{140, 90, 160, menu_rows_height(4)};
  using Hit = std::function<std::optional<size_t>(float, float)>;
  struct Case {
    const char* menu;
    std::vector<Rect> rows;
    std::function<void(float, float, render::DrawList&, render::TextContext&)> draw;
    Hit hit;
    size_t first;  // rows before it are not lit as a whole (the zoom row)
  };
  const Case cases[] = {
      {"panel menu", panel_menu_rows(panel, panel_menu_entries(bubble).size()),
       [&](float x, float y, render::DrawList& l, render::TextContext& t) { panel_menu_render(metrics(), x, y, panel, bubble, l, t); },
       [&](float x, float y) {
         const int r = panel_menu_row_at(panel, x, y);
         return r < 0 ? std::nullopt : std::optional<size_t>(r);
       },
       1},
      {"window type list", window_type_list_rows(list),
       [&](float x, float y, render::DrawList& l, render::TextContext& t) { window_type_list_render(metrics(), x, y, list, l, t); },
       [&](float x, float y) {
         const auto r = window_type_list_row_at(list, x, y);
         return r ? std::optional<size_t>(*r) : std::nullopt;
       },
       0},
      {"context menu", menu_row_rects(context, 4),
       [&](float x, float y, render::DrawList& l, render::TextContext& t) {
         const std::vector<MenuLabelRow> rows = {menu_label_row(MenuRowKind::Action, "a"), menu_label_row(MenuRowKind::Action, "b"),
                                                 menu_label_row(MenuRowKind::Action, "c"), menu_label_row(MenuRowKind::Action, "d")};
         const auto shape = menu_row_rects(context, rows.size());
         MenuLook look;
         look.frame = MenuLook::Frame::Bordered;
         look.lit = MenuLook::Lit::Fill;
         look.font_size = 13;
         menu_draw(look, context, rows, shape, menu_row_at(shape, x, y), x, y, metrics(), l, t);
       },
       [&](float x, float y) { return menu_row_at(menu_row_rects(context, 4), x, y); }, 0},
  };
  const render::LinearColor soft{1, 1, 1, 10.0f / 255};
  const auto coloured = [](const render::RectInstance& r, const render::LinearColor& c) {
    return r.color[0] == c.r && r.color[1] == c.g && r.color[2] == c.b && r.color[3] == c.a;
  };
  for (const Case& c : cases) {
    for (size_t i = c.first; i < c.rows.size(); ++i) {
      SCOPED_TRACE(std::string(c.menu) + ", row " + std::to_string(i));
      const Rect row = c.rows[i];
      auto text = render::text_measure_context_new();
      render::DrawList overlay;
      c.draw(row.x + row.w / 2, row.y + row.h / 2, overlay, *text);
      // The lit box: the faint one, or the control fill of a lit row.
      const auto fill = render::rgba_to_linear(metrics().control_fill);
      std::vector<Rect> lit;
      for (const render::RectInstance& r : overlay.rects) {
        const bool faint = coloured(r, soft);
        const bool filled = coloured(r, fill) && r.size[1] > 1;
        if (faint || filled) lit.push_back({r.pos[0], r.pos[1], r.size[0], r.size[1]});
      }
      ASSERT_EQ(lit.size(), 1u);
      const Rect drawn = lit[0].w == row.w ? lit[0] : Rect{lit[0].x - 1, lit[0].y, lit[0].w + 2, lit[0].h};
      EXPECT_EQ(drawn, row);
      for (const auto& [x, y] : {std::pair{drawn.x, drawn.y}, std::pair{drawn.x + drawn.w / 2, drawn.y + drawn.h / 2},
                                 std::pair{drawn.x + drawn.w - 0.01f, drawn.y + drawn.h - 0.01f}})
        EXPECT_EQ(c.hit(x, y), i) << x << "," << y;
      // The row's label sits in the row it names.
      const auto in_row = std::count_if(text->queues.overlay.begin(), text->queues.overlay.end(), [&](const render::TextRun& t) {
        return t.y >= row.y && t.y < row.y + row.h && t.x >= row.x && t.x < row.x + row.w;
      });
      EXPECT_GE(in_row, 1);
    }
  }
}

// The zoom row's cells light where the press steps the zoom; the window list's rows and labels
// are the ones the accessibility tree names.
TEST(MenuPiece, ZoomCellsAndTheWindowListRows) {
  const Rect menu{122, 64, 200, 66};
  const auto cells = menu_zoom_cells(panel_menu_rows(menu, 2)[0]);
  EXPECT_EQ(cells[0], (Rect{122, 64, 22, 22}));
  EXPECT_EQ(cells[1], (Rect{300, 64, 22, 22}));
  for (const Rect& cell : cells) {
    auto text = render::text_measure_context_new();
    render::DrawList overlay;
    panel_menu_render(metrics(), cell.x + 11, cell.y + 11, menu, PanelMenuView{}, overlay, *text);
    const auto lit = std::find_if(overlay.rects.begin(), overlay.rects.end(),
                                  [](const render::RectInstance& r) { return r.color[3] == 10.0f / 255; });
    ASSERT_NE(lit, overlay.rects.end());
    EXPECT_EQ((Rect{lit->pos[0] - 1, lit->pos[1], lit->size[0] + 2, lit->size[1]}), cell);
  }
  const auto rows = window_type_list_rows(window_type_list_rect({164, 3, 68, 22}));
  ASSERT_EQ(rows.size(), kWindowTypeRows);
  EXPECT_EQ(rows[1], (Rect{164, 49, 120, 22}));
  EXPECT_EQ(window_type_list_label(10), "Скринер");
  EXPECT_EQ(window_type_list_label(11), "");
}

// One width for every menu: the widest label plus 46 (the check mark's column, the paddings and
// the chevron), within 160..320, then within the window less 8; scaled metrics scale all of it.
TEST(MenuPiece, WidthRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::optional<float> widest;
    float window_w;
    float want;
  };
  for (const Case& c : {Case{10.0f, 2000, 160}, Case{400.0f, 2000, 320}, Case{200.0f, 2000, 246},
                        Case{std::nullopt, 2000, 160}, Case{nan, 2000, 160}, Case{200.0f, 150, 142},
                        Case{200.0f, 5, 1}})
    EXPECT_EQ(menu_width_in_window(c.widest, c.window_w), c.want) << c.widest.value_or(-1) << " in " << c.window_w;
  EXPECT_EQ(menu_width(200.0f), 246);
  MenuMetrics twice;
  twice.pad_left = 16;
  twice.label_indent = 32;
  twice.chevron_size = 28;
  twice.min_width = 320;
  twice.max_width = 640;
  EXPECT_EQ(menu_width(300.0f, twice), 392);
  EXPECT_EQ(menu_width(10.0f, twice), 320);
}

// A menu opens at its point, flipped and kept 4 px inside the window; one taller than the window
// less its margins gets rows short enough that every row lies inside (the notes size menu in the
// default 320 x 260 notes window: a title, a separator and 13 sizes).
TEST(MenuPiece, OpenPlaceKeepsEveryRowInside) {
  std::vector<MenuRowKind> sizes{MenuRowKind::Heading, MenuRowKind::Separator};
  sizes.insert(sizes.end(), 13, MenuRowKind::Toggle);
  const MenuPlace tall = menu_open_place(120.0f, sizes, 3, 45, 320, 260);
  EXPECT_EQ(tall.frame.w, 166);
  EXPECT_EQ(tall.metrics.item_height, 17);
  EXPECT_EQ(tall.metrics.separator_height, 7);
  EXPECT_LE(tall.metrics.font_size, 13);
  EXPECT_EQ(tall.frame.y, 4);
  EXPECT_EQ(tall.frame.x, 4);
  const auto rows = menu_row_rects(tall.frame, sizes, tall.metrics);
  EXPECT_LE(rows.back().y + rows.back().h, 256);
  // Room enough: the rows keep their 22 px and the menu its point, or flips up at the bottom.
  const MenuPlace roomy = menu_open_place(120.0f, sizes, 3, 45, 320, 800);
  EXPECT_EQ(roomy.metrics.item_height, 22);
  EXPECT_EQ(roomy.frame, (Rect{4, 45, 166, 22 * 14 + 7}));
  const MenuPlace low = menu_open_place(std::nullopt, std::vector<MenuRowKind>(3, MenuRowKind::Action), 500, 780, 1000, 800);
  EXPECT_EQ(low.frame, (Rect{500, 780 - 66, 160, 66}));
}

// A submenu opens right of its menu at its row's top, as wide as the menu; it opens left where
// the window's right edge would cut it, is moved up to stay 4 px above the bottom, and sits at
// the left margin when it fits on neither side.
TEST(MenuPiece, SubmenuBesideItsRow) {
  const Rect window{0, 0, 1000, 800};
  struct Case {
    const char* what;
    Rect menu;
    float row_top, height;
    Rect want;
  };
  for (const Case& c : {Case{"right", {100, 100, 200, 300}, 150, 95, {300, 150, 200, 95}},
                        Case{"left", {700, 100, 200, 300}, 150, 95, {500, 150, 200, 95}},
                        Case{"moved up", {100, 600, 200, 190}, 770, 95, {300, 701, 200, 95}},
                        Case{"neither side", {4, 100, 600, 300}, 150, 95, {4, 150, 600, 95}}})
    EXPECT_EQ(menu_submenu_place(c.menu, c.row_top, c.height, window), c.want) << c.what;
  // Heights by kind: a separator 7, every other row 22.
  const std::vector<MenuRowKind> kinds{MenuRowKind::Toggle, MenuRowKind::Separator, MenuRowKind::Toggle};
  EXPECT_EQ(menu_rows_height(kinds), 51);
  EXPECT_EQ(menu_row_rects({0, 10, 100, 0}, kinds)[2], (Rect{0, 39, 100, 22}));
}

// A separator is a 1-px line across its row with no label; a checked toggle adds its check mark
// and a submenu row its chevron to what an action row draws; a muted row is never lit.
TEST(MenuPiece, RowsDrawTheirMarks) {
  const Rect row{50, 50, 200, 22};
  const auto drawn = [&](const MenuLabelRow& r, float px, float py) {
    auto text = render::text_measure_context_new();
    render::DrawList list;
    MenuLook look;
    look.lit = MenuLook::Lit::Fill;
    const std::vector<MenuLabelRow> rows{r};
    const std::vector<Rect> rects{row};
    menu_draw(look, row, rows, rects, 0, px, py, metrics(), list, *text);
    return std::pair{list.rects, text->queues.overlay.size()};
  };
  const auto [frame, frame_texts] = drawn(menu_label_row(MenuRowKind::Separator, ""), 0, 0);
  const auto [plain, plain_texts] = drawn(menu_label_row(MenuRowKind::Action, "a"), 0, 0);
  EXPECT_EQ(frame_texts, 0u);
  EXPECT_EQ(plain_texts, 1u);
  MenuLabelRow on = menu_label_row(MenuRowKind::Toggle, "a");
  on.checked = true;
  const MenuLabelRow off = menu_label_row(MenuRowKind::Toggle, "a");
  EXPECT_GT(drawn(on, 0, 0).first.size(), drawn(off, 0, 0).first.size());
  EXPECT_EQ(drawn(off, 0, 0).first.size(), plain.size());
  EXPECT_GT(drawn(menu_label_row(MenuRowKind::Submenu, "a"), 0, 0).first.size(), plain.size());
  // The lit fill: on an action row, not on a muted one.
  const auto fill = render::rgba_to_linear(metrics().control_fill);
  const auto lit = [&](const std::vector<render::RectInstance>& rects) {
    return std::count_if(rects.begin(), rects.end(), [&](const render::RectInstance& r) {
      return r.color[0] == fill.r && r.color[3] == fill.a && r.size[1] == row.h;
    });
  };
  EXPECT_EQ(lit(drawn(menu_label_row(MenuRowKind::Action, "a"), 60, 60).first), 1);
  EXPECT_EQ(lit(drawn(menu_label_row(MenuRowKind::Disabled, "a", true), 60, 60).first), 0);
  const auto line = std::count_if(frame.begin(), frame.end(), [&](const render::RectInstance& r) {
    return r.size[1] == 1 && r.size[0] == row.w - 2 && r.pos[1] == row.y + (row.h - 1) / 2;
  });
  EXPECT_EQ(line, 1);
}

}  // namespace
}  // namespace korvid::ui::dock
