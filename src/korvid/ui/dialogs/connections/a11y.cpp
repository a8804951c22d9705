/*
 * Builds the accessibility entries of the connections window: captions, rectangles and numeric
 * codes. connections_dialog_controls finds the shown window and asks connections_mode for the
 * controls of a picker, form or delete question. When that returns none, the window is treated as
 * showing its list, and the footer, row and per-row button entries are made from the settings and
 * a snapshot of the connection statuses. Nothing is kept between calls. Button rectangles come
 * from the layout functions the drawing uses, so most geometry changes made there reach these
 * entries by themselves.
 */
#include "korvid/ui/dialogs/connections/a11y.h"

#include <algorithm>
#include <map>
#include <variant>

#include <fmt/format.h>

#include "korvid/adapters/commands.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::dialogs::connections {

namespace {

a11y::LRect lrect(const render::Rect& r) { return {r.x, r.y, r.w, r.h}; }
// A form row's code: past the footer's and the kind rows' codes.
constexpr uint32_t kFormFieldCode = 100;

// The window past its list (kind picker, new entry's form, delete question): the controls its
// drawing shows, where its hit test takes them.
std::optional<DialogControls> connections_mode(const dialogs::connections::ConnectionsMode& mode,
                                               const a11y::LRect& rect) {
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({rect.x, rect.y, rect.w, rect.h});
  auto controls = [&](std::string caption) { return DialogControls{0, "KORVID — Подключения", std::move(caption), rect, {}, {}}; };
  if (std::holds_alternative<dialogs::connections::ConnectionsKindPicker>(mode)) {
    DialogControls c = controls("выбор вида");
    c.buttons.push_back({"Отмена", lrect(dialogs::common::dialog_secondary_button(d)), 1});
    // Code 1 is the cancel button's, so the four kinds take codes 2 to 5 in the order of
    // kConnectionKindChoices.
    for (uint64_t k = 0; k < dialogs::connections::kConnectionKindChoices.size(); ++k)
      c.buttons.push_back({dialogs::connections::kConnectionKindChoices[k].title,
                           lrect(dialogs::connections::connections_kind_row(d, k)), static_cast<uint32_t>(2 + k)});
    return c;
  }
  if (const auto* f = std::get_if<dialogs::connections::ConnectionsFormMode>(&mode)) {
    DialogControls c = controls("форма");
    const dialogs::common::ConnectionFormLayout l = dialogs::common::connection_form_layout(d, f->form.kind);
    c.buttons.push_back({"ОК", lrect(l.save_button), 0});
    c.buttons.push_back({"Отмена", lrect(l.cancel_button), 1});
    // Each field row where the form draws it and a press focuses it.
    for (const auto& [row, field] : dialogs::common::dialog_footer_buttons(d, f->form.kind))
      c.buttons.push_back({model::kFormFieldLabels[field], lrect(row), kFormFieldCode + field});
    return c;
  }
  if (std::holds_alternative<dialogs::connections::ConnectionsDeleteConfirm>(mode)) {
    DialogControls c = controls("подтверждение");
    c.buttons.push_back({"Удалить", lrect(d.confirm), 0});
    c.buttons.push_back({"Отмена", lrect(dialogs::common::dialog_secondary_button(d)), 1});
    return c;
  }
  // List mode has no controls here; the empty result tells connections_dialog_controls to build
  // the list itself.
  return std::nullopt;
}

}  // namespace

// The row number appears only when the name adds nothing to the kind. With index 2, a QUIK row
// that is blank or named "QUIK" reads "3 QUIK", while one named "Main" reads "QUIK — Main".
std::string connection_row_name(size_t index, const settings::ConnectionSettings& c) {
  using K = settings::ConnectionKind;
  const std::string_view kind = c.kind == K::Quik ? "QUIK" : c.kind == K::Binance ? "Binance" : "Демо";
  const std::string_view name = utf8::trim(c.name);
  if (name.empty() || name == kind) return fmt::format("{} {}", index + 1, kind);
  return fmt::format("{} — {}", kind, name);
}

