// The settings window's indicators tab: the chart's indicator list on the left, the selected
// indicator's parameters on the right. It keeps no draft: every frame reads the chart's current
// settings and every edit changes one indicator of a fresh copy and writes it back at once.
//
// Sections: parameters | state and hits | edits on a chart record | names the App supplies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::panel_settings {

using render::Rect;

// ---- parameters ----

enum class IndicatorParamId : uint8_t {
  Period, Fast, Slow, Signal, LevelLow, LevelHigh, Deviation, Color, Width, Visible, PaneHeight, VolumeShare,
  ProfileScale, ProfileWidth, ValueArea, VaAlgorithm, ProfileType, ProfileSide, ProfileValues, ProfileMode,
  ProfilePeriod, PocColor, VahColor, ValColor
};
std::string_view indicator_param_name(IndicatorParamId p);  // "Period"

enum class ParamControl : uint8_t { Stepper, Dropdown, Swatch, Check };
ParamControl indicator_param_control(IndicatorParamId p);

struct IndicatorParamBounds {
  int64_t value = 0;  // the stored value held to the bounds
  int64_t lo = 0, hi = 0;
};
// None for a parameter that is not a whole number.
std::optional<IndicatorParamBounds> indicator_param_bounds(const settings::IndicatorConfig& c, uint32_t pane_height,
                                                           uint32_t volume_share, IndicatorParamId p);
// The nearest of 1.0, 1.5, 2.0, 3.0 (a tie to the smaller).
size_t width_choice_index(float w);
size_t step5_choice_index(uint64_t n);
// The list of a dropdown parameter with the stored value's entry selected; none for another.
std::optional<DropdownChoices> indicator_param_choices(const settings::IndicatorConfig& c, IndicatorParamId p);
// Colour role 0..3 of a swatch parameter.
std::optional<uint8_t> indicator_color_role(IndicatorParamId p);

// ---- state and hits ----

struct IndicatorsTabState {
  size_t selected = 0;  // drawn as min(selected, count - 1)
  size_t scroll = 0;    // first list row
  std::optional<DropdownChoices> dropdown;
  IndicatorParamId dropdown_param{};
};

// The parameter a typed value goes to.
struct IndicatorEntry {
  IndicatorParamId param{};
  size_t index = 0;
};

// The selected index held to the list; none for an empty list.
std::optional<size_t> clamp_selected_indicator(const IndicatorsTabState& st, size_t count);

struct IndicatorParamPlace {
  IndicatorParamId param{};
  Rect row;
};
// The selected indicator's rows in the detail pane.
std::vector<IndicatorParamPlace> indicator_param_places(const settings::IndicatorConfig& c, const Rect& detail);

enum class IndicatorsHitKind : uint8_t { Add, Row, Remove, Up, Down, Editor, NumberMinus, NumberValue, NumberPlus,
                                         EditorItem, CloseEditor, None };
struct IndicatorsTabHit {
  IndicatorsHitKind kind = IndicatorsHitKind::None;
  size_t index = 0;  // the list row or the popup entry
  IndicatorParamId param{};
  Rect field;  // NumberValue: the value field
  friend bool operator==(const IndicatorsTabHit&, const IndicatorsTabHit&) = default;
};
// "Row(2)", "NumberPlus(Period)", "None".
std::string indicators_hit_text(const IndicatorsTabHit& h);

// The field of the open dropdown; none when closed or its row is not shown.
std::optional<Rect> indicator_dropdown_anchor(const IndicatorsTabState& st,
                                              std::span<const settings::IndicatorConfig> list, const Rect& content);
// What lies under (x, y): `content` is the window's content rectangle, `body` its tab body.
IndicatorsTabHit indicator_params_rows(const IndicatorsTabState& st, std::span<const settings::IndicatorConfig> list,
                                       const Rect& content, const Rect& body, float x, float y);
// The first list row drawn: the stored one held so the last row can be reached.
size_t indicator_first_row(const IndicatorsTabState& st, size_t count, const Rect& content);

// ---- edits on a chart record ----
// Each changes the indicator at `i`; nothing (false) when `i` is outside the list.

// One "−" / "+" step within the parameter's bounds; the price step walks 1, 2, 5, 10, 20, 50, 100.
bool indicator_step_param(settings::ChartSettings& c, size_t i, IndicatorParamId p, int step);
// A typed whole number held to the parameter's bounds.
bool indicator_set_number(settings::ChartSettings& c, size_t i, IndicatorParamId p, double v);
// Entry `e` of the parameter's list; false for an entry past it.
bool indicator_set_choice(settings::ChartSettings& c, size_t i, IndicatorParamId p, size_t e);
bool indicator_toggle_visible(settings::ChartSettings& c, size_t i);
// Removes it; the new selection.
size_t indicator_remove(settings::ChartSettings& c, size_t i);
// Swaps it with its neighbour; the index it ends at.
size_t indicator_move(settings::ChartSettings& c, size_t i, bool up);

// ---- names the App supplies (they live with the chart and the add dialog) ----

struct IndicatorNames {
  std::string (*label)(const settings::IndicatorConfig&) = nullptr;  // the legend's caption
  std::string (*title)(settings::IndicatorKind) = nullptr;           // the catalogue's title
  render::PackedRgba (*color)(settings::IndicatorKind, const render::UiMetrics&) = nullptr;  // the chart's default
  const render::UiMetrics* metrics = nullptr;  // the theme presses take the defaults from
};
// The list texts: the label, " · скрыт" after a hidden one.
std::vector<std::string> indicator_list_labels(const IndicatorNames& names,
                                               std::span<const settings::IndicatorConfig> list);
std::string_view indicator_kind_description(settings::IndicatorKind k);
// The colour a swatch shows: its own, else the main colour, else the kind's default.
render::PackedRgba indicator_swatch_color(const IndicatorNames& names, const settings::IndicatorConfig& c,
                                          IndicatorParamId p, const render::UiMetrics& m);

}  // namespace korvid::ui::dialogs::panel_settings
