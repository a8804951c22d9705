/*
 * Draws the global settings dialog and repeats the last frame's output when nothing it depends on
 * has changed. global_settings_render builds a FrameKey from its inputs and compares it with the
 * one kept in the dialog state; on a match with stored pushes it appends those, otherwise it runs
 * draw_frame and keeps the new key. draw_frame goes through background, tabs, section headers,
 * rows, scrollbar, open dropdown and bottom bar. What has to cover the rows goes to the overlay
 * list and the overlay text queue.
 */
#include "korvid/ui/dialogs/global_settings/draw.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "korvid/ui/kit/pieces.h"
#include "korvid/ui/kit/widgets.h"

namespace korvid::ui::dialogs::global_settings {
namespace {

// Takes a line as 1.2 times the font size and centres it in the height `h`: size 10 in a height of
// 22 starts 5 below `y`. The text is cut at `clip`.
void text_at(render::TextContext& text, std::string_view s, float x, float y, float h, float size, PackedRgba c,
             const Rect& clip) {
  render::push_text_run_at(text, s, x, y + (h - 1.2f * size) / 2, size, c,
                           render::ClipRect{clip.x, clip.y, clip.x + clip.w, clip.y + clip.h});
}

// Text wider than the rectangle starts at its left edge and loses its end: 80 in a width of 60
// would start at -10, which is raised to 0.
void text_centred(render::TextContext& text, std::string_view s, const Rect& r, float size, PackedRgba c) {
  const float w = render::text_width_cached(text, s, size);
  text_at(text, s, std::max(r.x + (r.w - w) / 2, r.x), r.y, r.h, size, c, r);
}

// The hover tint is pushed after the fill, which would otherwise cover it.
void field_box(const Rect& r, const render::UiMetrics& m, render::DrawList& list, float px, float py) {
  render::rounded_rect_push_inner_border(list, r, m.corner_radius / 2, m.control_fill, m.border);
  render::draw_hover_tint(list, r, m.corner_radius / 2, px, py);
}

// The steps of draw_frame, in its order.

void draw_tabs(const GlobalSettingsState& st, const GlobalSettingsLayout& l, float px, float py, const render::UiMetrics& m,
               render::DrawList& list, render::TextContext& text) {
  const float f = m.font_size_normal;
  const auto tabs = global_settings_tab_rects(l);
  for (size_t i = 0; i < 3; ++i) {
    const Rect& t = tabs[i];
    if (i == st.page) {
      kit::box_push(list, t.x, t.y, t.w, t.h, m.header_fill);
      kit::box_push(list, t.x, t.y + t.h - 2, t.w, 2, m.warning);
    }
    render::draw_hover_tint(list, t, 0, px, py);
    text_centred(text, kPageTitles[i], t, f, i == st.page ? m.text_primary : m.text_secondary);
  }
  kit::box_push(list, l.tab_bar.x, l.tab_bar.y + 27, l.tab_bar.w, 1, m.border);
}

// One row of the viewport: its label, then its control and revert cross.
void draw_row(const GlobalRowRect& r, const GlobalSettingsState& st, const settings::Settings& s, const HotkeyGroups& hotkeys,
              float px, float py, const render::UiMetrics& m, render::DrawList& list, render::TextContext& text) {
  const float f = m.font_size_normal, small = m.font_size_small;
  const GlobalRow& w = r.what;
  const std::string_view label = row_label(w, st);
  // The first switch draws the label and the second one the control. A check row is finished here,
  // because its toggle draws label and box together.
  switch (w.kind) {
    case RowKind::ColorGroup:
    case RowKind::Note: text_at(text, label, r.row.x + 4, r.row.y, 22, small, m.text_muted, r.row); break;
    case RowKind::Check: {
      // Parameter 1 is the tooltips switch; any other value shows the dimming of inactive panels.
      const bool on = w.param == 1 ? s.interface.tooltips : s.interface.dim_inactive;
      kit::draw_labelled_toggle({label, on}, r.control.x, r.control.y + 4, m, px, py, list, text);
      break;
    }
    default: text_at(text, label, r.row.x + 4, r.row.y, 22, f, m.text_primary, r.row); break;
  }
  switch (w.kind) {
    case RowKind::Scheme:
    case RowKind::Language:
    case RowKind::Renderer:
    case RowKind::ArchiveMode: {
      const Dropdown d = w.kind == RowKind::Scheme     ? Dropdown::Scheme
                         : w.kind == RowKind::Language ? Dropdown::Language
                         : w.kind == RowKind::Renderer ? Dropdown::Renderer
                                                       : Dropdown::ArchiveMode;
      field_box(r.control, m, list, px, py);
      text_at(text, dropdown_field_text(d, s), r.control.x + 6, r.control.y, 22, f, m.text_primary, r.control);
      text_at(text, st.open_dropdown == d ? "▴" : "▾", r.control.x + r.control.w - 14, r.control.y, 22, f,
              m.text_secondary, r.control);
      break;
    }
    case RowKind::CornerRadius: {
      const Rect& c = r.control;
      // Minus, value and plus take 22 + 60 + 22 = 104 from the control's left edge, whatever the
      // control's own width.
      const Rect minus{c.x, c.y, 22, 22}, box{c.x + 22, c.y, 60, 22}, plus{c.x + 82, c.y, 22, 22};
      field_box(minus, m, list, px, py);
      field_box(plus, m, list, px, py);
      text_centred(text, "−", minus, f, m.text_primary);
      text_centred(text, "+", plus, f, m.text_primary);
      // The cast drops any fraction that corner_radius_shown leaves.
      text_centred(text, std::to_string(static_cast<int>(corner_radius_shown(s.theme.corner_radius))) + " px", box, f, m.text_primary);
      break;
    }
    case RowKind::DiskUsage:
    case RowKind::DamagedDays: {
      const std::string& v = w.kind == RowKind::DiskUsage ? st.storage_text : st.damaged_days_text;
      const float tw = render::text_width_cached(text, v, f);
      // Right-aligned, ending 32 short of the row's right edge: a width of 100 in a row of 400
      // starts at 268. A long value starts no further left than 8 and is cut at the row's end.
      text_at(text, v, std::max(r.row.x + r.row.w - 32 - tw, r.row.x + 8), r.row.y, 22, f, m.text_secondary, r.row);
      break;
    }
    case RowKind::ColorRow: {
      // The limit of 15 keeps a larger parameter from reading past the last theme colour.
      const PackedRgba c = settings::theme_colors(s.theme)[std::min<uint8_t>(w.param, 15)].packed();
      kit::box_push(list, r.control.x, r.control.y, r.control.w, r.control.h, c);
      render::rect_outline_push_rgba8(r.control, m.border, list);
      break;
    }
    case RowKind::Hotkey: {
      field_box(r.control, m, list, px, py);
      const std::string_view shown = hotkey_field_text(st, hotkeys, w.param);
      PackedRgba color = m.text_primary;
      // The order is the priority: a field waiting for a key shows as such even when it is unbound
      // or in conflict. With no capture running `st.capture` is empty and equals no parameter.
      if (st.capture == w.param) color = m.warning;
      else if (!hotkeys.bound[w.param]) color = m.text_muted;
      else if (hotkeys.conflicted[w.param]) color = m.disconnected;
      text_centred(text, shown, r.control, f, color);
      break;
    }
    default: break;
  }
  // A revert rectangle without width marks a row that has no cross.
  if (r.revert.w > 0) kit::draw_reset_cross(row_changed(st, s, w), r.revert.x, r.revert.y - 3, m, px, py, list);
}

// The open dropdown's list, over the rows.
void draw_dropdown(const GlobalSettingsState& st, const settings::Settings& s, const GlobalSettingsLayout& l, float px, float py, const render::UiMetrics& m,
                   render::DrawList& overlay, render::TextContext& text) {
  const float f = m.font_size_normal;
  // The rectangle comes only with a list to show, and the code below then reads `open_dropdown`
  // without another check.
  if (auto p = global_settings_dropdown_rect(st, l)) {
    kit::draw_popup_frame(p->list, m, overlay);
    const std::vector<std::string> options = dropdown_choices(*st.open_dropdown);
    const std::string current = dropdown_field_text(*st.open_dropdown, s);
    for (size_t i = 0; i < p->shown && p->first + i < options.size(); ++i) {
      const Rect row{p->list.x, p->list.y + 22 * static_cast<float>(i), p->list.w, 22};
      // The current choice is found by its text, so dropdown_field_text has to return exactly the
      // wording dropdown_choices uses, or no line is highlighted.
      if (options[p->first + i] == current) kit::box_push(overlay, row.x, row.y, row.w, row.h, m.header_fill);
      render::draw_hover_tint(overlay, row, 0, px, py);
      render::push_text_run_at(text, options[p->first + i], row.x + 6, row.y + (22 - 1.2f * f) / 2, f, m.text_primary,
                               std::nullopt);
      // The list lies over the rows: its texts go with the overlay.
      render::TextRun run = std::move(text.queues.main.back());
      // The run is taken from the back of the main queue, so nothing else may be pushed between
      // the text call above and this move.
      text.queues.main.pop_back();
      render::text_queue_push_overlay(text, std::move(run));
    }
  }

}

void draw_bottom_bar(const GlobalSettingsState& st, const GlobalSettingsLayout& l, float px, float py, const render::UiMetrics& m,
                     render::DrawList& list, render::DrawList& overlay, render::TextContext& text) {
  const Rect& bar = l.bottom_bar;
  kit::box_push(list, bar.x, bar.y, bar.w, bar.h, m.panel_background);
  kit::box_push(list, bar.x + 1, bar.y, std::max(bar.w - 2, 0.0f), 1, m.border);
  if (st.clear_confirm) {
    // Over the rows' bottom: the rows' texts must not show through, so the overlay.
    const Rect ask = clear_question_rect(l);
    kit::box_push(overlay, ask.x, ask.y, ask.w, ask.h, m.panel_background);
    kit::box_push(overlay, ask.x + 1, ask.y, std::max(ask.w - 2, 0.0f), 1, m.warning);
    render::push_text_run_at(text, clear_data_question(st), ask.x + 10, ask.y + (ask.h - m.font_size_normal) / 2,
                             m.font_size_normal, m.warning, render::ClipRect{ask.x, ask.y, ask.x + ask.w, ask.y + ask.h});
    // The same move as in the dropdown: the question's text has to join its background in the
    // overlay.
    render::TextRun run = std::move(text.queues.main.back());
    text.queues.main.pop_back();
    render::text_queue_push_overlay(text, std::move(run));
  }
  // Labels and rectangles both come from the state, so the same two calls draw either the usual
  // data buttons or the ones that answer the question.
  const auto data = data_buttons(st, l);
  kit::draw_themed_button(list, text, data[0].rect, data[0].label, kit::ButtonStyle::Flat, m, px, py);
  kit::draw_themed_button(list, text, data[1].rect, data[1].label, kit::ButtonStyle::Secondary, m, px, py);
  kit::draw_themed_button(list, text, l.close, "Закрыть", kit::ButtonStyle::Primary, m, px, py);
}

// Expects the panel rectangle that the hit test and the accessibility tree also use, since all
// positions are derived from it through global_settings_layout.
void draw_frame(const GlobalSettingsState& st, const settings::Settings& s, const Rect& panel, float px, float py,
                const render::UiMetrics& m, render::DrawList& list, render::DrawList& overlay,
                render::TextContext& text) {
  const HotkeyGroupsHeld held(st);
  const GlobalSettingsLayout l = global_settings_layout(panel);
  render::draw_panel_background(list, panel, m);

  // Tabs, laid out as the hit test lays them.
  draw_tabs(st, l, px, py, m, list, text);

  const Rect& vp = l.viewport;
  static constexpr std::array<std::array<const char*, 2>, 3> kSections = {
      {{"Отображение", "Цвета программы"}, {"Язык", "Рендер"}, {"Окно", "Панели"}}};
  const auto headers = section_header_y(st, vp);
  for (size_t k = 0; k < 2; ++k) {
    const float y = headers[k];
    // A header is drawn whole or not at all. In a viewport from 100 to 400 its top has to lie
    // between 100 and 378; the 0.01 absorbs rounding in the scrolled position.
    if (y < vp.y - 0.01f || y + 22 > vp.y + vp.h + 0.01f) continue;
    kit::draw_section_header({kSections[std::min<uint8_t>(st.page, 2)][k], st.collapsed[k]}, vp.x, y, vp.w, m, px, py,
                             list, text);
  }

  const HotkeyGroups& hotkeys = hotkey_groups(st);
  for (const GlobalRowRect& r : global_settings_row_layout(st, vp)) {
    if (!r.usable) continue;
    draw_row(r, st, s, hotkeys, px, py, m, list, text);
  }

  const float content_h = global_settings_content_height(st);
  // The bar appears only when the rows do not fit: a content of 500 in a viewport of 300 gives a
  // scroll range of 200.
  if (content_h > vp.h)
    kit::draw_vertical_scrollbar(vp.x + vp.w + 7, vp.y, vp.h, content_h, vp.h, st.scroll,
                                 std::max(content_h - vp.h, 0.0f), m, list);

  draw_dropdown(st, s, l, px, py, m, overlay, text);

  // Comes after the rows, so the bar's background lies over whatever they pushed to the same list.
  draw_bottom_bar(st, l, px, py, m, list, overlay, text);
}

// Everything a frame is drawn from; a field `draw_frame` reads must be here.
struct FrameKey {
  const render::TextContext* text = nullptr;  // its fonts give the widths
  Rect panel;
  float px = 0, py = 0;
  std::array<unsigned char, sizeof(render::UiMetrics)> metrics{};  // bytes: a NaN or -0 only redraws
  // The clips in force on both lists are part of the key, so stored pushes are not repeated under
  // a different clip.
  std::optional<render::ClipRect> clip, overlay_clip;
  settings::ThemeSettings theme;
  settings::InterfaceSettings interface;
  settings::RendererSettings renderer;
  settings::DataSettings data;
  // Stands for the whole hotkey table, which is not compared itself: an edit that left the
  // revision unchanged would go on showing the old keys.
  uint64_t hotkeys_revision = 0;
  std::string storage_text, damaged_days_text;
  std::array<PackedRgba, 16> opened_colors{};
  float opened_corner_radius = 0, scroll = 0;
  uint64_t dropdown_first = 0;
  uint8_t opened_backend = 0, opened_language = 0, opened_archive_mode = 0, page = 0, running_backend = 0,
          chosen_backend = 0;
  bool opened_dim_inactive = false, opened_tooltips = false;
  std::array<bool, 2> collapsed{};
  std::optional<Dropdown> open_dropdown;
  std::optional<uint8_t> capture;
  bool clear_confirm = false;
  // Compares every member. The helpers of draw_frame receive the whole dialog state, so a state
  // field that one of them starts to read belongs in the key as well. A NaN among the plain floats
  // never equals itself and only costs a redraw.
  friend bool operator==(const FrameKey&, const FrameKey&) = default;
};

FrameKey frame_key(const GlobalSettingsState& st, const settings::Settings& s, const Rect& panel, float px, float py,
                   const render::UiMetrics& m, const render::DrawList& list, const render::DrawList& overlay,
                   const render::TextContext& text) {
  // The values go in by position, in the order of the members. A member added at the end of the
  // struct but not here would keep its default in every key, and a change of it would not cause a
  // redraw. The empty braces hold the place of the metrics, copied below.
  FrameKey k{&text, panel, px, py, {}, list.clip, overlay.clip, s.theme, s.interface, s.renderer, s.data,
             st.current_hotkeys.revision(), st.storage_text, st.damaged_days_text, st.opened_colors,
             st.opened_corner_radius, st.scroll, st.dropdown_first, st.opened_backend, st.opened_language,
             st.opened_archive_mode, st.page, st.running_backend, st.chosen_backend, st.opened_dim_inactive,
             st.opened_tooltips, st.collapsed, st.open_dropdown, st.capture, st.clear_confirm};
  // Differing padding bytes inside the metrics can make two equal sets look different, which costs
  // a redraw but never shows an old frame.
  std::memcpy(k.metrics.data(), &m, sizeof m);
  return k;
}

}  // namespace

// A frame drawn from the same inputs as the last one pushes what that one pushed. A key is
// first kept bare and its pushes only when it comes again, so that frames which all differ
// (a moving pointer) copy nothing.
struct GlobalFrameKept {
  FrameKey key;
  // False while only the key is known; the vectors below are then empty and must not be replayed.
  bool pushes = false;
  std::vector<render::RectInstance> main, overlay;
  std::vector<render::TextRun> text_main, text_overlay;
};

void global_settings_render(const GlobalSettingsState& st, const settings::Settings& s, const Rect& panel, float px,
                            float py, const render::UiMetrics& m, render::DrawList& list, render::DrawList& overlay,
                            render::TextContext& text) {
  // Three equal frames in a row show the path: the first draws and keeps its key, the second
  // matches, draws again and stores its pushes, and the third only appends them. A frame with any
  // other input starts over with a bare key.
  FrameKey key = frame_key(st, s, panel, px, py, m, list, overlay, text);
  // A plain pointer is enough, because the kept frame is not replaced before the last statement.
  const GlobalFrameKept* k = st.frame_kept.get();
  const bool again = k && k->key == key;
  if (again && k->pushes) {
    // Appended behind what is already in the lists, so the pushes of anything drawn earlier in the
    // frame stay as they are.
    list.rects.insert(list.rects.end(), k->main.begin(), k->main.end());
    overlay.rects.insert(overlay.rects.end(), k->overlay.begin(), k->overlay.end());
    text.queues.main.insert(text.queues.main.end(), k->text_main.begin(), k->text_main.end());
    text.queues.overlay.insert(text.queues.overlay.end(), k->text_overlay.begin(), k->text_overlay.end());
    return;
  }
  // The sizes before drawing mark where this dialog's part begins: with 40 rectangles before and
  // 65 after, the last 25 are stored. The comparisons after drawing make sure these marks still
  // lie within the lists before they are used as iterators.
  const size_t r0 = list.rects.size(), o0 = overlay.rects.size(), t0 = text.queues.main.size(),
               v0 = text.queues.overlay.size(), i0 = list.images.size() + overlay.images.size();
  draw_frame(st, s, panel, px, py, m, list, overlay, text);
  auto kept = std::make_shared<GlobalFrameKept>();
  kept->key = std::move(key);
  // Only appended rects and runs can be pushed again; images are not kept.
  kept->pushes = again && list.images.size() + overlay.images.size() == i0 && list.rects.size() >= r0 &&
                 overlay.rects.size() >= o0 && text.queues.main.size() >= t0 && text.queues.overlay.size() >= v0;
  // Moving dropdown and question texts to the overlay does not disturb the marks, since those
  // steps remove from the main queue only runs pushed after `t0` was read.
  if (kept->pushes) {
    kept->main.assign(list.rects.begin() + static_cast<std::ptrdiff_t>(r0), list.rects.end());
    kept->overlay.assign(overlay.rects.begin() + static_cast<std::ptrdiff_t>(o0), overlay.rects.end());
    kept->text_main.assign(text.queues.main.begin() + static_cast<std::ptrdiff_t>(t0), text.queues.main.end());
    kept->text_overlay.assign(text.queues.overlay.begin() + static_cast<std::ptrdiff_t>(v0),
                              text.queues.overlay.end());
  }
  // Replaced on every drawn frame, also when only the key was kept, since the next frame has to be
  // compared with this one. The dialog state is const here, and this cache is the one part of it
  // that the drawing changes.
  st.frame_kept = std::move(kept);
}

}  // namespace korvid::ui::dialogs::global_settings
