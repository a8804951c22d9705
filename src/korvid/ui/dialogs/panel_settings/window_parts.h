// The window's drawing and edit pieces that its tabs share (the general tab in window.cpp, the
// columns, indicators and templates tabs in their own files). Internal to the room.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "korvid/ui/dialogs/panel_settings/tabs.h"
#include "korvid/ui/dialogs/panel_settings/window.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dialogs::panel_settings::detail {

inline constexpr float kRow = 22;
// The list panes' add button as a reader of the window is told it; drawn with a plain "+", which
// every font has.
inline constexpr const char* kListAddName = "\uFF0B Добавить";

inline bool contains(const Rect& r, float x, float y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

struct Painter {
  const render::UiMetrics& m;
  render::DrawList& list;
  render::TextContext& text;
  float px, py, top, bottom;
};

// The bubble DOM's record as its ladder reads it: its own, else the global one in the theme's style.
std::optional<settings::BubbleDomPanelSettings> bubble_record(const model::PanelState& p, const settings::Settings& s);
// A 1-px outline inside the rectangle.
void frame_lines(const Rect& r, render::PackedRgba c, render::DrawList& list);
// "0.15 %", "0.5 %", "12 px": the value's digits without trailing zeros, as a stepper shows them.
std::string stepper_text(const StepperValue& v);
void stepper_draw(const Painter& p, const StepperValue& v, float x, float y);
void dropdown_field_draw(const Painter& p, const DropdownChoices& c, float x, float y, float w);
void popup_draw(const render::UiMetrics& m, const DropdownChoices& c, const Rect& field, float below, float above,
                float px, float py, render::DrawList& list, render::TextContext& text);
void outlined_button(const Rect& r, std::string_view label, render::PackedRgba label_color,
                     const render::UiMetrics& m, float px, float py, render::DrawList& list,
                     render::TextContext& text);
// The left pane of a two-pane tab: "+ Добавить", the list with its thumb, the three buttons.
void settings_list_pane_draw(const SettingsTwoPaneLayout& L, const std::vector<std::string>& titles,
                             std::optional<size_t> selected, size_t scroll, float px, float py,
                             const render::UiMetrics& m, render::DrawList& list, render::TextContext& text,
                             std::string_view empty_text);

// Snapshot of the target under the workspace write lock, the change, the write back: whole.
bool edit_target(kit::UiContext& ui, const SettingsWindowState& s, const std::function<void(SettingsDraft&)>& change);
std::optional<SettingsDraft> target_snapshot(kit::UiContext& ui, const SettingsWindowState& s);

// ---- the columns tab (columns_tab.cpp) ----
void columns_tab_render(const SettingsWindowState& s, const SettingsWindowLayout& WL, const SettingsDraft& d,
                        const render::UiMetrics& m, float px, float py, render::DrawList& main, render::TextContext& text,
                        render::DrawList& overlay, uint64_t now_ms);
void close_column_dropdown(ColumnsTabState& st);
// The title being typed goes to the selected column.
void commit_column_title(kit::UiContext& ui, SettingsWindowState& s);
bool columns_press(kit::UiContext& ui, const Room& room, uint64_t panel_id, SettingsWindowState& s, const SettingsWindowLayout& WL,
                   float x, float y);
bool columns_wheel(SettingsWindowState& s, const SettingsDraft& d, const SettingsWindowLayout& WL, float steps, float x,
                   float y);
std::vector<ClickItem> columns_click_items(const SettingsWindowState& s, const SettingsWindowLayout& WL,
                                           const SettingsDraft& d);

// ---- the indicators tab ----

void indicators_tab_render(const IndicatorsTabState& st, const SettingsWindowLayout& WL,
                           const settings::ChartPanelSettings& chart, const IndicatorNames& names,
                           const render::UiMetrics& m, float px, float py, render::DrawList& main,
                           render::TextContext& text, render::DrawList& overlay);
bool indicators_press(kit::UiContext& ui, uint64_t panel_id, SettingsWindowState& s, TabsState& t,
                      const IndicatorNames& names, const SettingsWindowLayout& WL, float x, float y);
// The typed value into its parameter; a value beyond the parameter's bounds or not whole is
// refused: the reason with the parameter's name ("Период: допустимо от 2 до 400").
std::optional<std::string> indicators_commit_number(kit::UiContext& ui, const SettingsWindowState& s,
                                                    const IndicatorEntry& e, double v);
bool indicators_wheel(IndicatorsTabState& st, std::span<const settings::IndicatorConfig> list,
                      const SettingsWindowLayout& WL, float steps, float x, float y);
std::vector<ClickItem> indicators_click_items(const IndicatorsTabState& st, const SettingsWindowLayout& WL,
                                              const settings::ChartPanelSettings& chart, const IndicatorNames& names);

// The same label on the overlay queue (above every panel, unclipped).
void overlay_label_push(render::TextContext& text, std::string_view label, float x, float y, float size,
                        render::PackedRgba color);
// The list cache of a template kind (the window's frames list the files anew only on a change).
TemplatesListCache& templates_list_cache(TemplateKind kind);

// ---- the templates tab ----

void templates_tab_render(const TemplatesTabState& st, const SettingsWindowLayout& WL, model::PanelKind kind,
                          const std::vector<TemplateListEntry>& list, bool has_target, const render::UiMetrics& m,
                          float px, float py, render::DrawList& main, render::TextContext& text,
                          render::DrawList& overlay, uint64_t now_ms);
std::vector<ClickItem> templates_click_items(const TemplatesTabState& st, const SettingsWindowLayout& WL,
                                             const std::vector<TemplateListEntry>& list, bool has_target);
// The list scrolls three rows a turn under the cursor; false elsewhere.
bool templates_wheel(TemplatesTabState& st, const SettingsWindowLayout& WL, size_t count, float steps, float x,
                     float y);

}  // namespace korvid::ui::dialogs::panel_settings::detail
