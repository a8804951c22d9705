// The popups and menus of the windows: the context and header popups, the header's more menu of
// hidden buttons, the panel menu, the main window's menus, a title press waiting for its release
// and the inline tick-group editor. At most one of each is open; the App inherits the state.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvid/ui/dock/menus.h"
#include "korvid/ui/panels/chart/chart_menus.h"
#include "korvid/ui/input/pointer.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::kit {
class UiContext;
}

namespace korvid::ui::app {

struct MenuPopup {
  uint64_t os_window = 0;
  // Top to bottom; a row's `action` is what a press on it runs (a row menu: its index; a chart
  // menu: its command, `chart_menu_row_action`), a submenu row holds its rows.
  std::vector<dock::MenuLabelRow> rows;
  // Where the menu opened (none: at the pointer) and the row the cursor steps keep lit.
  std::optional<render::Rect> placed = std::nullopt;
  dock::MenuMetrics metrics = {};  // the rows' heights and font it was placed with
  input::MenuHover hover = {};
  // A panel's header menu: its panel and rectangle, and per row the header-button action it
  // runs (none for rows that run none).
  uint64_t panel_id = 0;
  render::Rect panel_rect{};
  std::vector<std::optional<uint32_t>> actions = {};
  std::function<void(kit::UiContext&, size_t row)> on_row = {};  // a menu that runs its own rows
  // A chart's menus: the point the menu opened on.
  std::optional<panels::chart::ChartMenuHit> chart_point = std::nullopt;
};

struct TickGroupEdit {
  std::string digits;
  uint64_t os_window = 0;
  uint64_t panel_id = 0;
};

struct MenuState {
  // A press on a market panel's title waiting for its release, and the header's more menu of
  // hidden buttons.
  struct PendingHeaderClick {
    uint64_t panel_id = 0;
    float x = 0, y = 0;
  };
  struct HeaderMoreMenu {
    std::vector<std::pair<std::string, uint8_t>> items;  // label, header action (255: a plain label)
    render::Rect rect;                                    // placed
    render::Rect button;                                  // the more button that opened it
    uint64_t os_window = 0;
    uint64_t panel_id = 0;
  };

  std::optional<MenuPopup> context_menu;
  std::optional<MenuPopup> popup_menu;
  std::optional<HeaderMoreMenu> header_more_menu;
  std::optional<std::pair<render::Rect, uint64_t>> panel_menu;  // anchor, panel
  std::optional<PendingHeaderClick> pending_header_click;
  std::optional<TickGroupEdit> tick_group_edit;
  bool toolbar_menu_open = false;
  bool window_menu_open = false;  // the "Меню «Окно»" popup of the main window
};

}  // namespace korvid::ui::app
