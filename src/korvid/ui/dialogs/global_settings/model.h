// The global settings dialog ("Настройки программы"): the settings of the whole terminal in
// three pages of two collapsible sections. Every edit goes straight into the shared settings
// and is saved by the application; the dialog keeps the values it opened with so that each
// changed row reverts with one click. One row layout serves drawing, hit tests and the
// accessibility rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/hotkeys.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/dialogs/common/guard.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::global_settings {

using render::PackedRgba;
using render::Rect;

enum class RowKind : uint8_t {
  Scheme = 0, CornerRadius = 1, Check = 2, Language = 3, Renderer = 4, ArchiveMode = 5, DiskUsage = 6,
  DamagedDays = 7, ColorGroup = 8, ColorRow = 9, Hotkey = 10, Note = 11
};
enum class Dropdown : uint8_t { Scheme = 0, Language = 1, Renderer = 2, ArchiveMode = 3 };

struct GlobalRow {
  RowKind kind = RowKind::Note;
  uint8_t param = 0;
  friend bool operator==(const GlobalRow&, const GlobalRow&) = default;
};

// The bindings the hotkeys page shows. Every write takes a revision no other write had, so what
// is worked out from them is checked by that number instead of comparing every binding.
class HotkeysShown {
 public:
  HotkeysShown() = default;
  explicit HotkeysShown(settings::HotkeysSettings h) { *this = std::move(h); }
  HotkeysShown& operator=(settings::HotkeysSettings h);
  const settings::HotkeysSettings& get() const { return value_; }
  settings::HotkeysSettings& edit();  // a new revision; edit before the next ask of the groups
  uint64_t revision() const { return revision_; }

 private:
  settings::HotkeysSettings value_;
  uint64_t revision_ = 0;
};

struct HotkeyGroups;
struct GlobalSettingsState {
  uint64_t panel = 0;
  std::string storage_text = "—";
  std::string damaged_days_text = "—";
  settings::HotkeysSettings opened_hotkeys;
  std::array<PackedRgba, 16> opened_colors{};
  float opened_corner_radius = 6;
  uint8_t opened_backend = 0, opened_language = 0, opened_archive_mode = 0;
  bool opened_dim_inactive = false, opened_tooltips = false;
  uint64_t dropdown_first = 0;
  HotkeysShown current_hotkeys;
  float scroll = 0;
  std::array<bool, 2> collapsed{};
  uint8_t page = 0;
  std::optional<Dropdown> open_dropdown;
  uint8_t running_backend = 1;
  uint8_t chosen_backend = 0;
  std::optional<uint8_t> capture;  // the hotkey action being bound
  bool clear_confirm = false;      // "Очистить данные" pressed once: "Да, удалить" deletes, "Отмена" keeps
  common::DestructiveAsk clear_asked;  // when the question came
  uint64_t storage_generation = 0;  // the storage walk in flight; a stale result is dropped
  mutable std::shared_ptr<const HotkeyGroups> hotkey_groups;  // of current_hotkeys
  mutable std::shared_ptr<const struct GlobalRowsKept> rows_kept;  // the last row layout and its key
  mutable std::shared_ptr<const struct GlobalFrameKept> frame_kept;  // the last frame's pushes and their key (draw.cpp)
};
// The hotkeys page's bindings grouped by the key they parse to: which actions share a key
// with another (bare modifiers never clash) and the note that names the groups.
struct HotkeyGroups {
  uint64_t revision = 0;  // of the bindings they were worked out from
  std::array<bool, settings::HOTKEY_ACTION_COUNT> conflicted{};
  std::array<bool, settings::HOTKEY_ACTION_COUNT> bound{};  // the binding is set and not empty
  std::array<std::string, settings::HOTKEY_ACTION_COUNT> labels;  // each binding as its field shows it
  std::string note;  // empty without a conflict
};
// Worked out again only when `current_hotkeys` took a new revision: a frame asks row by row.
const HotkeyGroups& hotkey_groups(const GlobalSettingsState& st);
// While one lives, the groups are checked against `current_hotkeys` once, not at every ask
// (nothing edits the state inside a frame's drawing, hit test or row layout).
// Only the state it was made for is trusted, never a copy of it.
class HotkeyGroupsHeld {
 public:
  explicit HotkeyGroupsHeld(const GlobalSettingsState& st);
  ~HotkeyGroupsHeld();
  HotkeyGroupsHeld(const HotkeyGroupsHeld&) = delete;
  HotkeyGroupsHeld& operator=(const HotkeyGroupsHeld&) = delete;

 private:
  const GlobalSettingsState* outer_;  // the scope around this one, on this thread
};
GlobalSettingsState global_settings_state_new(const settings::Settings& s, uint8_t running_backend);

// A page change: no open list, scroll at the top, no capture.
void global_settings_set_page(GlobalSettingsState& st, uint8_t page);

