/*
 * Draws the bodies of four dialog panels: the connections window, the settings of one connection,
 * the instrument picker and the account picker. connections_dialog_body is the entry: it builds a
 * DrawTarget from the frame, picks the renderer by panel kind, and falls back to a placeholder
 * when the app holds no state for that panel id. The renderers take their state as const and push
 * shapes and text runs, so clicks and typing are handled elsewhere. Hover is worked out while
 * drawing, by testing the pointer against each rect. Geometry comes mostly from the layout
 * functions in panels, and connection_form_render serves both the connections window and the
 * settings window.
 */
#include "korvid/ui/app/connections_draw.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/adapters/control.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/app/app.h"
#include "korvid/ui/app/connections_ops.h"
#include "korvid/ui/app/dock_dispatch.h"
#include "korvid/ui/app/status_bar.h"
#include "korvid/ui/render/icons.h"
#include "korvid/ui/kit/widgets.h"
#include "korvid/ui/panels/connection_settings/layout.h"
#include "korvid/ui/panels/connections/instrument_picker_hit.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::app {

namespace {

using render::PackedRgba;
using render::Rect;

// Averages two packed colours one byte at a time, alpha included. Each channel is masked out
// before the addition, so a carry cannot spill into its neighbour. The division rounds down: 0xff
// and 0x00 give 127.
PackedRgba mean(PackedRgba a, PackedRgba b) {
  PackedRgba out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= ((((a >> sh) & 0xff) + ((b >> sh) & 0xff)) / 2) << sh;
  return out;
}
// Replaces the alpha byte, which is the top one, instead of scaling it: a colour that was already
// translucent loses its old alpha.
PackedRgba with_alpha(PackedRgba c, uint8_t a) { return (c & 0x00ffffffu) | (PackedRgba{a} << 24); }
constexpr PackedRgba kWhite = render::packed_rgba(255, 255, 255, 255);

// Rects hold an origin and a size while clips hold two corners: {10, 20, 30, 40} becomes {10, 20,
// 40, 60}.
render::ClipRect clip_of(const Rect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

// Pushes the run without a clip, so the caller has to know that the text fits or shorten it first
// with fit_text_with_ellipsis.
void text_at(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c) {
  if (s.empty()) return;
  render::push_text_run_at(t.text, s, x, y, size, c, std::nullopt);
}
// A clip without area drops the run altogether, so callers can pass column rects that have shrunk
// to nothing.
void text_clipped(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c, const Rect& clip) {
  if (s.empty() || clip.w <= 0 || clip.h <= 0) return;
  render::push_text_run_at(t.text, s, x, y, size, c, clip_of(clip));
}
// Vertically centred by its size in a band.
void text_mid(const DrawTarget& t, std::string_view s, float x, const Rect& band, float size, PackedRgba c) {
  // The font size stands in for the text height: in a band 24 high, text of size 12 starts 6 below
  // the top.
  text_at(t, s, x, band.y + (band.h - size) / 2, size, c);
}
// A popup's text: to the overlay run queue when the target has an overlay list.
void popup_text(const DrawTarget& t, std::string_view s, float x, float y, float size, PackedRgba c, const Rect& clip) {
  // Without an overlay list the instrument picker's popup draws its shapes into the normal list,
  // so its text goes to the normal queue as well.
  if (!t.overlay) return text_clipped(t, s, x, y, size, c, clip);
  if (s.empty() || clip.w <= 0 || clip.h <= 0) return;
  render::TextRun r;
  r.text.assign(s);
  r.x = x;
  r.y = y;
  r.size = size;
  r.color = c;
  r.clip = clip_of(clip);
  render::text_queue_push_overlay(t.text, std::move(r));
}
bool inside(const Rect& r, float px, float py) { return r.contains(px, py); }
// A rule one pixel high. A width of zero or less draws nothing, so callers may subtract insets
// without checking the result.
void line(render::DrawList& l, float x, float y, float w, PackedRgba c) {
  if (w > 0) render::fill_rect_push(l, {x, y, w, 1}, c);
}
// Draws a button and works out its hover state from the pointer. A rect without area is skipped,
// and a custom colour is passed on only when the caller gives one.
void chip(const DrawTarget& t, const Rect& r, std::string_view label, bool enabled,
          std::optional<PackedRgba> custom = std::nullopt) {
  if (r.w <= 0 || r.h <= 0) return;
  kit::draw_chip_button(r, label, t.m.font_size_normal, enabled, inside(r, t.px, t.py), t.m, t.list, t.text, custom);
}
void heading(const DrawTarget& t, const Rect& r, std::string_view title) {
  if (r.w > 0 && r.h > 0) render::fill_rect_push(t.list, r, t.m.header_fill);
  if (r.w > 0) line(t.list, r.x, r.y + r.h - 1, r.w, t.m.border);
  text_mid(t, title, r.x + 4, r, t.m.font_size_small, t.m.text_secondary);
}

// The text a field shows: one mask character per character when masked.
std::string shown_text(const texts::TextField& f) {
  if (!f.masked) return f.text;
  std::string out;
  // Counts characters, not bytes, so a Cyrillic secret of 4 letters, 8 bytes in UTF-8, shows 4
  // bullets. draw_text_input measures this masked string, which keeps the caret in line with what
  // is on screen.
  for (size_t i = 0, n = utf8::char_count(f.text); i < n; ++i) out += "\u2022";
  return out;
}

}  // namespace

// Returns the text unchanged when it fits, otherwise its longest fitting prefix plus an ellipsis.
// No room at all gives an empty string, which text_at and text_clipped then skip.
std::string fit_text_with_ellipsis(render::TextContext& text, std::string_view s, float size, float max_width) {
  if (max_width <= 0) return {};
  // This early return also sets up the search below: past this point the whole string is known to
  // be too wide, which is what lets hi start at the full character count.
  if (render::text_width_cached(text, s, size) <= max_width) return std::string(s);
  // Character boundaries, then the longest prefix whose width with "…" fits (widths grow
  // with the prefix, so the first misfit ends it as a one-by-one walk would).
  std::vector<size_t> ends;
  for (size_t pos = 0; pos < s.size();) {
    // A byte that does not decode is stepped over by hand, so malformed text still moves the loop
    // forward and counts as one character.
    if (!utf8::decode(s, pos)) ++pos;
    ends.push_back(pos);
  }
  // Example with 5 characters of which 3 fit beside the ellipsis: mid 2 fits, so lo is 2; mid 3
  // fits, so lo is 3; mid 4 does not, so hi is 4 and the loop ends with 3 characters kept.
  size_t lo = 0, hi = ends.size();  // prefixes of lo characters fit; hi is the first count known not to
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    // ends[mid - 1] is the byte offset just after character number mid, so the cut never splits a
    // multi-byte character. The ellipsis is measured together with the prefix because both are
    // drawn.
    const std::string p = std::string(s.substr(0, ends[mid - 1])) + "\u2026";
    if (render::text_width_cached(text, p, size) <= max_width) lo = mid;
    else hi = mid;
  }
  // When not even one character fits, lo is still 0 and the result is the bare ellipsis, returned
  // without being measured. Callers that need a hard limit clip the run too.
  return std::string(s.substr(0, lo ? ends[lo - 1] : 0)) + "\u2026";
}

