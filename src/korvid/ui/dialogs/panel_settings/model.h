// The panel settings window's model, free of GL: the tabs of a target kind, the draft (a copy
// of the target panel's effective settings), the one table of rows per kind (label, control,
// setting), the edits built from input with their step rules, applying an edit to a draft,
// change detection against the reference taken at open, and the dropdown lists.
//
// Sections: tabs | draft | rows | edits | change detection | choices.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/chart.h"
#include "korvid/settings/dom.h"
#include "korvid/settings/heatmap.h"
#include "korvid/settings/setting_ids.h"
#include "korvid/settings/settings.h"
#include "korvid/settings/tape.h"
#include "korvid/settings/trading.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/ui/model/workspace.h"

namespace korvid::ui::dialogs::panel_settings {

using settings::ColorSettingId;
using settings::SettingId;

// ---- tabs ----

enum class SettingsTab : uint8_t {
  Columns, General, Templates, Chart, Scales, Canvas, Colors, Drawings, Indicators, Trading, Book, Ticks, Clusters,
  Common
};
std::string_view settings_tab_title(SettingsTab tab);
// The kind's tabs in strip order (7 for the chart, 6 for the bubble DOM, else 3).
std::span<const SettingsTab> settings_tab_list(model::PanelKind kind);
// The tab a new settings window of the kind opens on.
SettingsTab settings_tab_initial(model::PanelKind kind);
std::vector<std::string> settings_tabs_for_kind(model::PanelKind kind);
// The tab's index in its own kind's list (its home position).
size_t settings_tab_home(SettingsTab tab);

// ---- draft ----

using SettingsDraft = std::variant<settings::DomPanelSettings, settings::TapePanelSettings,
                                   settings::ChartPanelSettings, settings::HeatmapPanelSettings,
                                   settings::BubbleDomPanelSettings, settings::TradingPanelSettings>;
// 0 DOM, 1 tape, 2 chart, 3 heatmap, 4 bubble DOM, 5 trading: the variant's index.
inline model::PanelKind draft_kind(const SettingsDraft& d) { return static_cast<model::PanelKind>(d.index()); }

// The panel's effective settings as a draft; none for a kind without a record here. The bubble
// DOM's effective record is resolved by the caller (it needs the ladder's resolver) and passed in.
std::optional<SettingsDraft> panel_settings_snapshot(const model::PanelState& panel, const settings::Settings& s,
                                                     const std::optional<settings::BubbleDomPanelSettings>& bubble);
// Stores the draft as the panel's own settings; false when the kinds differ.
bool panel_settings_replace(model::PanelState& panel, const SettingsDraft& draft);

// ---- rows ----

enum class Control : uint8_t { Stepper, Toggle, Dropdown, Swatch, Caption };
struct SettingRow {
  Control control = Control::Toggle;
  uint8_t id = 0;               // SettingId, or ColorSettingId for a swatch
  std::string_view label = {};  // empty: the setting's own label
};
inline constexpr size_t kSectionCount = 18;
// Empty: the kind has no such section.
std::string_view general_tab_section_titles(uint8_t section, model::PanelKind kind);
std::span<const SettingRow> general_tab_section_row_list(uint8_t section, model::PanelKind kind);
size_t general_tab_section_rows(uint8_t section, model::PanelKind kind);
std::span<const uint8_t> tab_sections(SettingsTab tab);
// Every SettingId a kind's draft takes (its own prefix and the three style sizes).
std::vector<SettingId> kind_setting_ids(model::PanelKind kind);
// The row's shown text: its own label or the setting's.
std::string_view row_label(const SettingRow& row);

// ---- edits ----

// One option's new value in the stored form: a flag, a number (held as a double, written to the
// stored type with saturation), a choice position's stored value, an optional period or colour.
struct SettingEdit {
  SettingId id{};
  enum class Kind : uint8_t { Flag, Number, Period, Color } kind = Kind::Number;
  bool flag = false;
  double number = 0;
  std::optional<uint64_t> period;
  std::optional<settings::Rgba> color;  // TapeAlternateBackground, present flag and colour as a whole
  friend bool operator==(const SettingEdit&, const SettingEdit&) = default;
};
struct ColorEdit {
  ColorSettingId slot{};
  bool present = true;
  settings::Rgba color;
  friend bool operator==(const ColorEdit&, const ColorEdit&) = default;
};

std::optional<SettingEdit> setting_toggle_edit(const SettingsDraft& d, SettingId id);
std::optional<SettingEdit> setting_edit_from_choice(SettingId id, size_t position);
std::optional<SettingEdit> setting_edit_step(const SettingsDraft& d, SettingId id, double steps);
std::optional<SettingEdit> setting_edit_from_typed(const SettingsDraft& d, SettingId id, double typed);
// What a typed value of the setting may be for its edit to keep it as typed; none for a setting
// without typed entry. `lot_decimals`: the target instrument's quantity digits, when known.
std::optional<texts::NumberRange> typed_setting_range(const SettingsDraft& d, SettingId id,
                                                      std::optional<uint8_t> lot_decimals);
// The value in the stepper's unit (whole percent for the opacities).
std::optional<double> numeric_setting_value(const SettingsDraft& d, SettingId id);
// The edit that sets the option to the value the draft holds (the revert source).
std::optional<SettingEdit> setting_current_value(const SettingsDraft& d, SettingId id);
// The edit that puts the reference's value back into the draft. A protection percentage comes
// from the reference's template of the draft's selected one, never from another template.
std::optional<SettingEdit> setting_revert_value(const SettingsDraft& d, const SettingsDraft& reference, SettingId id);
void apply_setting_edit(SettingsDraft& d, const SettingEdit& e);

// The slot's colour in the draft (absent: it follows the theme); none for a slot of another kind.
std::optional<std::optional<settings::Rgba>> draft_color_slot(const SettingsDraft& d, ColorSettingId slot);
std::optional<ColorEdit> draft_color_slot_edit(const SettingsDraft& d, ColorSettingId slot);
void apply_color_edit(SettingsDraft& d, const ColorEdit& e);

// The stepper's shown number and its scale (10 for the 0.1 grids).
struct StepperValue {
  int64_t value = 0;
  int64_t scale = 1;
  std::string_view suffix = {};
};
StepperValue stepper_value(const SettingsDraft& d, SettingId id);
std::optional<bool> setting_flag(const SettingsDraft& d, SettingId id);

// ---- change detection ----

// Empty without a reference or with one of another kind.
std::vector<uint8_t> changed_settings(const SettingsDraft& d, const std::optional<SettingsDraft>& reference);
std::vector<uint8_t> changed_color_settings(const SettingsDraft& d, const std::optional<SettingsDraft>& reference);

// ---- choices ----

struct DropdownChoices {
  std::vector<std::string> items;
  size_t selected = 0;
  size_t scroll = 0;
  bool open = false;
  friend bool operator==(const DropdownChoices&, const DropdownChoices&) = default;
};
// The row's list with the entry of the draft's value selected; none for a setting without a list.
std::optional<DropdownChoices> setting_choices(const SettingsDraft& d, SettingId id);

}  // namespace korvid::ui::dialogs::panel_settings