// ---- texts ----
extern const std::array<const char*, 3> kPageTitles;
std::vector<std::string> dropdown_choices(Dropdown d);
// Option index -> stored value, and what the field shows for the settings.
uint8_t dropdown_value(Dropdown d, size_t option);
std::string dropdown_field_text(Dropdown d, const settings::Settings& s);
std::string backend_name(uint8_t backend);
std::string_view hotkey_row_label(uint8_t action);
std::string_view hotkey_short_label(uint8_t action);
// Static texts, or the state's own (the conflict note lives while the hotkey groups do).
std::string_view row_label(const GlobalRow& r, const GlobalSettingsState& st);
// "{} Б", "{:.1} КБ", "{:.1} МБ", "{:.2} ГБ".
std::string format_byte_size(uint64_t n);
// "0 дней", "1 день", "2 дня", ...
std::string damaged_days_text(uint64_t n);
// The question "Очистить данные" asks before the stored history is deleted.
std::string clear_data_question(const GlobalSettingsState& st);
// The whole-pixel radius the stepper shows (0..12, 6 when not finite).
float corner_radius_shown(float stored);
// One step of the corner radius stepper.
float corner_radius_step(float stored, int step);

std::vector<GlobalRow> global_settings_rows(const GlobalSettingsState& st, uint8_t section);

// ---- layout ----
struct GlobalSettingsLayout {
  Rect panel, tab_bar, content, viewport, bottom_bar, close, check_data, clear_data;
};
GlobalSettingsLayout global_settings_layout(const Rect& panel);
// The footer's two data buttons by what they do, as drawn, hit-tested and named: [0]
// "Проверить данные" or, while the question stands, "Отмена"; [1] "Очистить данные" or "Да,
// удалить". While it stands the two trade places: "Отмена" is under the press that asked.
struct DataButton {
  Rect rect;
  std::string_view label;
};
std::array<DataButton, 2> data_buttons(const GlobalSettingsState& st, const GlobalSettingsLayout& l);
// The band above the footer that holds the question while it stands.
Rect clear_question_rect(const GlobalSettingsLayout& l);

struct GlobalRowRect {
  Rect row, control, revert;  // revert.w 0: none
  GlobalRow what;
  bool usable = false;  // wholly inside the viewport
};
// Kept in the state until its inputs change: valid until the next call that lays out anew.
const std::vector<GlobalRowRect>& global_settings_row_layout(const GlobalSettingsState& st, const Rect& viewport);
// The row layout's key (what it is worked out from) and the rows it gave.
struct GlobalRowsKept {
  uint8_t page = 0, chosen_backend = 0, running_backend = 0;
  std::array<bool, 2> collapsed{};
  float scroll = 0;
  Rect viewport;
  std::shared_ptr<const HotkeyGroups> groups;  // held, so that a new grouping never takes its address
  std::vector<GlobalRowRect> rows;
};
float global_settings_content_height(const GlobalSettingsState& st);
// The two section header bands (y of each, 22 high).
std::array<float, 2> section_header_y(const GlobalSettingsState& st, const Rect& viewport);

enum class DialogHit : uint8_t { Tab0, Tab1, Tab2, Section0, Section1, Close, ClearData, CheckData, Inside, Outside };
DialogHit global_settings_hit(const GlobalSettingsState& st, const GlobalSettingsLayout& l, float x, float y);
// The three tabs, each a third of the tab bar: drawn, hit and named in the tree alike.
std::array<Rect, 3> global_settings_tab_rects(const GlobalSettingsLayout& l);

std::optional<GlobalRow> global_row_control_at(const GlobalSettingsState& st, const Rect& viewport, float x, float y);
std::optional<GlobalRow> global_revert_box_at(const GlobalSettingsState& st, const Rect& viewport, float x, float y);
std::optional<int> corner_radius_stepper_hit(const GlobalSettingsState& st, const Rect& viewport, float x, float y);

struct DropdownPlacement {
  Rect field, list;
  size_t count = 0, shown = 0, first = 0;
};
std::optional<DropdownPlacement> global_settings_dropdown_rect(const GlobalSettingsState& st,
                                                               const GlobalSettingsLayout& l);
// The option under the point: the dropdown and the option's index.
std::optional<std::pair<Dropdown, size_t>> global_dropdown_option_at(const GlobalSettingsState& st,
                                                                     const GlobalSettingsLayout& l, float x, float y);
// The new scroll (or first shown option) after a wheel turn of `lines` at (x, y).
void global_settings_wheel_step(GlobalSettingsState& st, const GlobalSettingsLayout& l, float lines, float x, float y);

// Whether a row differs from its value at open (its revert box shows a cross).
bool row_changed(const GlobalSettingsState& st, const settings::Settings& s, const GlobalRow& r);

// What a hotkey row's field shows: its binding, or the prompt while it captures a new one.
std::string_view hotkey_field_text(const GlobalSettingsState& st, const HotkeyGroups& groups, uint8_t action);

// A row's accessible value: none for rows that show no value.
struct RowAccess {
  std::string value;
  bool popup = false, expanded = false;
  uint8_t toggle = 2;  // 0 off, 1 on, 2 none
};
std::optional<RowAccess> global_row_access_value(const GlobalSettingsState& st, const settings::Settings& s,
                                                 const GlobalRow& r);

}  // namespace korvid::ui::dialogs::global_settings