// Paints the strip under the dialog buttons with a rule along its top. The renderers call it after
// their body content and before the buttons, because the fill would otherwise cover the button
// shapes.
void draw_dialog_footer(const panels::DialogLayout& d, PackedRgba fill, PackedRgba line_color, render::DrawList& list) {
  const Rect& f = d.footer;
  render::fill_rect_push(list, {f.x, f.y, std::max(f.w, 1.0f), std::max(f.h, 1.0f)}, fill);
  // The rule is inset by one pixel on each side, which leaves the outermost columns of the footer
  // to the fill.
  if (f.w - 2 > 0) render::fill_rect_push(list, {f.x + 1, f.y, f.w - 2, 1}, line_color);
}

// Draws one input box: background, hover tint, then text or placeholder, then the caret. Focus and
// masking are read from the field itself, so callers set them on a copy beforehand.
void draw_text_input(const texts::TextField& field, const Rect& r, std::string_view placeholder, const DrawTarget& t) {
  if (r.w <= 0 || r.h <= 0) return;
  // The panel's corner radius scaled to a small box and capped: 6 gives 5, while 18 would give 15
  // and is held at 12.
  const float radius = std::clamp(t.m.corner_radius * 5 / 6, 0.0f, 12.0f);
  const PackedRgba fill = mean(t.m.panel_background, t.m.control_fill);
  const PackedRgba ring = field.focused ? with_alpha(t.m.accent, 200) : t.m.border;
  render::rounded_rect_push_outer_border(t.list, r.x, r.y, r.w, r.h, radius, fill, ring);
  if (inside(r, t.px, t.py)) render::draw_hover_tint(t.list, r, radius, t.px, t.py);
  const float ty = r.y + (r.h - t.m.font_size_normal) / 2;
  const std::string shown = shown_text(field);
  // The placeholder stands in only for empty content and is never part of the measured text, so
  // the caret of an empty focused field sits at the left edge.
  if (shown.empty()) text_clipped(t, placeholder, r.x + 6, ty, t.m.font_size_normal, t.m.text_muted, r);
  else text_clipped(t, shown, r.x + 6, ty, t.m.font_size_normal, t.m.text_primary, r);
  // The caret blinks from the clock alone, with no stored state: it shows from 0 to 529 ms, hides
  // from 530 to 1059, and so on. It therefore moves on only when a new frame is drawn.
  if (field.focused && (t.now_ms / 530) % 2 == 0) {
    const float w = render::text_width_cached(t.text, shown, t.m.font_size_normal);
    // The caret follows the end of the text but stops 2 pixels short of the right edge, so text
    // longer than the box, which is clipped and not scrolled, cannot push it outside.
    render::fill_rect_push(t.list, {std::min(r.x + 6 + w + 1, r.x + r.w - 2), r.y + 4, 1, r.h - 8}, t.m.accent);
  }
}

// Draws the connection form for any kind: headings, labels, inputs, the autoconnect toggle and two
// status lines. It draws neither the footer nor the confirm and cancel buttons; those belong to
// the callers, which place them differently.
void connection_form_render(const model::ConnectionForm& form, const panels::DialogLayout& d, const DrawTarget& t) {
  using settings::ConnectionKind;
  const auto l = panels::connection_form_layout(d, form.kind);
  heading(t, l.general_heading, "Общие");
  heading(t, l.kind_heading, model::connection_form_heading(form));
  // The calls below name the labels of every kind. Those whose rect has no height are dropped
  // here, so no switch on the kind is needed for them.
  auto label = [&](const Rect& r, std::string_view s) {
    if (r.h > 0) text_at(t, s, r.x, r.y + (r.h - t.m.font_size_small) / 2, t.m.font_size_small, t.m.text_secondary);
  };
  label(l.name_label, "Название");
  label(l.autoconnect_label, "Автоподключение");
  label(l.address_label, "Адрес");
  label(l.key_label, "API-ключ");
  label(l.secret_label, "Секрет API");
  label(l.dust_label, "Порог пыли, $");
  label(l.depth_label, "Глубина книги");
  label(l.balance_label, "Баланс");
  // The entry is built on each draw only to learn whether the form is valid, and the built entry
  // itself is not used. err points into built, so built has to live as long as err is read.
  auto built = model::connection_form_build_entry(form);
  const uint8_t* err = std::get_if<uint8_t>(&built);
  auto input = [&](model::FormField f, const Rect& r, bool invalid, std::string_view placeholder) {
    if (r.h <= 0) return;
    // Works on a copy, so that focus and masking can be set for drawing without touching the form,
    // which is const here.
    texts::TextField shown = form.field(f);
    shown.focused = form.focused == f;
    // Keys are money: the key is masked like the secret.
    if (f == model::kFieldKey || f == model::kFieldSecret) shown.masked = true;
    draw_text_input(shown, r, placeholder, t);
    if (invalid && r.w > 0) render::fill_rect_push(t.list, {r.x, r.y + 25, r.w, 1}, t.m.disconnected);
  };
  // Key and secret share one error flag: if either is reported missing, both inputs get the error
  // underline.
  const bool key_err = err && (*err == model::kErrMissingKey || *err == model::kErrMissingSecret);
  input(model::kFieldName, l.name_input, err && *err == model::kErrName, "QUIK");
  switch (form.kind) {
    case ConnectionKind::Quik:
      input(model::kFieldAddress, l.address_input, err && model::is_address_error(*err), "127.0.0.1:9001");
      break;
    case ConnectionKind::Binance: {
      input(model::kFieldKey, l.key_input, key_err, "ключ с сайта Binance (не обязателен)");
      input(model::kFieldSecret, l.secret_input, key_err, "секрет API");
      input(model::kFieldDust, l.dust_input, err && *err == model::kErrDust, "1");
      // The depth is kept as text in the form and parsed here only to light the matching preset
      // button. Surrounding blanks and one leading plus are accepted, so " +20 " counts as 20.
      const std::string_view depth_text = utf8::trim(form.field(model::kFieldDepth).text);
      uint64_t depth = 0;
      {
        std::string_view v = depth_text;
        if (!v.empty() && v.front() == '+') v.remove_prefix(1);
        // Ten digits at most keep std::stoull well inside 64 bits, so it cannot throw for
        // overflow, and the digit test rules out its other exception.
        bool digits = !v.empty() && v.size() <= 10;
        for (char c : v) digits = digits && c >= '0' && c <= '9';
        if (digits) depth = std::stoull(std::string(v));
        // Ten digits can still exceed 32 bits: 5000000000 passes the digit test, is larger than
        // 4294967295 and falls back to 0, the same value as unreadable text.
        if (depth > 0xffffffffull) depth = 0;
      }
      for (size_t i = 0; i < l.depth_buttons.size(); ++i) {
        const Rect& b = l.depth_buttons[i];
        if (b.w <= 0) continue;
        const uint32_t v = panels::kDepthPresets[i];
        // Compared by value, so a preset lights up whether its number was clicked or typed.
        const bool on = v == depth;
        render::fill_rect_push(t.list, b, on ? t.m.ask_bar : inside(b, t.px, t.py) ? t.m.border : mean(t.m.background, t.m.panel_background));
        render::rect_outline_push_rgba8(b, t.m.border, t.list);
        const std::string s = std::to_string(v);
        const float w = render::text_width_cached(t.text, s, t.m.font_size_small);
        text_at(t, s, b.x + (b.w - w) / 2, b.y + (b.h - t.m.font_size_small) / 2, t.m.font_size_small,
                on ? kWhite : t.m.text_primary);
      }
      // The button is drawn only when the layout gives it height, and is enabled only when the
      // model says these keys can be checked.
      if (l.check_button.h > 0) chip(t, l.check_button, "Проверить ключи", model::connection_form_can_check_keys(form));
      break;
    }
    case ConnectionKind::Demo:
      input(model::kFieldBalance, l.balance_input, err && *err == model::kErrBalance, "100000");
      chip(t, l.reset_button, "Сброс", true);
      break;
  }
  // The toggle gets an empty caption because its label was drawn above in the form's own label
  // column.
  kit::draw_labelled_toggle({"", form.autoconnect}, l.autoconnect_box.x, l.autoconnect_box.y, t.m, t.px, t.py, t.list,
                            t.text);
  const float y1 = l.status_line.y + (18 - t.m.font_size_small) / 2;
  // One line serves three messages in order of urgency: a validation error first, then the result
  // of the key check, then a hint for the kind. A key check result thus stays hidden while the
  // form has an error.
  if (err) {
    text_at(t, adapters::connection_error_text(*err), l.status_line.x, y1, t.m.font_size_small, t.m.disconnected);
  } else if (!form.key_check_status) {
    const char* hint = form.kind == ConnectionKind::Quik      ? "адрес моста loader.lua из QUIK"
                       : form.kind == ConnectionKind::Binance ? "данные публичные; ключи нужны только торговле"
                                                              : "бумажная торговля: заявки не уходят брокеру";
    text_at(t, hint, l.status_line.x, y1, t.m.font_size_small, t.m.text_muted);
  } else {
    text_at(t, *form.key_check_status, l.status_line.x, y1, t.m.font_size_small, t.m.warning);
  }
  // The form's own status has a second line to itself, so it can show beside any of the messages
  // above.
  if (form.status)
    text_at(t, *form.status, l.status_line_2.x, l.status_line_2.y + (18 - t.m.font_size_small) / 2, t.m.font_size_small,
            t.m.warning);
}

