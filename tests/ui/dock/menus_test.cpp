#include "korvid/ui/dock/menus.h"

#include <algorithm>
#include <functional>
#include <map>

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
         const std::vector<MenuLabelRow> rows = {{MenuRowKind::Action, "a"}, {MenuRowKind::Action, "b"},
                                                 {MenuRowKind::Action, "c"}, {MenuRowKind::Action, "d"}};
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

}  // namespace
}  // namespace korvid::ui::dock