// Rows start 32 below the panel top, the 8 margin plus the 24 header, and are 28 high, so row 2
// starts at d.y + 88. The width is held at 1 or more for very narrow panels. Codes start at 2
// because 1 is the add button's.
std::vector<a11y::DialogButton> connections_list_controls(const a11y::LRect& d,
                                                          const std::vector<settings::ConnectionSettings>& items) {
  std::vector<a11y::DialogButton> out;
  for (size_t i = 0; i < items.size(); ++i) {
    out.push_back({connection_row_name(i, items[i]),
                   {d.x + 8, d.y + 32 + 28 * static_cast<float>(i), std::max(d.w - 16, 1.0f), 28},
                   static_cast<uint32_t>(2 + i)});
  }
  return out;
}

std::optional<DialogControls> connections_dialog_controls(UiContext& ui, const ConnectionsRoom& room,
                                                          const std::vector<ShownDialog>& shown) {
  const ShownDialog* s = find_shown(shown, room.open_panel, model::PanelKind::Connections);
  if (!s) return std::nullopt;
  // A panel can be shown while the room has no state; it is then described as a list scrolled to
  // the top.
  if (room.state)
    if (auto c = connections_mode(room.state->mode, s->rect)) return c;
  DialogControls c = dialog_footer_controls(0, "KORVID — Подключения", "список", s->rect, "Закрыть", std::nullopt);
  c.buttons.push_back({"Добавить подключение",
                       lrect(dialogs::connections::connections_add_button(
                           dialogs::common::dialog_layout({s->rect.x, s->rect.y, s->rect.w, s->rect.h}))),
                       1});
  const kit::UiHandles& handles = ui.shared_handles();
  // The guard must live to the end of the function, because items below is a reference into the
  // guarded settings. With a poisoned lock the window still gets its footer and add button, but no
  // rows.
  auto settings = handles.settings->read();
  if (settings.poisoned()) return c;
  const auto& items = settings->connection.items;
  for (auto& row : connections_list_controls(s->rect, items)) c.buttons.push_back(std::move(row));
  // Each shown row's gear, cross and last column, where the list's hit test takes them.
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout({s->rect.x, s->rect.y, s->rect.w, s->rect.h});
  const dialogs::connections::ConnectionsListGeometry g = dialogs::connections::connections_list_geometry(d);
  // The stored first row may lie past the end after deletions. With 4 items and a first row of 10
  // this gives 4, and the loop below does not run.
  const uint64_t first = room.state ? std::min<uint64_t>(room.state->first_row, items.size()) : 0;
  // Without a status source the map is empty, so a broker row is offered as not connected.
  const std::map<uint64_t, adapters::ConnectionStatus> status =
      handles.connection_status ? handles.connection_status->snapshot() : std::map<uint64_t, adapters::ConnectionStatus>{};
  for (uint64_t k = 0; k < g.visible_rows && first + k < items.size(); ++k) {
    const auto& e = items[first + k];
    const std::string name = connection_row_name(first + k, e);
    const float y = g.y + 24 + 28 * static_cast<float>(k);
    auto cell = [&](size_t col) { return a11y::LRect{g.edges[col], y, g.edges[col + 1] - g.edges[col], 28}; };
    auto it = status.find(e.id);
    const bool listening = it != status.end() && std::holds_alternative<adapters::StatusConnected>(it->second);
    // Three codes per row, counted from the row's place in the whole list, so scrolling does not
    // change them: row 4 has 1012, 1013 and 1014.
    const auto code = static_cast<uint32_t>(1000 + 3 * (first + k));
    c.buttons.push_back({fmt::format("Настройки: {}", name), cell(5), code});
    c.buttons.push_back({fmt::format("Удалить: {}", name), cell(6), code + 1});
    c.buttons.push_back(
        {fmt::format("{}: {}", connections_toggle_label(e.kind, e.demo_on, listening), name), cell(7), code + 2});
  }
  return c;
}

}  // namespace korvid::ui::dialogs::connections