// Draws the connections window in whichever mode the state variant holds: the list, the choice of
// a kind, the form or the delete question. Each branch draws its own footer and buttons, so a new
// mode needs both. status is keyed by connection id, and live_sources holds the market sources
// that count as delivering data.
void connections_window_render(const panels::ConnectionsWindowState& s, const settings::ConnectionsSettings& c,
                               const std::map<uint64_t, adapters::ConnectionStatus>& status,
                               const std::vector<uint8_t>& live_sources, const Rect& panel, const DrawTarget& t) {
  const panels::DialogLayout d = panels::dialog_layout(panel);
  render::draw_panel_background(t.list, panel, t.m);
  const float x = panel.x, y = panel.y, h = panel.h;
  const auto g = panels::connections_list_geometry(d);
  const float T = g.t;
  if (std::holds_alternative<panels::ConnectionsList>(s.mode)) {
    // The header shrinks with a very short panel, but the rows below still start at the full 24
    // pixels.
    const float hh = std::min(g.hin, 24.0f);
    const Rect band{x + 8, y + 8, T, hh};
    render::fill_rect_push(t.list, band, t.m.header_fill);
    line(t.list, x + 8, y + 8 + hh - 1, T, t.m.border);
    static const char* const titles[] = {"Тип", "Подключение", "Адрес / рынок", "Статус", "Авто"};
    // Only the first five columns have titles. Columns 5 and 6 hold the icons, and the column
    // after them holds the connect or disconnect text.
    for (size_t i = 0; i < 5; ++i) text_mid(t, titles[i], g.edges[i] + 4, band, t.m.font_size_small, t.m.text_secondary);
    const uint64_t count = c.items.size();
    // The scroll position is cut to the item count before the subtraction, since these are
    // unsigned: with 5 items and first_row 9, first becomes 5 and n becomes 0 instead of wrapping
    // to a huge number.
    const uint64_t first = std::min<uint64_t>(s.first_row, count);
    const uint64_t n = std::min<uint64_t>(count - first, g.visible_rows);
    for (uint64_t k = 0; k < n; ++k) {
      const uint64_t i = first + k;
      const auto& e = c.items[i];
      // Rows are 28 high below the 8 pixel margin and the 24 pixel header, so the third visible
      // row starts at y + 88.
      const float R = y + 8 + 24 + 28 * static_cast<float>(k);
      const Rect row{x + 8, R, T, 28};
      // The selection is an index into all items, not into the visible rows, so it is compared
      // with i and not with k.
      const bool selected = s.selected == i;
      if (inside(row, t.px, t.py) || selected) {
        render::fill_rect_push(t.list, row, t.m.header_fill);
        line(t.list, x + 8, R + 27, T, t.m.border);
      }
      if (selected) render::fill_rect_push(t.list, {x + 8, R, 2, 28}, t.m.text_secondary);
      const float fs = t.m.font_size_small, fn = t.m.font_size_normal;
      static const char* const kinds[] = {"QUIK", "Binance", "Демо"};
      // The names have to stand in the numeric order of ConnectionKind. The modulo keeps an
      // unexpected value inside the table.
      text_mid(t, kinds[static_cast<size_t>(e.kind) % 3], x + 12, row, fs, t.m.text_muted);
      const float w1 = g.edges[2] - g.edges[1], w2 = g.edges[3] - g.edges[2];
      // The 8 pixels taken off are the 4 pixel margins on both sides of the column. The active
      // connection is marked by a brighter name.
      text_mid(t, fit_text_with_ellipsis(t.text, e.name, fn, w1 - 8), g.edges[1] + 4, row, fn,
               i == c.active ? t.m.text_primary : t.m.text_secondary);
      text_mid(t, fit_text_with_ellipsis(t.text, model::connection_label(e), fs, w2 - 8), g.edges[2] + 4, row, fs,
               t.m.text_muted);
      // A connection that has no entry in the status map is shown as stopped.
      const adapters::ConnectionStatus st =
          status.count(e.id) ? status.at(e.id) : adapters::ConnectionStatus{adapters::StatusStopped{}};
      const bool listening = std::holds_alternative<adapters::StatusConnected>(st);
      // Demo connections take their state from their own demo_on flag, so whatever the status map
      // says about them does not change this column.
      if (e.kind == settings::ConnectionKind::Demo) {
        text_mid(t, e.demo_on ? "Демо включён" : "Демо выключен", g.edges[3] + 4, row, fn,
                 e.demo_on ? t.m.connected : t.m.text_muted);
      } else if (listening) {
        // Data of this connection's own source, as its status chip tells it.
        const bool seen = std::find(live_sources.begin(), live_sources.end(), connection_source(e)) != live_sources.end();
        // Being connected is not enough for the connected label: until the connection's source
        // appears among the live ones, the row says it is waiting.
        text_mid(t, seen ? "Подключено" : "Ожидание", g.edges[3] + 4, row, fn, seen ? t.m.connected : t.m.text_secondary);
      } else if (std::holds_alternative<adapters::StatusFailed>(st)) {
        text_mid(t, "Ошибка", g.edges[3] + 4, row, fn, t.m.disconnected);
      } else {
        text_mid(t, "Отключено", g.edges[3] + 4, row, fn, t.m.text_muted);
      }
      kit::draw_labelled_toggle({"", e.autoconnect}, g.edges[4] + 4, R + 7, t.m, t.px, t.py, t.list, t.text);
      // Draws an icon centred in its column and no larger than the font, the column or the row.
      // The whole cell reacts to the pointer, not just the square: with a font size of 14 in a 40
      // wide column, the icon is 14 wide and starts 13 in.
      auto icon = [&](size_t col, bool gear) {
        const float cw = g.edges[col + 1] - g.edges[col];
        const float side = std::min({fn, cw, 28.0f});
        const Rect cell{g.edges[col], R, cw, 28};
        const Rect sq{g.edges[col] + (cw - side) / 2, R + (28 - side) / 2, side, side};
        const bool hot = inside(cell, t.px, t.py);
        if (gear) kit::draw_icon_gear(t.list, sq, hot ? t.m.text_primary : t.m.text_muted);
        else kit::draw_icon_close_x(t.list, sq, hot ? t.m.disconnected : t.m.text_muted);
      };
      icon(5, true);
      icon(6, false);
      // The action text starts 21% of the row width before the right end, plus a 4 pixel margin:
      // in a row 800 wide that is 632 + 4. It is computed here instead of being read from g.edges,
      // so it does not follow a change of the edges.
      const float x7 = x + 8 + T - 0.21f * T + 4;
      if (e.kind == settings::ConnectionKind::Demo)
        text_mid(t, e.demo_on ? "Выключить" : "Включить", x7, row, fn, e.demo_on ? t.m.text_primary : t.m.text_secondary);
      else
        text_mid(t, listening ? "Отключиться" : "Подключиться", x7, row, fn,
                 listening || i == c.active ? t.m.text_primary : t.m.text_secondary);
    }
    if (count == 0)
      text_at(t, "Нет подключений — нажмите «Добавить»", x + 12, y + 8 + 24 + 4, t.m.font_size_normal, t.m.text_muted);
    // Picks one message for the bottom of the list. The map is ordered by id, so when connections
    // 3 and 7 have both failed, the message of 3 is shown.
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
    // The window's own status is shown only when no listed connection has failed.
    if (!message) message = s.status;
    // The message sits one text height above the bottom of the inner area, but never higher than
    // its top in a very short panel.
    if (message)
      text_at(t, fit_text_with_ellipsis(t.text, *message, t.m.font_size_normal, T - 8), x + 12,
              std::max(y + 8 + g.hin - t.m.font_size_normal, y + 8), t.m.font_size_normal, t.m.warning);
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    chip(t, panels::connections_add_button(d), "Добавить", true, t.m.bid_color);
    chip(t, d.confirm, "Закрыть", true);
  } else if (std::holds_alternative<panels::ConnectionsKindPicker>(s.mode)) {
    text_at(t, "Выберите вид подключения", x + 12, y + 12, t.m.font_size_normal, t.m.text_secondary);
    for (size_t k = 0; k < panels::kConnectionKindChoices.size(); ++k) {
      const auto& ch = panels::kConnectionKindChoices[k];
      // Choices are 34 high and start 32 below the panel top, which leaves room for the prompt:
      // the second one starts at y + 66.
      const float R = y + 32 + 34 * static_cast<float>(k);
      const Rect row{x + 8, R, T, 34};
      if (inside(row, t.px, t.py)) {
        render::fill_rect_push(t.list, row, mean(t.m.background, t.m.panel_background));
        line(t.list, x + 8, R + 33, T, t.m.border);
      }
      text_at(t, ch.title, x + 12, R + 2, t.m.font_size_normal, t.m.text_primary);
      text_at(t, ch.description, x + 12, R + 2 + t.m.font_size_normal + 1, t.m.font_size_small, t.m.text_muted);
    }
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    chip(t, panels::dialog_secondary_button(d), "Отмена", true);
  } else if (const auto* f = std::get_if<panels::ConnectionsFormMode>(&s.mode)) {
    connection_form_render(f->form, d, t);
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    // The same layout call as inside connection_form_render, with the same dialog and kind, so the
    // buttons line up with the form just drawn.
    const auto l = panels::connection_form_layout(d, f->form.kind);
    chip(t, l.cancel_button, "Отмена", true);
    // Enabled by the model's validity check alone. The settings window asks for more before it
    // enables its own button.
    chip(t, l.save_button, "ОК", model::connection_form_valid(f->form));
  } else if (const auto* del = std::get_if<panels::ConnectionsDeleteConfirm>(&s.mode)) {
    auto it = std::find_if(c.items.begin(), c.items.end(), [&](const auto& e) { return e.id == del->id; });
    // The connection may have left the list while the question is open. The text then names it by
    // its id instead of reading past the end.
    const std::string name = it != c.items.end() ? it->name : fmt::format("подключение {}", del->id);
    text_at(t, fmt::format("Удалить подключение «{}»?", name), x + 8, y + 8, t.m.font_size_normal, t.m.text_primary);
    text_at(t, "Настройки строки будут потеряны.", x + 8, y + 8 + t.m.font_size_normal + 6, t.m.font_size_small,
            t.m.text_muted);
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    chip(t, panels::dialog_secondary_button(d), "Отмена", true);
    chip(t, d.confirm, "Удалить", true, t.m.disconnected);
  }
  (void)h;
}

