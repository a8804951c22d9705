/*
 * Paints the connections window in whichever mode it is in, and words the connect button for both
 * the picture and the accessibility entries. connections_body checks that the panel belongs to the
 * room's state, then hands state, settings and statuses to connections_window_render, which works
 * out the layout and branches on the mode. Window state and settings are only read here. Button
 * and picker rectangles come from the layout functions the hit tests use, while the list rows
 * repeat the layout's row and header heights as plain numbers, so these have to change together.
 */
#include "korvid/ui/dialogs/connections/room.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/dialogs/common/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"
#include "korvid/adapters/control.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/model/instrument_picker.h"

namespace korvid::ui::dialogs::connections {

namespace {

using namespace common;  // the dialogs' drawing pieces

}  // namespace

// The label names what a press will do, not the present state: a running demo reads "Выключить".
// Demo rows ignore listening, and the other kinds ignore demo_on.
const char* connections_toggle_label(settings::ConnectionKind kind, bool demo_on, bool listening) {
  if (kind == settings::ConnectionKind::Demo) return demo_on ? "Выключить" : "Включить";
  return listening ? "Отключиться" : "Подключиться";
}

// The list mode: the header band, a row per connection, the start error or status, the footer.
static void draw_connections_list(const dialogs::connections::ConnectionsWindowState& s,
                                  const settings::ConnectionsSettings& c,
                                  const std::map<uint64_t, adapters::ConnectionStatus>& status,
                                  const std::vector<uint8_t>& live_sources, const dialogs::common::DialogLayout& d,
                                  const dialogs::connections::ConnectionsListGeometry& g, float x, float y, float T,
                                  const DrawTarget& t) {
  // The header is 24 high but shrinks with the list area in a very short panel; the rows still
  // start at the full 24.
  const float hh = std::min(g.hin, 24.0f);
  const Rect band{x + 8, y + 8, T, hh};
  render::fill_rect_push(t.list, band, t.m.header_fill);
  line(t.list, x + 8, y + 8 + hh - 1, T, t.m.border);
  // Five titles for eight columns: the gear, cross and connect columns have none.
  static const char* const titles[] = {"Тип", "Подключение", "Адрес / рынок", "Статус", "Авто"};
  for (size_t i = 0; i < 5; ++i) text_mid(t, titles[i], g.edges[i] + 4, band, t.m.font_size_small, t.m.text_secondary);
  const uint64_t count = c.items.size();
  // Without this clamp a first row past the end would make the unsigned count - first wrap round
  // to a huge number.
  const uint64_t first = std::min<uint64_t>(s.first_row, count);
  const uint64_t n = std::min<uint64_t>(count - first, g.visible_rows);
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t i = first + k;
    const auto& e = c.items[i];
    const float R = y + 8 + 24 + 28 * static_cast<float>(k);
    const Rect row{x + 8, R, T, 28};
    // An empty selection compares unequal to every index, so no row is marked then.
    const bool selected = s.selected == i;
    // Hover and selection share the same fill; the 2 wide bar on the left tells the selected row
    // apart.
    if (inside(row, t.px, t.py) || selected) {
      render::fill_rect_push(t.list, row, t.m.header_fill);
      line(t.list, x + 8, R + 27, T, t.m.border);
    }
    if (selected) render::fill_rect_push(t.list, {x + 8, R, 2, 28}, t.m.text_secondary);
    const float fs = t.m.font_size_small, fn = t.m.font_size_normal;
    static const char* const kinds[] = {"QUIK", "Binance", "Демо"};
    // The remainder keeps the index inside the three names whatever value the kind holds.
    text_mid(t, kinds[static_cast<size_t>(e.kind) % 3], x + 12, row, fs, t.m.text_muted);
    const float w1 = g.edges[2] - g.edges[1], w2 = g.edges[3] - g.edges[2];
    // The text starts 4 inside its column and is cut to the width less 8, which leaves the same
    // gap on the right. The active connection's name is the brighter one.
    text_mid(t, fit_text_with_ellipsis(t.text, e.name, fn, w1 - 8), g.edges[1] + 4, row, fn,
             i == c.active ? t.m.text_primary : t.m.text_secondary);
    text_mid(t, fit_text_with_ellipsis(t.text, model::connection_label(e), fs, w2 - 8), g.edges[2] + 4, row, fs,
             t.m.text_muted);
    // A connection with no entry in the map counts as stopped.
    const adapters::ConnectionStatus st =
        status.count(e.id) ? status.at(e.id) : adapters::ConnectionStatus{adapters::StatusStopped{}};
    const bool listening = std::holds_alternative<adapters::StatusConnected>(st);
    // A demo row shows its own switch and ignores the adapter status, since toggling it sends no
    // adapter command.
    if (e.kind == settings::ConnectionKind::Demo) {
      text_mid(t, e.demo_on ? "Демо включён" : "Демо выключен", g.edges[3] + 4, row, fn,
               e.demo_on ? t.m.connected : t.m.text_muted);
    } else if (listening) {
      // Data of this connection's own source, as its status chip tells it.
      const bool seen = std::find(live_sources.begin(), live_sources.end(), kit::connection_source(e)) != live_sources.end();
      // An open connection whose source is not among the live ones reads as waiting, not as
      // connected.
      text_mid(t, seen ? "Подключено" : "Ожидание", g.edges[3] + 4, row, fn, seen ? t.m.connected : t.m.text_secondary);
    } else if (std::holds_alternative<adapters::StatusFailed>(st)) {
      text_mid(t, "Ошибка", g.edges[3] + 4, row, fn, t.m.disconnected);
    } else {
      text_mid(t, "Отключено", g.edges[3] + 4, row, fn, t.m.text_muted);
    }
    kit::draw_labelled_toggle({"", e.autoconnect}, g.edges[4] + 4, R + 7, t.m, t.px, t.py, t.list, t.text);
    // The icon is a centred square no larger than the font size, the column or the 28 high row.
    // Hover is tested on the whole cell, because the hit test also takes a press anywhere in the
    // cell.
    auto icon = [&](size_t col, bool gear) {
      const float cw = g.edges[col + 1] - g.edges[col];
      const float side = std::min({fn, cw, 28.0f});
      const Rect cell{g.edges[col], R, cw, 28};
      const Rect sq{g.edges[col] + (cw - side) / 2, R + (28 - side) / 2, side, side};
      const bool hot = inside(cell, t.px, t.py);
      if (gear) render::draw_icon_gear(t.list, sq, hot ? t.m.text_primary : t.m.text_muted);
      else render::draw_icon_close_x(t.list, sq, hot ? t.m.disconnected : t.m.text_muted);
    };
    icon(5, true);
    icon(6, false);
    // This is the last column's left edge plus 4, written out: 0.21 is that column's share in the
    // layout's table, and changing one without the other moves the label off its press area.
    const float x7 = x + 8 + T - 0.21f * T + 4;
    const bool lit = e.kind == settings::ConnectionKind::Demo ? e.demo_on : listening || i == c.active;
    text_mid(t, connections_toggle_label(e.kind, e.demo_on, listening), x7, row, fn,
             lit ? t.m.text_primary : t.m.text_secondary);
  }
  if (count == 0)
    text_at(t, "Нет подключений — нажмите «Добавить»", x + 12, y + 8 + 24 + 4, t.m.font_size_normal, t.m.text_muted);
  // A start failure takes precedence over the window's own status text. The map is ordered by id,
  // so with several failures the lowest listed id is shown. The status text is left in place and
  // shows again once no listed connection has failed.
  std::optional<std::string> message;
  for (const auto& entry : status) {
    const uint64_t id = entry.first;
    const auto& st = entry.second;
    // Only connections still listed speak here.
    const bool listed = std::any_of(c.items.begin(), c.items.end(), [id](const auto& e) { return e.id == id; });
    if (const auto* f = std::get_if<adapters::StatusFailed>(&st); f && listed) {
      message = fmt::format("Ошибка запуска: {}", f->message);
      break;
    }
  }
  if (!message) message = s.status;
  // The message sits on the bottom line of the list area. The lower bound keeps it from rising
  // above the area when that is shorter than the text: with a height of 10 and a font of 14 it
  // stays at y + 8 instead of y + 4.
  if (message)
    text_at(t, fit_text_with_ellipsis(t.text, *message, t.m.font_size_normal, T - 8), x + 12,
            std::max(y + 8 + g.hin - t.m.font_size_normal, y + 8), t.m.font_size_normal, t.m.warning);
  draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
  chip(t, dialogs::connections::connections_add_button(d), "Добавить", true, t.m.bid_color);
  chip(t, d.confirm, "Закрыть", true);
}

