// The columns tab of the settings window, free of GL: the two-pane layout, the editor's rows per
// column kind, the hit map, the properties that differ from the reference, the column edits,
// the list actions and the dropdown lists of the column editor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::panel_settings {

using render::Rect;

struct SettingsTwoPaneLayout {
  Rect rect, add_button, list, remove_button, up_button, down_button, detail;
};
SettingsTwoPaneLayout settings_two_pane_layout(const Rect& r);

enum class ColumnProperty : uint8_t {
  Header, Width, TextAlign, TextColor, Background, HeaderBackground, HeaderTextColor, ShowBar, BarDirection,
  BarMetric, BarColor, PriceDigits, TradesDisplay, TradesSign, DataType, ShowMilliseconds, PeriodSec, SideFilter,
  ShowUnavailableRows, LoadHistory
};
std::string_view column_property_label(ColumnProperty p);
// The dropdown kinds in their fixed order (0 TextAlign .. 8 SideFilter); 255 none.
std::optional<ColumnProperty> column_dropdown_property(uint8_t kind);
std::optional<uint8_t> column_dropdown_kind(ColumnProperty p);
// The colour role of a colour property (0 text, 1 background, 2 bar, 3 header background, 4 header text).
std::optional<uint8_t> column_color_role(ColumnProperty p);

// The columns tab's view state in the window.
struct ColumnsTabState {
  std::optional<size_t> selected;
  size_t list_scroll = 0;
  float editor_scroll = 0;
  std::array<bool, 4> collapsed{};
  uint8_t dropdown_kind = 255;
  std::optional<DropdownChoices> dropdown;
  std::optional<std::string> title_edit;  // the text being typed into the title field
  bool title_selected = false;             // its whole text (Ctrl+A): the next key replaces it
};

enum class ColumnListHitKind : uint8_t { Row, RemoveButton, MoveUpButton, MoveDownButton, AddButton };
struct ColumnListHit {
  ColumnListHitKind kind{};
  size_t column = 0;
  friend bool operator==(const ColumnListHit&, const ColumnListHit&) = default;
};
enum class ColumnEditorHitKind : uint8_t { GroupHeader, WidthStepperPart, Toggle, DropdownField, ColorSwatch, TitleField,
                                           RevertProperty };
struct ColumnEditorHit {
  ColumnEditorHitKind kind{};
  ColumnProperty property{};
  uint8_t part = 0;
  size_t group = 0;
  friend bool operator==(const ColumnEditorHit&, const ColumnEditorHit&) = default;
};
struct ColumnsTabHit {
  std::variant<ColumnListHit, ColumnEditorHit> hit;
  Rect rect;
};

// The selected column's index when the draft has it.
std::optional<size_t> selected_column(const ColumnsTabState& st, const SettingsDraft& d);
size_t column_count(const SettingsDraft& d);

void columns_editor_hit_map(const SettingsDraft& d, const SettingsTwoPaneLayout& L, std::optional<size_t> selected,
                            const std::array<bool, 4>& collapsed, float editor_scroll,
                            const std::vector<ColumnProperty>& changed, std::vector<ColumnsTabHit>& out);
std::vector<ColumnsTabHit> columns_tab_hit_map(const ColumnsTabState& st, const SettingsDraft& d,
                                               const std::optional<SettingsDraft>& reference, const Rect& content);
std::optional<std::variant<ColumnListHit, ColumnEditorHit>> columns_tab_hit(
    const ColumnsTabState& st, const SettingsDraft& d, const std::optional<SettingsDraft>& reference,
    const Rect& content, float x, float y);
float column_detail_height(const ColumnsTabState& st, const SettingsDraft& d);
std::vector<ColumnProperty> column_changed_properties(const SettingsDraft& d, const std::optional<SettingsDraft>& ref,
                                                      size_t column);
bool column_property_differs(const SettingsDraft& d, const SettingsDraft& ref, size_t column, ColumnProperty p);
// The rows of the "Специфичные" group of the column (empty: no such group).
std::vector<ColumnProperty> column_specific_rows(const SettingsDraft& d, size_t column);

// ---- edits ----

// A column's width in px, as typed or stepped.
inline constexpr double kColumnWidthMin = 20, kColumnWidthMax = 500;

struct ColumnEdit {
  ColumnProperty property{};
  std::string text;                     // Header
  double number = 0;                    // Width
  std::optional<uint64_t> value;        // a choice's stored value (none: absent), a flag as 0/1, a period
  std::optional<settings::Rgba> color;  // the colours
  friend bool operator==(const ColumnEdit&, const ColumnEdit&) = default;
};
std::optional<ColumnEdit> column_choice_edit(ColumnProperty p, size_t index);
void apply_column_style_edit(SettingsDraft& d, size_t column, const ColumnEdit& e);
// The edit that sets the property to the value column `column` of `d` holds (the revert source).
std::optional<ColumnEdit> column_current_value(const SettingsDraft& d, size_t column, ColumnProperty p);
std::optional<bool> column_flag(const SettingsDraft& d, size_t column, ColumnProperty p);

enum class ColumnListAction : uint8_t { Remove, MoveUp, MoveDown };
std::optional<size_t> apply_column_list_action(SettingsDraft& d, std::optional<size_t> selection, ColumnListAction a,
                                               size_t column);

// ---- choices ----

DropdownChoices bar_metric_choices(std::optional<settings::BarMetric> v);
// The periods a column or the tape offers after the session, in seconds.
inline constexpr std::array<uint64_t, 6> kPeriodChoices = {30, 60, 300, 900, 1800, 3600};
// A period's place among the choices: 0 for none (the session) or one not offered, else its
// index in kPeriodChoices plus one.
size_t period_choice_index(std::optional<uint64_t> period);
// "Session" then the offered periods, as a column's period and the tape's period row list them.
DropdownChoices column_period_choices(std::optional<uint64_t> v);
DropdownChoices side_filter_choices(settings::SideFilter v);
DropdownChoices trades_sign_choices(std::optional<settings::TradesSign> v);
DropdownChoices digits_choices(std::optional<uint8_t> v);
DropdownChoices bar_direction_choices(settings::BarDirection v);
DropdownChoices trades_display_choices(std::optional<settings::TradesDisplay> v);
DropdownChoices trades_data_type_choices(std::optional<settings::ColumnDataType> v);
DropdownChoices text_align_choices(settings::TextAlign v);
// The list of a dropdown property of column `column`; none for another property.
std::optional<DropdownChoices> column_choices(const SettingsDraft& d, size_t column, ColumnProperty p);

// One title per column: its header, else its kind's own.
std::vector<std::string> column_titles_for_editor(const SettingsDraft& d);

}  // namespace korvid::ui::dialogs::panel_settings