// Draws the settings of one connection: the shared form on top, the accounts section below it when
// there is one, and the footer. While deletion is armed, the question replaces all of this.
void connection_settings_render(const Rect& panel, const panels::ConnectionSettingsWindowState& s, const DrawTarget& t) {
  const panels::DialogLayout d = panels::dialog_layout(panel);
  render::draw_panel_background(t.list, panel, t.m);
  const Rect& content = d.content;
  // Returns before any form or account drawing, and with its own pair of buttons, so the normal
  // footer buttons never show together with the question.
  if (s.delete_armed) {
    render::fill_rect_push(t.list, d.body, t.m.panel_background);
    text_at(t, fmt::format("Удалить подключение «{}»?", utf8::trim(s.form.field(model::kFieldName).text)),
            content.x + 10, content.y + 20, t.m.font_size_normal, t.m.warning);
    text_at(t, "Действие нельзя отменить.", content.x + 10, content.y + 20 + t.m.font_size_normal + 4,
            t.m.font_size_small, t.m.text_muted);
    draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
    chip(t, panels::settings_secondary_button(d), "Отмена", true);
    chip(t, d.confirm, "Удалить", true, t.m.disconnected);
    return;
  }
  const auto sec = panels::accounts_section_layout(d, s);
  model::ConnectionForm form = s.form;
  // Only one field may look focused. While an account field has the focus, the copy points to the
  // key field, which the form draws only for Binance, so a QUIK or Demo form shows no second ring
  // or caret.
  if (s.focused_account_field != panels::kNoAccountField) form.focused = model::kFieldKey;
  connection_form_render(form, sec.form_area, t);
  if (!sec.empty) {
    heading(t, sec.heading, "Счета");
    // Tells an unknown account apart from the case where there is nothing to compare with: the
    // warning colour below appears only when QUIK accounts are present and none matches.
    const bool quik_cached = !s.quik_accounts.empty();
    for (const auto& r : sec.account_rows) {
      // Layout rows carry indices, which are checked before use, so a row that points past the
      // list is skipped.
      if (r.index >= s.accounts.size()) continue;
      const auto& a = s.accounts[r.index];
      const bool sel = r.index == s.selected_account;
      // A list that cannot be edited shows neither hover nor selection.
      if (s.accounts_editable && (sel || inside(r.rect, t.px, t.py))) {
        render::fill_rect_push(t.list, r.rect, mean(t.m.background, t.m.panel_background));
        line(t.list, r.rect.x, r.rect.y + r.rect.h - 1, r.rect.w, t.m.border);
        if (sel) render::fill_rect_push(t.list, {r.rect.x, r.rect.y, 2, r.rect.h}, t.m.text_secondary);
      }
      const float ty = r.rect.y + (r.rect.h - t.m.font_size_normal) / 2, fn = t.m.font_size_normal;
      // Clips each text to its own column, so a long name cannot run into the code. The columns
      // span 4 to 134, 138 to 328 and 332 to 412, measured from the row's left edge.
      auto cell = [&](std::string_view txt, float dx, float w, PackedRgba c) {
        text_clipped(t, txt, r.rect.x + dx, ty, fn, c, {r.rect.x + dx, r.rect.y, w, r.rect.h});
      };
      cell(a.name, 4, 130, t.m.text_primary);
      const std::string_view code = utf8::trim(a.code);
      // Both the code and the firm have to agree; the same code under another firm is not a match.
      const bool matched = std::any_of(s.quik_accounts.begin(), s.quik_accounts.end(),
                                       [&](const auto& q) { return q.code == a.code && q.firm == a.firm; });
      if (code.empty()) cell("—", 138, 190, t.m.text_muted);
      else cell(code, 138, 190, quik_cached && !matched ? t.m.warning : t.m.text_secondary);
      // Demo rows show money in the third column, where the other kinds show a currency. The
      // balance follows the form as it is typed, and while the text does not parse the stored
      // balance is shown instead.
      if (s.form.kind == settings::ConnectionKind::Demo) {
        auto b = model::connection_form_parse_balance(s.form);
        const double v = std::holds_alternative<double>(b) ? std::get<double>(b) : s.stored_demo_balance;
        // The currency comes from the first account for every row, because the balance belongs to
        // the connection and not to a single account.
        cell(texts::format_money_usd(v, s.accounts.empty() ? "" : s.accounts.front().currency), 332, 80,
             t.m.text_secondary);
      } else {
        const std::string_view cur = utf8::trim(a.currency);
        cell(cur.empty() ? "—" : cur, 332, 80, cur.empty() ? t.m.text_muted : t.m.text_secondary);
      }
    }
    if (!sec.quik_rows.empty()) {
      text_clipped(t, "Счета QUIK", sec.caption.x + 4, sec.caption.y + (20 - t.m.font_size_small) / 2,
                   t.m.font_size_small, t.m.text_muted, sec.caption);
      for (const auto& q : sec.quik_rows) {
        if (q.index >= s.quik_accounts.size()) continue;
        const auto& a = s.quik_accounts[q.index];
        if (inside(q.rect, t.px, t.py)) {
          render::fill_rect_push(t.list, q.rect, with_alpha(kWhite, 10));
          line(t.list, q.rect.x, q.rect.y + q.rect.h - 1, q.rect.w, t.m.border);
        }
        // The description takes what the fixed columns leave over. In a row 600 wide c1 is 342,
        // and the code column starts at 342 + 108 = 450 and ends exactly at 600.
        const float c1 = std::max(q.rect.w - 12 - 150 - 96, 1.0f), fn = t.m.font_size_normal;
        const float ty = q.rect.y + (q.rect.h - fn) / 2;
        const std::string_view desc = utf8::trim(a.description);
        // An account without a description shows its code here as well, so the row is never left
        // without a name.
        text_clipped(t, desc.empty() ? std::string_view(a.code) : desc, q.rect.x + 4, ty, fn, t.m.text_primary,
                     {q.rect.x + 4, q.rect.y, c1, q.rect.h});
        text_clipped(t, a.code, q.rect.x + c1 + 108, ty, fn, a.marker ? t.m.warning : t.m.text_secondary,
                     {q.rect.x + c1 + 108, q.rect.y, 150, q.rect.h});
      }
    }
    if (s.accounts_editable) {
      chip(t, sec.add_button, "Добавить", true, t.m.bid_color);
      // The last remaining account cannot be deleted, so the button needs at least two. When
      // disabled it also gives up its red colour.
      const bool can_delete = s.accounts.size() >= 2;
      chip(t, sec.delete_button, "Удалить", can_delete, can_delete ? std::optional(t.m.disconnected) : std::nullopt);
      auto row_label = [&](const Rect& r, std::string_view txt) {
        if (r.h > 0) text_at(t, txt, r.x, r.y + (r.h - t.m.font_size_small) / 2, t.m.font_size_small, t.m.text_secondary);
      };
      row_label(sec.name_label, "Имя");
      row_label(sec.code_label, "Код счёта");
      row_label(sec.currency_label, "Валюта");
      // Takes the field by value so that focus can be set for drawing. The ids 0, 1 and 2 are the
      // values focused_account_field uses for name, code and currency, so they have to change
      // together with it.
      auto field = [&](texts::TextField f, uint8_t id, const Rect& r, std::string_view ph) {
        f.focused = s.focused_account_field == id;
        draw_text_input(f, r, ph, t);
      };
      field(s.account_name, 0, sec.name_input, "Основной");
      field(s.account_code, 1, sec.code_input, "L01-00XXXXX");
      field(s.account_currency, 2, sec.currency_input, "RUB");
    }
    // One line for the section, in order of priority: an account error, then the advice to click a
    // QUIK row if there are such rows, then where to find the code, then a note that the account
    // is made automatically.
    if (sec.hint.h > 0) {
      const float ty = sec.hint.y + (sec.hint.h - t.m.font_size_small) / 2;
      if (s.account_error)
        text_clipped(t, *s.account_error, sec.hint.x, ty, t.m.font_size_small, t.m.warning, sec.hint);
      else
        text_clipped(t,
                     !s.quik_accounts.empty() ? "Счета QUIK: клик по строке привязывает счёт"
                     : s.accounts_editable    ? "Код счёта — trdaccid из QUIK"
                                              : "Счёт создаётся автоматически из подключения",
                     sec.hint.x, ty, t.m.font_size_small, t.m.text_muted, sec.hint);
    }
  }
  draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
  chip(t, panels::settings_left_button(d), "Удалить", true, t.m.disconnected);
  chip(t, panels::settings_secondary_button(d), "Отмена", true);
  // Checks the real form, not the copy with the shifted focus. When accounts can be edited, the
  // connection name and every account name must also hold more than blanks; an empty account list
  // passes that last test.
  bool ok = model::connection_form_valid(s.form);
  if (s.accounts_editable)
    ok = ok && !utf8::trim(s.form.field(model::kFieldName).text).empty() &&
         std::all_of(s.accounts.begin(), s.accounts.end(), [](const auto& a) { return !utf8::trim(a.name).empty(); });
  chip(t, d.confirm, "ОК", ok);
}

