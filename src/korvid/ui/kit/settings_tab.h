// The panel settings window's kit pieces: the label of every editable setting, one option
// row's label, the geometry of the columns and templates tabs, the indicators tab's parameter
// rows. Drawing, clicks and the wheel all compute the geometry here, so they agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/settings/setting_ids.h"
#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::kit {

// Static label of a setting; empty for bytes past the last id.
std::string_view setting_label(std::uint8_t id);

// The general tab's row painter: the scrolled area cuts rows at its top and bottom.
struct SettingsRowPainter {
  const UiMetrics* metrics = nullptr;
  TextContext* text = nullptr;
  float area_top = 0, area_bottom = 0;
};
void settings_row_label(const SettingsRowPainter& p, std::string_view label, float x, float row_top);

struct ColumnsTabLayout {
  Rect add, list, remove, up, down, editor;
};
ColumnsTabLayout columns_tab_layout(const Rect& body);

struct TabButton {
  std::uint8_t action = 0;  // 0 "Загрузить" 1 "Сброс" 2 "По умолчанию" 3 "Добавить" 4 "Сохранить" 5 "Удалить" 6 "Переименовать"
  Rect rect;
};
std::string_view template_action_label(std::uint8_t action);
struct TemplatesTabLayout {
  std::vector<TabButton> first_row, second_row;
  Rect inner, title, list, first_rect, second_rect;
};
// n buttons of clamp((w - 6 (n - 1)) / n, 80, 180) x 22, 6 px apart, centred in the row.
std::vector<Rect> centered_button_row(const Rect& row, std::size_t n);
TemplatesTabLayout templates_tab_layout(const Rect& body);

struct IndicatorParamRow {
  std::uint8_t kind = 0;
  Rect rect;
};
std::string_view indicator_param_label(std::uint8_t kind, settings::IndicatorKind indicator);
std::vector<IndicatorParamRow> indicators_tab_layout(const Rect& pane, const settings::IndicatorConfig* selected);

}  // namespace korvid::ui::kit