void connections_window_render(const dialogs::connections::ConnectionsWindowState& s,
                               const settings::ConnectionsSettings& c,
                               const std::map<uint64_t, adapters::ConnectionStatus>& status,
                               const std::vector<uint8_t>& live_sources, const Rect& panel, const DrawTarget& t) {
  // Computed from the panel rectangle on each draw, so a resized panel needs no stored geometry to
  // be refreshed.
  const dialogs::common::DialogLayout d = dialogs::common::dialog_layout(panel);
  render::draw_panel_background(t.list, panel, t.m);
  const float x = panel.x, y = panel.y, h = panel.h;
  const auto g = dialogs::connections::connections_list_geometry(d);
  const float T = g.t;
  if (std::holds_alternative<dialogs::connections::ConnectionsList>(s.mode)) {
    draw_connections_list(s, c, status, live_sources, d, g, x, y, T, t);
  } else if (std::holds_alternative<dialogs::connections::ConnectionsKindPicker>(s.mode)) {
    text_at(t, "Выберите вид подключения", x + 12, y + 12, t.m.font_size_normal, t.m.text_secondary);
    for (size_t k = 0; k < dialogs::connections::kConnectionKindChoices.size(); ++k) {
      const auto& ch = dialogs::connections::kConnectionKindChoices[k];
      const Rect row = dialogs::connections::connections_kind_row(d, k);
      const float R = row.y;
      // The highlight fills the same rectangle that connections_kind_picker_hit tests, and the
      // line lies on its last pixel row, 33 down in a 34 high row.
      if (inside(row, t.px, t.py)) {
        render::fill_rect_push(t.list, row, mean(t.m.background, t.m.panel_background));
        line(t.list, x + 8, R + 33, T, t.m.border);
      }
      text_at(t, ch.title, x + 12, R + 2, t.m.font_size_normal, t.m.text_primary);
      text_at(t, ch.description, x + 12, R + 2 + t.m.font_size_normal + 1, t.m.font_size_small, t.m.text_muted);
    }
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    chip(t, dialogs::common::dialog_secondary_button(d), "Отмена", true);
  } else if (const auto* f = std::get_if<dialogs::connections::ConnectionsFormMode>(&s.mode)) {
    connection_form_render(f->form, d, t);
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    const auto l = dialogs::common::connection_form_layout(d, f->form.kind);
    chip(t, l.cancel_button, "Отмена", true);
    // Validity only changes how the chip is drawn. A press on it still reaches
    // connections_form_save, which builds the entry again and puts the reason for a refusal in the
    // form.
    chip(t, l.save_button, "ОК", model::connection_form_valid(f->form));
  } else if (const auto* del = std::get_if<dialogs::connections::ConnectionsDeleteConfirm>(&s.mode)) {
    // The question holds only an id, and the row may have gone since it was asked. The text then
    // falls back to the id, such as "подключение 7".
    auto it = std::find_if(c.items.begin(), c.items.end(), [&](const auto& e) { return e.id == del->id; });
    const std::string name = it != c.items.end() ? it->name : fmt::format("подключение {}", del->id);
    text_at(t, fmt::format("Удалить подключение «{}»?", name), x + 8, y + 8, t.m.font_size_normal, t.m.text_primary);
    text_at(t, "Настройки строки будут потеряны.", x + 8, y + 8 + t.m.font_size_normal + 6, t.m.font_size_small,
            t.m.text_muted);
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    chip(t, dialogs::common::dialog_secondary_button(d), "Отмена", true);
    chip(t, d.confirm, "Удалить", true, t.m.disconnected);
  }
  (void)h;
}

// Returns false, with nothing drawn, when the metrics, the settings or the room's state are
// absent, or when the panel is not the one the state was made for. The id check keeps the state of
// one panel from being painted into another.
bool connections_body(const kit::PanelBody& body, const ConnectionsRoom& room,
                      const std::map<uint64_t, adapters::ConnectionStatus>& status,
                      const std::vector<uint8_t>& live_sources) {
  if (!body.frame.ui_metrics || !room.state || room.state->panel_id != body.panel.id || !body.frame.settings)
    return false;
  connections_window_render(*room.state, body.frame.settings->connection, status, live_sources, body.content,
                            body_target(body));
  return true;
}

}  // namespace korvid::ui::dialogs::connections