// Draws a scrolled table of accounts in three columns, with a header, a selection mark and a
// message when there are none.
void account_picker_render(const panels::AccountPickerState& s, const Rect& panel, const DrawTarget& t) {
  const panels::DialogLayout d = panels::dialog_layout(panel);
  render::draw_panel_background(t.list, panel, t.m);
  const float x = panel.x, y = panel.y;
  // Rows start 34 below the body top: an 8 pixel margin, the 22 pixel header and a gap of 4. The
  // height left for them ends 8 pixels above the body's bottom.
  const float T = std::max(d.body.w - 16, 1.0f), Y0 = d.body.y + 34;
  const float H = std::max(d.body.y + d.body.h - 8 - Y0, 1.0f);
  render::fill_rect_push(t.list, {x + 8, y + 8, T, 22}, mean(t.m.background, t.m.panel_background));
  if (T - 2 > 0) line(t.list, x + 9, y + 29, T - 2, t.m.border);
  // Four edges bound three columns, so column c runs from cols[c] to cols[c + 1]. In a table 600
  // wide the columns start at 0, 192 and 390.
  const float cols[] = {x + 8, x + 8 + 0.32f * T, x + 8 + 0.65f * T, x + 8 + T};
  static const char* const titles[] = {"Подключение", "Счёт", "Код · площадка"};
  for (int c = 0; c < 3; ++c)
    text_clipped(t, titles[c], cols[c] + 6, y + 8 + (22 - t.m.font_size_small) / 2, t.m.font_size_small,
                 t.m.text_secondary, {cols[c], y + 8, cols[c + 1] - cols[c], 22});
  // Rounds down so that only whole rows are drawn: a height of 100 holds 4 rows of 24.
  const uint64_t fit = static_cast<uint64_t>(std::floor(H / 24));
  // The comparison comes before the unsigned subtraction, so a scroll position past the end gives
  // no rows. With 10 rows, first_visible 8 and room for 4, two are drawn.
  const uint64_t n = s.rows.size() > s.first_visible ? std::min<uint64_t>(s.rows.size() - s.first_visible, fit) : 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint64_t i = s.first_visible + k;
    const float R = Y0 + 24 * static_cast<float>(k);
    const Rect row{x + 8, R, T, 24};
    const bool sel = s.selection == i, hov = inside(row, t.px, t.py);
    // Selection wins over hover for the background, while the text brightens for either.
    if (sel) {
      render::fill_rect_push(t.list, row, with_alpha(t.m.accent, 26));
      render::fill_rect_push(t.list, {x + 8, R + 2, 2, 20}, t.m.accent);
    } else if (hov) {
      render::fill_rect_push(t.list, row, with_alpha(kWhite, 10));
    }
    const auto& r = s.rows[i];
    const std::string texts3[] = {r.connection_name, fmt::format("→ {}", r.account_name), r.detail};
    for (int c = 0; c < 3; ++c)
      text_clipped(t, texts3[c], cols[c] + 6, R + (24 - t.m.font_size_normal) / 2, t.m.font_size_normal,
                   sel || hov ? t.m.text_primary : t.m.text_secondary, {cols[c], R, cols[c + 1] - cols[c], 24});
    if (T > 12) line(t.list, x + 14, R + 23, T - 12, t.m.border);
  }
  if (s.rows.empty()) {
    const std::string_view msg = "Нет счетов — добавьте их в настройках подключения";
    // The message is centred by its measured width but never starts less than 6 pixels inside the
    // table, so in a narrow panel its beginning stays readable and its end is clipped.
    const float w = render::text_width_cached(t.text, msg, t.m.font_size_normal);
    text_clipped(t, msg, std::max(x + 8 + (T - w) / 2, x + 14), Y0 + (24 - t.m.font_size_normal) / 2,
                 t.m.font_size_normal, t.m.text_muted, {x + 8, Y0, T, 24});
  }
  draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
  chip(t, panels::dialog_secondary_button(d), "Отмена", true);
  // The index is compared with the row count too, so a selection left over from a longer list does
  // not enable the button.
  chip(t, d.confirm, "ОК", s.selection && *s.selection < s.rows.size());
}

