// The panel settings window: its per-window state, the frame geometry, the general tab's walk
// (one walk for drawing, hits and accessibility), the body, and the input links the App calls.
// Every edit is snapshot -> edit -> apply -> replace under one workspace write lock; the
// workspace is saved once, when the window closes (by the App's closer).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/panel_settings/columns.h"
#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::panel_settings {

using render::Rect;

struct GeneralTabState {
  std::optional<DropdownChoices> dropdown;  // the window's open dropdown
  uint8_t dropdown_setting = 255;           // its SettingId; 255 none
  float scroll_offset = 0;                  // px
  std::array<bool, kSectionCount> collapsed{};
};

// The one-line entry over a stepper's value field.
struct TextEntry {
  SettingId id{};
  std::string text;
  Rect field;
  bool replace_on_first = true;
  std::optional<size_t> column;  // set: the width of this column of the columns tab
  bool refused = false;  // a key was refused since the text was last typed whole: Enter stores nothing
  // While refused: every key as it was typed, the refused ones too, and why the first was refused.
  std::string typed = {};
  texts::FieldRefusal why = texts::FieldRefusal::None;
};
inline constexpr uint64_t kEntryChars = 24;
inline constexpr uint64_t kTitleChars = 64;

// A typed number the window did not store: shown in its footer, where it was typed, until the
// next press in the window or a retarget.
struct TypedRefusal {
  std::string title;   // "Значение «…» не сохранено"
  std::string reason;  // the field's name and why
};

struct SettingsWindowState {
  model::PanelKind target_kind = model::PanelKind::Dom;
  SettingsTab tab = SettingsTab::General;
  std::optional<uint64_t> target;
  std::optional<SettingsDraft> reference;  // the target's effective settings at open or retarget
  std::optional<TextEntry> entry;
  std::optional<TypedRefusal> refusal;
  GeneralTabState general;
  ColumnsTabState columns;
};

// What the window asks of the App alone; the App fills these (app.cpp).
struct PanelSettingsHooks {
  // Closes the settings window `panel_id` with its window. False: it was not open.
  std::function<bool(uint64_t panel_id)> close;
  // Opens the colour picker on `target` of `panel`, starting from the colour the panel's
  // effective settings hold. False: no such panel or colour.
  std::function<bool(uint64_t panel, kit::ColorTarget target)> open_picker_for_setting;
  // A bubble DOM panel's settings as it draws with them (its own over the defaults).
  std::function<settings::BubbleDomPanelSettings(const model::PanelState& panel, const settings::Settings& s)>
      bubble_settings_of;
  // Marks the window open among the App's dialogs (its scroll easing and accessibility tree read
  // the mark).
  std::function<void(uint64_t settings_panel)> opened;
};

// The room's state: one window per settings panel id.
struct Room {
  std::map<uint64_t, SettingsWindowState> windows;
  PanelSettingsHooks hooks;
};

// A fresh window on `target` with its reference; the first tab of its kind.
SettingsWindowState settings_window_new(model::PanelKind target_kind, uint64_t target,
                                        std::optional<SettingsDraft> reference);
// Points the window at another panel of the same kind: a new reference, and the entry and the
// dropdown of the old target dropped.
void settings_window_retarget(SettingsWindowState& s, uint64_t target, std::optional<SettingsDraft> reference);

// ---- geometry ----

struct SettingsWindowLayout {
  Rect rect, tab_bar, body, content, footer, close_button;
};
SettingsWindowLayout settings_window_layout(const Rect& r);
// The footer's two lines left of "Закрыть" that hold a refusal: its title, then its reason.
std::array<Rect, 2> settings_refusal_lines(const SettingsWindowLayout& L);

using TextWidth = std::function<float(std::string_view, float)>;
// The tab under the point: its position in the kind's list.
std::optional<size_t> settings_tab_bar_hit(float x, float y, model::PanelKind kind, float px, float py,
                                           float font_size, const TextWidth& width);

enum class HitKind : uint8_t { SectionHeader = 1, GroupCaption, StepperPart, Toggle, DropdownField, ColorSwatch,
                               RevertSetting, RevertColor };
struct GeneralTabHit {
  HitKind kind{};
  uint8_t id = 0;    // section, SettingId or ColorSettingId
  uint8_t part = 0;  // stepper: 0 minus, 1 value, 2 plus
  Rect rect;
};
std::vector<GeneralTabHit> general_tab_hit(const GeneralTabState& st, SettingsTab tab, const Rect& viewport,
                                           model::PanelKind kind, const std::vector<uint8_t>& changed,
                                           const std::vector<uint8_t>& changed_colors);
// Sum of the tab's titled sections: header, rows unless collapsed, gap.
float general_tab_content_height(const GeneralTabState& st, SettingsTab tab, model::PanelKind kind);

// The popup of a dropdown field: below when there is room, else on the roomier side.
struct PopupPlacement {
  Rect rect;
  bool opens_above = false;
};
PopupPlacement dropdown_popup_rect(const Rect& field, size_t entries, float below, float above);
std::optional<size_t> dropdown_popup_cells(const Rect& field, size_t entries, float below, float above, size_t scroll,
                                           float px, float py);

// ---- accessibility ----

struct ClickItem {
  std::string label;
  Rect rect;
  std::optional<std::string> value{};  // a field's text as stored (settings_window_items: as typed while typed)
};
// Every hit target of the current tab, named as a user reads it, and the "Закрыть" button.
std::vector<ClickItem> settings_window_click_items(const SettingsWindowState& s, const Rect& content,
                                                   const std::optional<SettingsDraft>& draft);

// ---- the body and the links ----

// Draws the window of the settings panel `panel_id` into the body (the snapshot is taken from
// the frame's workspace, under its read lock).
void body(const kit::PanelBody& b, const Room& room);

// A press at (x, y) in the settings panel's content rectangle. True: taken.
// `font_size` is the theme's normal size, which the tab strip is measured at.
bool press(kit::UiContext& ui, Room& room, uint64_t panel_id, const Rect& content, float x, float y,
           float font_size, const TextWidth& width);
// Shows the tab at `index` of the window's tab strip (a press on the strip, or the accessibility
// action of a tab). False: no such window.
bool select_tab(kit::UiContext& ui, Room& room, uint64_t panel_id, size_t index);
// A key for the focused settings window. True: taken.
bool key(kit::UiContext& ui, Room& room, uint64_t panel_id, const kit::KeyEditInput& k);
// A wheel turn over the window (steps: lines, positive away from the user).
bool wheel(kit::UiContext& ui, Room& room, uint64_t panel_id, const Rect& content, float steps, float x, float y);

}  // namespace korvid::ui::dialogs::panel_settings
