// The tree builders: the workspace window (chrome, header buttons, status chips, chart
// controls, panels with their header buttons and panel list, loose texts), the popup and
// context menus, the dialog windows, the panel settings window and the global settings window.
// Each returns a whole tree update with root 1 and focus 1 and registers its pressable nodes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/ui/a11y/node.h"

namespace korvid::ui::a11y {

// Client size in physical pixels, scale factor and window key of the window being described.
struct TreeGeometry {
  double width = 0, height = 0;
  double scale = 1.0;
  WindowKey key;
};

struct LabelItem {
  std::string label;
  LRect rect;
  std::optional<std::string> value{};  // a field's current text
};

// ---- workspace window ----

struct HeaderMenuButton {
  std::string label;
  uint32_t kind = 0;
  LRect rect;  // where the header menu lays the button out
};

struct ChartControl {
  std::string label;
  LRect rect;
  std::array<uint8_t, 16> descriptor{};
  uint64_t data = 0;
};

struct ChartModel {
  LRect rect;
  std::vector<LabelItem> lines;
};

// One shown header control of a panel: its number 1..10 (kPanelHeaderControls) and rectangle.
struct PanelHeaderControl {
  uint8_t number = 1;
  LRect rect;
};

struct PanelLeaf {
  uint64_t panel_id = 0;
  LRect rect;
  std::optional<std::string> title;  // none: the panel is not in the window's map
  std::vector<PanelHeaderControl> controls;
  // The panels of the leaf's tab set with their titles (the panel list's rows).
  std::vector<std::pair<uint64_t, std::string>> tabs;
};

struct WorkspaceTreeInput {
  TreeGeometry geo;
  bool is_main = false;
  bool has_title_bar = false;
  std::vector<HeaderMenuButton> header_buttons;
  std::vector<LabelItem> status_chips;
  std::vector<ChartControl> chart_controls;
  std::optional<ChartModel> chart_model;
  std::vector<PanelLeaf> panels;
  std::optional<uint64_t> panel_list_open;
  std::vector<LabelItem> loose_texts;
};

// Panel slots of one tree: panel id mod 64, or the next free slot when that one is taken
// already, so two panels of one window never share node ids. None once all 64 are taken.
std::vector<std::optional<uint64_t>> a11y_panel_slots(const std::vector<PanelLeaf>& panels);

TreeUpdate a11y_build_tree(const WorkspaceTreeInput& in);

// ---- menus ----

// The window menu ("Меню «Окно»", tag 22) or a panel's popup menu ("Меню панели", tag 24).
TreeUpdate a11y_popup_menu_tree(const TreeGeometry& geo, const std::string& pane_label,
                                const std::vector<LabelItem>& items, bool is_window_menu);
// The context or header menu open in this window (tag 23 with the item index); the items whose
// indexes `titles` lists are the menu's titles: labels, not pressable.
TreeUpdate a11y_header_menu_tree(const TreeGeometry& geo, const std::vector<LabelItem>& items,
                                 const std::vector<size_t>& titles = {});

// ---- dialogs ----

struct DialogButton {
  std::string label;
  LRect rect;
  uint32_t code = 0;
};

TreeUpdate a11y_dialog_tree(const TreeGeometry& geo, LRect dialog, const std::string& title,
                            const std::string& caption, uint8_t kind, const std::vector<DialogButton>& buttons,
                            const std::vector<LabelItem>& labels);

struct SettingsTab {
  std::string label;
  LRect rect;
  uint8_t tab_id = 0;
};
struct ScrollItem {
  std::string label;
  LRect rect;
  float delta = 0;
};
struct ClickItem {
  std::string label;
  LRect rect;
  uint64_t data = 0;
  std::optional<std::string> value{};  // a field's current text
};

// `close`: the footer's Закрыть button as the dialog lays it out.
TreeUpdate a11y_panel_settings_tree(const TreeGeometry& geo, LRect dialog, LRect close,
                                    const std::vector<SettingsTab>& tabs, const std::vector<LabelItem>& texts,
                                    const std::vector<ScrollItem>& scrolls, const std::vector<ClickItem>& clicks);

// ---- global settings ----

struct GlobalSettingsA11yRow {
  std::string label;
  std::optional<std::string> value;
  LRect row;
  LRect control;
  bool clickable = false;
  bool dropdown = false;
  bool expanded = false;
  uint8_t toggle = 2;  // 0 off, 1 on, 2 not an on/off row
};

// `footer`: the footer's buttons as the dialog draws them, each with its button code; `question`:
// the question standing over the footer, when one does.
TreeUpdate a11y_global_settings_tree(const TreeGeometry& geo, LRect dialog,
                                     const std::vector<GlobalSettingsA11yRow>& rows,
                                     const std::vector<ClickItem>& dropdown_options,
                                     const std::vector<ClickItem>& footer, const std::optional<LabelItem>& question);

}  // namespace korvid::ui::a11y