// Draws the instrument picker from top to bottom: search box, source line, filter tabs, sortable
// header, rows and footer. The open source list comes last because it has to lie over everything
// else.
void instrument_picker_render(const model::InstrumentPickerState& s, const Rect& panel, const DrawTarget& t) {
  const panels::DialogLayout d = panels::dialog_layout(panel);
  const auto& tabs = model::instrument_picker_tabs(s);
  const kit::InstrumentPickerLayout l = kit::instrument_picker_layout(d.body, tabs.size());
  const float radius = std::clamp(t.m.corner_radius * 4 / 6, 0.0f, 12.0f);
  render::draw_panel_background(t.list, panel, t.m);
  render::fill_rect_push(t.list, l.search, t.m.panel_background);
  line(t.list, l.search.x, l.search.y + l.search.h - 1, l.search.w, t.m.border);
  // The picker keeps its search text in a type of its own, so a TextField is filled here just for
  // draw_text_input.
  texts::TextField search{.text = s.search.text, .char_limit = s.search.limit};
  search.focused = s.search.focused;
  draw_text_input(search,
                  {l.search.x + 6, l.search.y + 4, std::max(l.search.w - 12, 1.0f), std::max(l.search.h - 8, 1.0f)},
                  "Поиск…", t);
  render::fill_rect_push(t.list, l.source,
                         inside(l.source, t.px, t.py) ? mean(t.m.background, t.m.panel_background) : t.m.panel_background);
  line(t.list, l.source.x, l.source.y + l.source.h - 1, l.source.w, t.m.border);
  // Stays null when no source is chosen or when the chosen id is no longer in the list; both cases
  // show a dash.
  const model::PickerSourceRow* chosen = nullptr;
  for (const auto& r : s.sources)
    if (s.source && r.id == *s.source) chosen = &r;
  text_clipped(t, chosen ? fmt::format("Источник: {} → {}", chosen->connection_name, chosen->account_name) : "Источник: —",
               l.source.x + 6, l.source.y + (l.source.h - t.m.font_size_normal) / 2, t.m.font_size_normal,
               chosen ? t.m.text_primary : t.m.text_muted, l.source);
  // The chevron appears only when there are sources, the same condition under which the list below
  // can open.
  if (!s.sources.empty()) {
    const float side = std::max(t.m.font_size_small, 9.0f);
    const Rect sq{l.source.x + l.source.w - side - 6, l.source.y + (l.source.h - side) / 2, side, side};
    if (s.source_list_open) kit::draw_icon_chevron_up(t.list, sq, t.m.text_secondary);
    else kit::draw_icon_chevron_down(t.list, sq, t.m.text_secondary);
  }
  render::fill_rect_push(t.list, l.button_row, t.m.panel_background);
  // Bounded by both lists, so a layout with fewer buttons than tabs leaves the extra tabs undrawn.
  for (size_t i = 0; i < l.buttons.size() && i < tabs.size(); ++i) {
    const Rect& b = l.buttons[i];
    const bool active = tabs[i] == s.filter, hov = inside(b, t.px, t.py);
    const PackedRgba fill = active ? with_alpha(t.m.accent, 41) : hov ? with_alpha(kWhite, 10) : with_alpha(t.m.control_fill, 90);
    render::rounded_rect_push_outer_border(t.list, b.x, b.y, b.w, b.h, radius, fill, active ? t.m.accent : t.m.border);
    const std::string label = panels::instrument_filter_label(tabs[i]);
    const float w = render::text_width_cached(t.text, label, t.m.font_size_normal);
    text_clipped(t, label, b.x + (b.w - w) / 2, b.y + (b.h - t.m.font_size_normal) / 2, t.m.font_size_normal,
                 active || hov ? t.m.text_primary : t.m.text_secondary, b);
  }
  render::fill_rect_push(t.list, l.header, t.m.header_fill);
  line(t.list, l.header.x, l.header.y + l.header.h - 1, l.header.w, t.m.border);
  // Nine edges are read for eight columns, both here and for the cells below, which keeps the
  // header and the rows aligned.
  const auto e = panels::instrument_picker_column_edges(l.header);
  const auto& titles = texts::INSTRUMENT_PICKER_HEADERS;
  for (size_t c = 0; c < 8; ++c) {
    const bool sorted = static_cast<size_t>(s.sort_column) == c;
    // The sorted column gives up 12 pixels on the right for its arrow, so a title in a column 80
    // wide is shortened and clipped to 68.
    const float cw = e[c + 1] - e[c], A = sorted ? std::max(cw - 12, 1.0f) : cw;
    text_clipped(t, fit_text_with_ellipsis(t.text, titles[c], t.m.font_size_small, std::max(A - 6, 1.0f)), e[c] + 6,
                 l.header.y + (l.header.h - t.m.font_size_small) / 2, t.m.font_size_small,
                 sorted ? t.m.text_primary : t.m.text_secondary, {e[c], l.header.y, A, l.header.h});
    if (sorted) {
      const Rect mark{e[c + 1] - 12, l.header.y + (l.header.h - 10) / 2, 10, 10};
      if (s.ascending) kit::draw_icon_chevron_up(t.list, mark, t.m.accent);
      else kit::draw_icon_chevron_down(t.list, mark, t.m.accent);
    }
  }
  // The result holds indices into s.rows.rows, not rows. first_row counts positions in this
  // filtered list, so a row is reached in two steps.
  const auto& visible = model::instrument_picker_refilter(s);
  const uint64_t room = panels::instrument_picker_room(l);
  if (visible.empty()) {
    text_clipped(t, "Нет инструментов", l.list.x + 6, l.list.y + (22 - t.m.font_size_normal) / 2, t.m.font_size_normal,
                 t.m.text_muted, {l.list.x, l.list.y, l.list.w, 22});
  } else {
    // Tested before subtracting because the numbers are unsigned: a filter that shortens the list
    // below first_row gives no rows instead of a wrapped count.
    const uint64_t k = visible.size() > s.first_row ? std::min<uint64_t>(visible.size() - s.first_row, room) : 0;
    for (uint64_t i = 0; i < k; ++i) {
      const auto& row = s.rows.rows[visible[s.first_row + i]];
      const Rect band{l.list.x, l.list.y + 22 * static_cast<float>(i), l.list.w, 22};
      // The selection is a symbol and not a position, so it stays on the same instrument when the
      // filter or the sort order changes.
      const bool sel = s.selected && *s.selected == row.symbol, hov = inside(band, t.px, t.py);
      if (sel) {
        render::rounded_rect_push(t.list, band, radius, with_alpha(t.m.accent, 26));
        render::fill_rect_push(t.list, {band.x, band.y + 2, 2, 18}, t.m.accent);
      } else if (hov) {
        render::fill_rect_push(t.list, band, with_alpha(kWhite, 10));
      }
      texts::InstrumentPickerRow cells{row.symbol, row.name, row.price, row.change_pct, row.volume, row.volatility,
                                       row.expiry ? std::optional<int64_t>(static_cast<int64_t>(*row.expiry)) : std::nullopt,
                                       row.class_};
      for (uint8_t c = 0; c < 8; ++c) {
        const Rect cell{e[c], band.y, e[c + 1] - e[c], 22};
        std::string txt = texts::instrument_picker_cell_text(c, cells);
        const PackedRgba color = sel || hov ? t.m.text_primary : t.m.text_secondary;
        const float ty = band.y + (22 - t.m.font_size_normal) / 2;
        // Columns 0, 1 and 7 are aligned left and the others right.
        if (c == 0 || c == 1 || c == 7) {
          txt = fit_text_with_ellipsis(t.text, txt, t.m.font_size_normal, std::max(cell.w - 12, 1.0f));
          text_clipped(t, txt, cell.x + 6, ty, t.m.font_size_normal, color, cell);
        } else {
          txt = fit_text_with_ellipsis(t.text, txt, t.m.font_size_normal, std::max(cell.w - 12, 1.0f));
          // Measured after shortening, since the start depends on the final width: text 30 wide in
          // a cell of 80 starts at 44 and ends 6 before the edge. The lower limit of cell.x + 6
          // keeps the left margin when the text is wider than the cell allows.
          const float w = render::text_width_cached(t.text, txt, t.m.font_size_normal);
          text_clipped(t, txt, std::max(cell.x + cell.w - 6 - w, cell.x + 6), ty, t.m.font_size_normal, color, cell);
        }
      }
      if (band.w - 12 > 0) line(t.list, band.x + 6, band.y + 21, band.w - 12, t.m.border);
    }
  }
  draw_dialog_footer(d, t.m.panel_background, t.m.border, t.list);
  chip(t, panels::dialog_secondary_button(d), "Отмена", true);
  chip(t, d.confirm, s.target.kind == model::InstrumentPickerTarget::Kind::New ? "Создать" : "Выбрать",
       s.selected.has_value());
  // The popup comes after the footer and the rows, and goes to the overlay list when the target
  // has one.
  if (s.source_list_open && !s.sources.empty()) {
    const auto rows = panels::instrument_picker_source_list_rows(l, s.sources.size());
    // rows[0] places the popup frame, so an empty layout has to be ruled out first.
    if (!rows.empty()) {
      render::DrawList& pop = t.overlay ? *t.overlay : t.list;
      const float rp = std::clamp(t.m.corner_radius * 5 / 6, 0.0f, 12.0f);
      const Rect P{l.source.x - 1, rows[0].y - 1, l.source.w + 2, 22 * static_cast<float>(rows.size()) + 2};
      // A soft shadow made of three black copies of the frame. The one shifted furthest down is
      // the faintest, and where they overlap near the popup they add up.
      for (auto [dy, a] : {std::pair{6.0f, 5}, {4.0f, 8}, {2.0f, 12}})
        render::rounded_rect_push(pop, {P.x, P.y + dy, P.w, P.h}, rp + 1, render::packed_rgba(0, 0, 0, a));
      // The border is a larger rectangle under the background, showing one pixel all round. Its
      // radius is one larger as well, so the ring keeps an even width at the corners.
      render::rounded_rect_push(pop, {P.x - 1, P.y - 1, P.w + 2, P.h + 2}, rp + 1, t.m.border);
      render::rounded_rect_push(pop, P, rp, t.m.panel_background);
      for (size_t k = 0; k < rows.size(); ++k) {
        // Popup rows and sources share one index, which relies on the layout returning no more
        // rows than the source count it was given.
        const auto& src = s.sources[k];
        const Rect& row = rows[k];
        const bool cur = s.source && src.id == *s.source, hov = inside(row, t.px, t.py);
        const Rect hl{row.x + 1, row.y, std::max(row.w - 2, 1.0f), 22};
        if (cur) {
          render::rounded_rect_push(pop, hl, radius, with_alpha(t.m.accent, 26));
          render::rounded_rect_push(pop, {row.x + 1, row.y + 2, 2, 18}, 1, t.m.accent);
        } else if (hov) {
          render::rounded_rect_push(pop, hl, radius, with_alpha(kWhite, 10));
        }
        const std::string label = fmt::format("{} → {}", src.connection_name, src.account_name);
        popup_text(t, label, row.x + 6, row.y + (22 - t.m.font_size_normal) / 2, t.m.font_size_normal,
                   cur || hov ? t.m.text_primary : t.m.text_secondary, row);
        // Without a venue label the row is finished; the rest of the loop only places that label.
        if (src.venue_label.empty()) continue;
        const float v = render::text_width_cached(t.text, src.venue_label, t.m.font_size_small);
        const float w = render::text_width_cached(t.text, label, t.m.font_size_normal);
        const float x3 = row.x + row.w - 6 - v;
        // The venue is dropped when less than 6 pixels would separate it from the name. In a row
        // 300 wide with a venue of 50, it starts at 244: a name of 200 ends at 206 and leaves
        // room, a name of 240 ends at 246 and does not.
        if (x3 > row.x + 6 + w + 6)
          popup_text(t, src.venue_label, x3, row.y + (22 - t.m.font_size_small) / 2, t.m.font_size_small,
                     t.m.text_muted, row);
      }
    }
  }
}

