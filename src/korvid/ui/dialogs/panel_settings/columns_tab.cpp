/*
 * Draws the column list and the selected column's property rows, and turns presses and wheel steps
 * on them into state changes or draft edits. Drawing, presses and click items place their editor
 * rows from the same hit maps, so a control is hit where it is seen. Selection, scroll positions,
 * collapsed groups, the open dropdown and a title being typed live in the tab state, while changes
 * to the columns themselves go through edit_target. A press is handled in a fixed order: an open
 * dropdown takes it first, then a pending title is committed, then the hit is acted on.
 */
#include "korvid/ui/dialogs/panel_settings/window_parts.h"
#include "korvid/ui/dialogs/panel_settings/draft_fields.h"
#include "korvid/ui/dialogs/panel_settings/tabs.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/core/market.h"
#include "korvid/ui/dock/popup.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/settings_tab.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"
#include "korvid/util/utf8.h"

// The columns tab of the settings window: drawing, presses, the wheel and the click items.

namespace korvid::ui::dialogs::panel_settings {
using namespace detail;
namespace {

using model::PanelKind;
using render::DrawList;
using render::PackedRgba;
using render::TextContext;
using render::UiMetrics;

using CP = ColumnProperty;


// Indexed by the group number a GroupHeader hit carries, for the drawn header as well as the click
// item. The same number indexes the collapsed flags, so the order here has to follow the group
// numbers of the hit map.
constexpr std::array<std::string_view, 4> kColumnGroups = {"Общие", "Бар", "Цвета", "Специфичные"};

// The field an open column dropdown hangs from, when its row is in view.
std::optional<Rect> column_dropdown_field(const ColumnsTabState& st, const SettingsDraft& d, const SettingsWindowLayout& L) {
  // Kind 255 stands for "no dropdown". The kind, the stored choices and their open flag must all
  // agree before a field is looked for.
  if (st.dropdown_kind == 255 || !st.dropdown || !st.dropdown->open) return std::nullopt;
  const auto prop = column_dropdown_property(st.dropdown_kind);
  if (!prop) return std::nullopt;
  // The map is rebuilt with the current scroll and collapsed groups, so the popup follows its row.
  // When no hit matches, the result is empty and the popup is neither drawn nor pressable,
  // although the state still says it is open.
  std::vector<ColumnsTabHit> hits;
  columns_editor_hit_map(d, settings_two_pane_layout(L.content), selected_column(st, d), st.collapsed, st.editor_scroll,
                         {}, hits);
  // A property can also own a RevertProperty hit, so only the kinds that are real controls are
  // accepted as the anchor.
  for (const ColumnsTabHit& h : hits)
    if (const auto* e = std::get_if<ColumnEditorHit>(&h.hit))
      if (e->property == *prop && (e->kind == ColumnEditorHitKind::WidthStepperPart ||
                                   e->kind == ColumnEditorHitKind::Toggle ||
                                   e->kind == ColumnEditorHitKind::DropdownField))
        return h.rect;
  return std::nullopt;
}

// The column's width as its stepper shows it (whole pixels).
StepperValue column_width_stepper(const SettingsDraft& d, size_t col) {
  const auto w = column_current_value(d, col, CP::Width);
  // A missing or non-finite width shows as 0 and a fractional one is rounded: 120.6 shows as 121.
  // The cast to an integer needs the finite check before it.
  const double v = w && std::isfinite(w->number) ? std::round(w->number) : 0;
  return StepperValue{static_cast<int64_t>(v), 1, {}};
}

// Text being typed wins over the stored title and is returned without looking at col, so callers
// pass the selected column, the one the typing belongs to. A column past the end gives an empty
// string.
std::string shown_column_title(const ColumnsTabState& st, const SettingsDraft& d, size_t col) {
  if (st.title_edit) return *st.title_edit;
  const auto titles = column_titles_for_editor(d);
  return col < titles.size() ? titles[col] : std::string();
}

}  // namespace
namespace detail {
// Paints the list first, then either a hint or the property rows under a clip, then the scrollbar,
// and last the open popup. The popup goes to the overlay list rather than main, so it isn't cut by
// the clip of the detail pane.
void columns_tab_render(const SettingsWindowState& s, const SettingsWindowLayout& WL, const SettingsDraft& d,
                        const UiMetrics& m, float px, float py, DrawList& main, TextContext& text, DrawList& overlay,
                        uint64_t now_ms) {
  const ColumnsTabState& st = s.columns;
  const Rect& c = WL.content;
  const SettingsTwoPaneLayout L = settings_two_pane_layout(c);
  settings_list_pane_draw(L, column_titles_for_editor(d), st.selected, st.list_scroll, px, py, m, main, text,
                          "нет колонок");
  const auto sel = selected_column(st, d);
  if (!sel) {
    // The hint is centred by its measured width: in a pane 400 wide, a text of 160 starts 120 from
    // the pane's left edge.
    const float w = render::text_width_cached(text, "выберите колонку слева", m.font_size_normal);
    kit::label_push(text, "выберите колонку слева", L.detail.x + (L.detail.w - w) / 2,
                    c.y + c.h / 2 - m.font_size_normal / 2, m.font_size_normal, m.text_muted);
    // Leaving here is possible without restoring anything, because the clip of main has not been
    // replaced yet.
    return;
  }
  const size_t col = *sel;
  // Computed once per frame against the reference; each row then only searches this list to decide
  // about its reset cross.
  const std::vector<CP> changed = column_changed_properties(d, s.reference, col);
  auto is_changed = [&](CP p) { return std::find(changed.begin(), changed.end(), p) != changed.end(); };
  const float top = c.y, bottom = c.y + c.h;
  const Painter p{m, main, text, px, py, top, bottom};
  const kit::SettingsRowPainter label_painter{&m, &text, top, bottom};
  // Labels start at X and controls are placed back from R, with 4 pixels kept free on both sides.
  // A pane at 200 with width 300 gives X = 204 and R = 496, so a toggle lands at 450.
  const float X = L.detail.x + 4, W = L.detail.w - 8, R = X + W;
  // The previous clip is kept because main is shared with the rest of the window; it has to be put
  // back before anything outside the detail pane is drawn.
  const std::optional<render::ClipRect> saved = main.clip;
  main.clip = render::ClipRect{L.detail.x, top, L.detail.x + L.detail.w, bottom};
  // Row placement and hits come from the hit map; drawing walks the same rows.
  std::vector<ColumnsTabHit> hits;
  columns_editor_hit_map(d, L, sel, st.collapsed, st.editor_scroll, {}, hits);
  for (const ColumnsTabHit& h : hits) {
    const auto& e = std::get<ColumnEditorHit>(h.hit);
    // A toggle's hit rectangle begins 4 below the top of its row. Subtracting it gives the row's
    // top: a hit at 104 means a row at 100, and the toggle is drawn at 104 again while its label
    // uses 100.
    const float Y = e.kind == ColumnEditorHitKind::Toggle ? h.rect.y - 4 : h.rect.y;
    switch (e.kind) {
      case ColumnEditorHitKind::GroupHeader:
        kit::draw_section_header({kColumnGroups[e.group], st.collapsed[e.group]}, L.detail.x, Y, L.detail.w, m, px, py,
                                 main, text);
        // Headers have no property, so continue skips the label and reset cross that the other
        // rows get after the switch.
        continue;
      case ColumnEditorHitKind::WidthStepperPart: {
        // The stepper has one hit for each of its parts, yet stepper_draw paints it whole, so it
        // is drawn for part 0 and skipped for the rest.
        if (e.part != 0) continue;
        stepper_draw(p, column_width_stepper(d, col), R - 136, Y);
        break;
      }
      case ColumnEditorHitKind::TitleField: {
        kit::box_push(main, R - 192, Y + 2, 160, 18, m.panel_background);
        kit::box_push(main, R - 192, Y + 19, 160, 1, m.border);
        const std::string t = shown_column_title(st, d, col);
        // The highlight is 2 wider than the text but at most 156: a title 100 wide gets 102, one
        // 300 wide gets 156. An empty title gets none.
        if (st.title_edit && st.title_selected && !t.empty())
          kit::box_push(main, R - 187, Y + 4, std::min(render::text_width_cached(text, t, m.font_size_normal) + 2, 156.0f),
                        14, kit::with_alpha(m.accent, 0x66));
        // Cut at the field's own edges, so a long title can't run over the label on the left or
        // the reset cross on the right.
        kit::label_push(text, t, R - 186, Y + 2 + (18 - m.font_size_normal) / 2, m.font_size_normal, m.text_primary,
                        render::ClipRect{R - 192, top, R - 32, bottom});
        // The caret blinks by the clock and needs no state of its own: visible for 0 to 529 ms,
        // hidden for 530 to 1059 ms, then visible again.
        if (st.title_edit && (now_ms / 530) % 2 == 0) {
          const float tw = render::text_width_cached(text, t, m.font_size_normal);
          // Held at R - 34 so that the caret stays inside the field when the title is longer than
          // the field is wide.
          kit::box_push(main, std::min(R - 186 + tw + 1, R - 34), Y + 5, 1, 12, m.text_primary);
        }
        break;
      }
      case ColumnEditorHitKind::Toggle:
        kit::draw_labelled_toggle({"", column_flag(d, col, e.property).value_or(false)}, R - 46, Y + 4, m, px, py,
                                  main, text);
        break;
      case ColumnEditorHitKind::DropdownField: {
        DropdownChoices ch = column_choices(d, col, e.property).value_or(DropdownChoices{});
        // While the alignment list is open the field is drawn from the stored copy, which carries
        // the open flag; freshly built choices don't know about it.
        if (e.property == CP::TextAlign && st.dropdown && column_dropdown_kind(CP::TextAlign) == st.dropdown_kind)
          ch = *st.dropdown;
        dropdown_field_draw(p, ch, R - 160, Y, 128);
        break;
      }
      case ColumnEditorHitKind::ColorSwatch: {
        kit::SwatchValue v;
        // Without a stored colour v.own stays unset, which leaves it to the swatch to show that
        // the column has no colour of its own.
        if (auto cur = column_current_value(d, col, e.property); cur && cur->color) v.own = cur->color->packed();
        kit::draw_color_swatch(v, R - 54, Y, m, px, py, false, main, text);
        break;
      }
      // The cross is painted along with the row's main control below, so its separate hit must not
      // paint a second label and cross.
      case ColumnEditorHitKind::RevertProperty: continue;
    }
    if (e.kind == ColumnEditorHitKind::WidthStepperPart && e.part != 0) continue;
    kit::settings_row_label(label_painter, column_property_label(e.property), X, Y);
    kit::draw_reset_cross(is_changed(e.property), R - 24, Y, m, px, py, main);
  }
  // From here on drawing is no longer bound to the detail pane; the scrollbar is placed from the
  // window's right edge.
  main.clip = saved;
  const float H = column_detail_height(st, d);
  kit::draw_vertical_scrollbar(WL.rect.x + WL.rect.w, c.y + 2, c.h - 4, H, c.h, st.editor_scroll,
                               std::max(H - c.h, 0.0f), m, main);
  if (auto field = column_dropdown_field(st, d, WL)) {
    // The room under and over the field within the window body, which decides where the popup
    // goes. With a body at 100 of height 400 and a field at 300 of height 20, below is 180 and
    // above is 200. columns_press and columns_click_items work out the same two numbers and must
    // keep doing so, or presses would miss the drawn items.
    const float below = std::max(WL.body.y + WL.body.h - (field->y + field->h), 0.0f);
    const float above = std::max(field->y - WL.body.y, 0.0f);
    popup_draw(m, *st.dropdown, *field, below, above, px, py, overlay, text);
  }
}
// Both members are cleared together, since a kind other than 255 with no choices, or the reverse,
// would describe a half-open dropdown.
void close_column_dropdown(ColumnsTabState& st) {
  st.dropdown.reset();
  st.dropdown_kind = 255;
}
}  // namespace detail
namespace {

void apply_column_edit(kit::UiContext& ui, const SettingsWindowState& s, size_t col, const std::optional<ColumnEdit>& e) {
  // An empty edit means there is nothing to apply, so callers can hand over the result of a lookup
  // without checking it.
  if (e) edit_target(ui, s, [&](SettingsDraft& d) { apply_column_style_edit(d, col, *e); });
}

}  // namespace
namespace detail {
// Ends title typing. The text goes to st.selected, so this has to run before the selection moves
// to another column; columns_press does so. With no column selected the text is dropped, and with
// no typing going on the call does nothing.
void commit_column_title(kit::UiContext& ui, SettingsWindowState& s) {
  ColumnsTabState& st = s.columns;
  if (!st.title_edit) return;
  ColumnEdit e;
  e.property = CP::Header;
  e.text = std::move(*st.title_edit);
  st.title_edit.reset();
  if (st.selected) apply_column_edit(ui, s, *st.selected, e);
}
}  // namespace detail
namespace {

spdlog::logger& log_columns() { return log::get("korvid::ui::render::app::settings_columns_click"); }

std::string columns_hit_text(const std::optional<std::variant<ColumnListHit, ColumnEditorHit>>& h) {
  if (!h) return "None";
  if (const auto* l = std::get_if<ColumnListHit>(&*h)) {
    // Indexed by the enum value, so the names must stand in the order of ColumnListHitKind. A
    // press on the third row logs as List(Row(2)).
    static constexpr std::array<std::string_view, 5> kNames = {"Row", "RemoveButton", "MoveUpButton",
                                                               "MoveDownButton", "AddButton"};
    return fmt::format("List({}({}))", kNames[static_cast<size_t>(l->kind)], l->column);
  }
  const auto& e = std::get<ColumnEditorHit>(*h);
  return fmt::format("Editor(kind={} property={} part={} group={})", static_cast<int>(e.kind),
                     static_cast<int>(e.property), e.part, e.group);
}

}  // namespace
namespace detail {
// Every path returns true, including presses on empty space and presses without a draft. The
// handler works on a snapshot of the draft, which has to be taken anew after an edit.
bool columns_press(kit::UiContext& ui, const Room& room, uint64_t panel_id, SettingsWindowState& s, const SettingsWindowLayout& WL,
                   float x, float y) {
  ColumnsTabState& st = s.columns;
  auto d = target_snapshot(ui, s);
  // An open dropdown uses up the whole press: a press on an item applies it, a press elsewhere
  // just closes the list, and whatever lies under the pointer isn't activated.
  if (st.dropdown_kind != 255 && st.dropdown && st.dropdown->open) {
    const auto sel = d ? selected_column(st, *d) : std::nullopt;
    const auto prop = column_dropdown_property(st.dropdown_kind);
    if (sel && prop)
      if (auto field = column_dropdown_field(st, *d, WL)) {
        const float below = std::max(WL.body.y + WL.body.h - (field->y + field->h), 0.0f);
        const float above = std::max(field->y - WL.body.y, 0.0f);
        if (auto cell = dropdown_popup_cells(*field, st.dropdown->items.size(), below, above, st.dropdown->scroll, x, y))
          apply_column_edit(ui, s, *sel, column_choice_edit(*prop, *cell));
      }
    close_column_dropdown(st);
    return true;
  }
  // Typing is ended even when there is no draft to hit-test against, so no half-typed title is
  // left in the state.
  if (!d) {
    commit_column_title(ui, s);
    return true;
  }
  auto hit = columns_tab_hit(st, *d, s.reference, WL.content, x, y);
  const auto* eh = hit ? std::get_if<ColumnEditorHit>(&*hit) : nullptr;
  // A press on the title field keeps the typing going; any other press commits it. The commit can
  // change the draft and with it the hits, so snapshot and hit are taken again, and eh as well
  // because it points into the old hit.
  if (!(eh && eh->kind == ColumnEditorHitKind::TitleField)) {
    commit_column_title(ui, s);
    d = target_snapshot(ui, s);
    if (!d) return true;
    hit = columns_tab_hit(st, *d, s.reference, WL.content, x, y);
    eh = hit ? std::get_if<ColumnEditorHit>(&*hit) : nullptr;
  }
  log_columns().info("settings: columns panel={} hit={}", panel_id, columns_hit_text(hit));
  if (!hit) return true;
  if (const auto* lh = std::get_if<ColumnListHit>(&*hit)) {
    switch (lh->kind) {
      case ColumnListHitKind::Row:
        // Another column opens at the top of its rows with no dropdown, as both the scroll and the
        // dropdown belonged to the column shown before.
        st.selected = lh->column;
        st.editor_scroll = 0;
        close_column_dropdown(st);
        break;
      case ColumnListHitKind::AddButton:
        if (s.target) (void)ui.open_dialog(model::PanelKind::Columns, *s.target);
        break;
      default: {
        if (!st.selected) break;
        // The default branch stands for remove, move up and move down, which act on the selected
        // column and not on the column in the hit.
        const ColumnListAction a = lh->kind == ColumnListHitKind::RemoveButton ? ColumnListAction::Remove
                                   : lh->kind == ColumnListHitKind::MoveUpButton ? ColumnListAction::MoveUp
                                                                                 : ColumnListAction::MoveDown;
        // The action reports the new selection through next, and st.selected takes it only when
        // edit_target succeeds. A refused edit thus leaves the selection on the same column.
        std::optional<size_t> next = st.selected;
        const size_t col = *st.selected;
        if (edit_target(ui, s, [&](SettingsDraft& dd) { next = apply_column_list_action(dd, st.selected, a, col); }))
          st.selected = next;
        break;
      }
    }
    return true;
  }
  const auto sel = selected_column(st, *d);
  if (!sel || !eh) return true;
  const size_t col = *sel;
  switch (eh->kind) {
    case ColumnEditorHitKind::GroupHeader:
      // Collapsing is view state, so it is changed directly and doesn't touch the draft.
      if (eh->group < st.collapsed.size()) st.collapsed[eh->group] = !st.collapsed[eh->group];
      break;
    case ColumnEditorHitKind::WidthStepperPart: {
      const auto w = column_current_value(*d, col, CP::Width);
      if (!w) break;
      // A non-finite width counts as 20, the lower limit, so that stepping and typing have a
      // number to start from.
      const double cur = std::isfinite(w->number) ? std::round(w->number) : 20;
      if (eh->part == 1) {
        // The entry needs the rectangle of the middle part to sit on, so the hit map is searched
        // for it. It is handed the rounded width as text and the column index, with a default
        // SettingId because a column width isn't a numbered setting.
        const auto hits = columns_tab_hit_map(st, *d, s.reference, WL.content);
        for (const auto& h : hits)
          if (const auto* e = std::get_if<ColumnEditorHit>(&h.hit);
              e && e->kind == ColumnEditorHitKind::WidthStepperPart && e->part == 1)
            s.entry = TextEntry{SettingId{}, fmt::format("{}", static_cast<int64_t>(cur)), h.rect, true, col};
        break;
      }
      ColumnEdit e;
      e.property = CP::Width;
      // Part 0 steps down and part 2 steps up by one pixel, held to 20 to 500. A width of 120.6 is
      // rounded to 121 and goes up to 122; at 20 a step down gives 19 and is held at 20.
      e.number = std::clamp(cur + (eh->part == 0 ? -1 : 1), 20.0, 500.0);
      apply_column_edit(ui, s, col, e);
      break;
    }
    case ColumnEditorHitKind::Toggle: {
      const auto f = column_flag(*d, col, eh->property);
      if (!f) break;
      ColumnEdit e;
      e.property = eh->property;
      e.value = *f ? 0 : 1;
      apply_column_edit(ui, s, col, e);
      break;
    }
    case ColumnEditorHitKind::DropdownField:
      if (auto ch = column_choices(*d, col, eh->property)) {
        // The list opens from its top. The choices are stored as a copy with the open flag set,
        // which is what the next draw and the next press look at.
        ch->scroll = 0;
        ch->open = true;
        st.dropdown = std::move(*ch);
        st.dropdown_kind = column_dropdown_kind(eh->property).value_or(255);
      }
      break;
    case ColumnEditorHitKind::ColorSwatch:
      // The picker is given the target, the colour role and the column index rather than a colour,
      // so a press without a target or on a property without a role does nothing.
      if (s.target)
        if (auto role = column_color_role(eh->property))
          (void)room.hooks.open_picker_for_setting(*s.target, kit::ColorTarget{kit::ColorTargetKind::ColumnColor, *role, col});
      break;
    case ColumnEditorHitKind::TitleField:
      // The typing starts from the title the field shows (the kind's own while none is set).
      if (!st.title_edit) {
        st.title_edit = shown_column_title(st, *d, col);
        st.title_selected = false;
      }
      break;
    case ColumnEditorHitKind::RevertProperty:
      // Takes the value of the same property at the same column index in the reference. If the
      // reference has none there, apply_column_edit gets an empty edit and nothing changes.
      if (s.reference) apply_column_edit(ui, s, col, column_current_value(*s.reference, col, eh->property));
      break;
  }
  return true;
}
// The list scrolls by whole rows, one per call whatever the size of steps, while the editor pane
// scrolls by pixels in proportion to it. A pointer that isn't over the list scrolls the editor.
bool columns_wheel(SettingsWindowState& s, const SettingsDraft& d, const SettingsWindowLayout& WL, float steps, float x,
                   float y) {
  ColumnsTabState& st = s.columns;
  const SettingsTwoPaneLayout L = settings_two_pane_layout(WL.content);
  if (contains(L.list, x, y)) {
    const size_t n = column_count(d);
    // Only rows that fit completely count as visible: with 12 columns and room for 8.5 rows, V is
    // 8 and the furthest scroll is 4. The comparison before the subtraction keeps the unsigned
    // result from wrapping.
    const auto V = static_cast<size_t>(std::floor(L.list.h / kRow));
    const size_t max = n > V ? n - V : 0;
    if (steps > 0) st.list_scroll = st.list_scroll > 0 ? st.list_scroll - 1 : 0;
    else if (steps < 0) st.list_scroll = std::min(st.list_scroll + 1, max);
    return true;
  }
  // Closed before the scroll changes, because the popup hangs from a row that is about to move.
  close_column_dropdown(st);
  const float H = column_detail_height(st, d);
  // Positive steps move towards the top, three rows each. The clamp also pulls back a position
  // that became too large after a group was collapsed.
  st.editor_scroll = std::clamp(st.editor_scroll - steps * 3 * kRow, 0.0f, std::max(H - WL.content.h, 0.0f));
  return true;
}
// Lists a label and a rectangle for each hit, plus the shown value for the width and the title.
// Items of an open dropdown are appended last, after the rows they may cover.
std::vector<ClickItem> columns_click_items(const SettingsWindowState& s, const SettingsWindowLayout& WL,
                                           const SettingsDraft& d) {
  std::vector<ClickItem> out;
  const auto titles = column_titles_for_editor(d);
  const auto sel = selected_column(s.columns, d);
  const auto changed = sel ? column_changed_properties(d, s.reference, *sel) : std::vector<CP>{};
  for (const ColumnsTabHit& h : columns_tab_hit_map(s.columns, d, s.reference, WL.content)) {
    std::string label;
    std::optional<std::string> value;
    if (const auto* l = std::get_if<ColumnListHit>(&h.hit)) {
      switch (l->kind) {
        case ColumnListHitKind::Row: label = l->column < titles.size() ? titles[l->column] : std::string(); break;
        case ColumnListHitKind::AddButton: label = kListAddName; break;
        case ColumnListHitKind::RemoveButton: label = "\u2190 Удалить"; break;
        case ColumnListHitKind::MoveUpButton: label = "\u2191 Вверх"; break;
        case ColumnListHitKind::MoveDownButton: label = "\u2193 Вниз"; break;
      }
    } else {
      const auto& e = std::get<ColumnEditorHit>(h.hit);
      const std::string name(column_property_label(e.property));
      switch (e.kind) {
        case ColumnEditorHitKind::GroupHeader: label = std::string(kColumnGroups[e.group]); break;
        case ColumnEditorHitKind::WidthStepperPart:
          // The property's name is shared by the three parts of the stepper: the outer ones add a
          // sign and the middle one carries the value.
          label = e.part == 0 ? name + " \u2212" : e.part == 2 ? name + " +" : name;
          if (e.part == 1 && sel) value = stepper_text(column_width_stepper(d, *sel));
          break;
        case ColumnEditorHitKind::TitleField:
          label = name;
          if (sel) value = shown_column_title(s.columns, d, *sel);
          break;
        case ColumnEditorHitKind::ColorSwatch: label = name + ": цвет"; break;
        case ColumnEditorHitKind::RevertProperty: label = name + ": вернуть"; break;
        default: label = name; break;
      }
    }
    out.push_back({std::move(label), h.rect, std::move(value)});
  }
  if (auto field = column_dropdown_field(s.columns, d, WL)) {
    const float below = std::max(WL.body.y + WL.body.h - (field->y + field->h), 0.0f);
    const float above = std::max(field->y - WL.body.y, 0.0f);
    // Safe to dereference here, since a field is returned only while the dropdown is set and open.
    const DropdownChoices& c = *s.columns.dropdown;
    const Rect r = dropdown_popup_rect(*field, c.items.size(), below, above).rect;
    // Finds the items the popup shows. With 10 items, 4 rows and a stored scroll of 9, first is
    // held to 6 and items 6 to 9 are listed. The minimum of one row is harmless for a popup
    // without height, as the loop also asks for r.h above 0.
    const size_t rows = std::max<size_t>(static_cast<size_t>(r.h / kRow), 1), n = c.items.size();
    const size_t first = std::min(n > rows ? n - rows : 0, c.scroll);
    for (size_t i = first; r.h > 0 && i < std::min(n, first + rows); ++i)
      out.push_back({c.items[i], {r.x, r.y + kRow * static_cast<float>(i - first), r.w, kRow}});
  }
  return out;
}
}  // namespace detail

}  // namespace korvid::ui::dialogs::panel_settings