// Chooses the renderer for a panel. The state of each dialog is tied to one panel id, so a second
// panel of the same kind gets the placeholder instead of a copy of the same dialog.
void connections_dialog_body(const PanelBody& body) {
  const App* app = app_of(body.frame);
  // Without the app or the metrics nothing can be measured or drawn, so the placeholder takes over
  // before the metrics pointer is dereferenced.
  if (!app || !body.frame.ui_metrics) return panel_placeholder_body(body);
  const DrawTarget t{*body.frame.ui_metrics, body.frame.pointer[0], body.frame.pointer[1], body.main, body.text,
                     static_cast<uint64_t>(body.frame.now_unix_ms), &body.overlay};
  const uint64_t id = body.panel.id;
  switch (body.panel.kind) {
    case model::PanelKind::Connections:
      if (app->connections_state && app->connections_state->panel_id == id && body.frame.settings) {
        // Takes a snapshot once per draw, so all rows show the same moment. With no status handle
        // the map stays empty, and every connection that is not a demo one reads as stopped.
        std::map<uint64_t, adapters::ConnectionStatus> status;
        if (app->handles.connection_status) status = app->handles.connection_status->snapshot();
        return connections_window_render(*app->connections_state, body.frame.settings->connection, status,
                                         live_market_sources(*app), body.content, t);
      }
      break;
    case model::PanelKind::ConnectionSettings:
      if (app->connection_settings_state && app->connection_settings_panel == id)
        return connection_settings_render(body.content, *app->connection_settings_state, t);
      break;
    case model::PanelKind::InstrumentPicker:
      if (app->instrument_picker_state && app->instrument_picker_panel == id)
        return instrument_picker_render(*app->instrument_picker_state, body.content, t);
      break;
    case model::PanelKind::AccountPicker:
      if (app->account_picker_state && app->account_picker_state->picker_panel == id)
        return account_picker_render(*app->account_picker_state, body.content, t);
      break;
    default: break;
  }
  // Reached when the kind is not handled here, or when the state is absent or belongs to another
  // panel; the branches that draw have already returned.
  panel_placeholder_body(body);
}

}  // namespace korvid::ui::app
