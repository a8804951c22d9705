/*
 * Turns computed header layouts into rectangles in the draw list and text runs in the text
 * context, keeping nothing between calls. draw_panel_headers lays out each entry with the same
 * text context it draws with, then draw_panel_header goes through that layout and draws the
 * optional parts that have a rectangle. Colours depend on the metrics, on cursor hover and on
 * panel state such as the tick group or notebook zoom. The panel map and metrics pointers in the
 * input must be set, while connections and tick_edit may be null.
 */
#include "korvid/ui/dock/header_draw.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/render/icons.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::dock {

using render::LinearColor;
using render::PackedRgba;
using render::Rect;

namespace {

constexpr PackedRgba kAccent = render::packed_rgba(91, 140, 255, 255);

bool inside(const Rect& r, float px, float py) { return r.contains(px, py); }

PackedRgba icon_color(const Rect& r, const HeaderDrawInput& in) {
  return inside(r, in.cursor_x, in.cursor_y) ? in.metrics->text_primary : in.metrics->text_muted;
}

void plain(render::DrawList& list, float x, float y, float w, float h, const LinearColor& c) {
  if (render::clip_to_list(list, x, y, w, h)) list.rects.push_back(render::make_rect_instance(x, y, w, h, c));
}

// A rounded box trimmed to the clip, its radius at most half the trimmed box and `cap`.
void rounded(render::DrawList& list, float x, float y, float w, float h, float cap, const LinearColor& c) {
  if (!render::clip_to_list(list, x, y, w, h)) return;
  // The radius follows the trimmed size, so a 20 by 14 box allows 7 and a cap of 4 brings that
  // down to 4.
  const float r = std::min(std::max(std::min(w, h) * 0.5f, 0.0f), cap);
  list.rects.push_back(render::make_rect_instance(x, y, w, h, c, render::ShapeMode::RoundedBox, r));
}

// A glyph centred by its ink in the button, at the header font size, clipped to it.
void glyph_button(render::TextContext& text, std::string_view glyph, const Rect& r, float size, PackedRgba color) {
  render::TextRun run = render::text_run_ink_centered(text, glyph, r, size, 0);
  run.color = color;
  text.queues.main.push_back(std::move(run));
}


// The tick stepper's three cells, the middle one an edit box while the group is typed.
void draw_tick_stepper(const HeaderEntry& entry, const HeaderLayout& l, const HeaderDrawInput& in,
                       const model::PanelState* panel, float font, render::DrawList& list, render::TextContext& text) {
  const render::UiMetrics& m = *in.metrics;
  if (l.tick_stepper && panel != nullptr) {
    const auto& cells = *l.tick_stepper;
    // A stored group of 0 counts as 1, so the label reads ×1 and the step lookup gets a usable
    // value.
    const uint32_t tick = panel->tick_group == 0 ? 1 : panel->tick_group;
    const size_t index = model::tick_group_step_index(tick);
    const auto& steps = model::TICK_GROUP_STEPS;
    // The minus is muted when the step it compares with equals the current tick. At index 0 there
    // is no lower step, so the first step is compared with itself, which mutes the glyph for a
    // tick already at the bottom of the table.
    glyph_button(text, "−", cells[0], font, steps[index == 0 ? 0 : index - 1] == tick ? m.text_muted : m.text_primary);
    const Rect& v = cells[1];
    // Several headers share one input, so the panel id decides which of them shows the edit box;
    // the others keep their plain value.
    const bool editing = in.tick_edit != nullptr && in.tick_edit->panel_id == entry.panel_id;
    if (!editing) {
      render::TextRun run = render::text_run_ink_centered(text, fmt::format("×{}", tick), v, font, 0);
      run.color = m.text_primary;
      text.queues.main.push_back(std::move(run));
    } else {
      const float f = std::max(font, 1.0f);
      // The box leaves 2 px free above and below: a 22 px cell gives a box 18 px high, starting at
      // y + 2.
      const float hh = std::max(v.h - 4, 1.0f);
      if (v.w > 0) plain(list, v.x, v.y + 2, v.w, hh, render::rgba_to_linear(m.panel_background));
      LinearColor outline = render::rgba_to_linear(kAccent);
      outline.a = 200.0f / 255;
      plain(list, v.x, v.y + 2, v.w, 1, outline);
      // The bottom and right edges step back by their own 1 px thickness, so the outline stays
      // inside the filled box.
      plain(list, v.x, v.y + 2 + hh - 1, v.w, 1, outline);
      plain(list, v.x, v.y + 2, 1, hh, outline);
      plain(list, v.x + v.w - 1, v.y + 2, 1, hh, outline);
      const std::string& typed = in.tick_edit->text;
      if (!typed.empty()) glyph_button(text, typed, v, f, kAccent | 0xff000000u);
      const float mw = typed.empty() ? 0.0f : render::mono_text_width_cached(text, typed, f);
      // The typed text is centred, so its right end is at half the cell plus half the text, and
      // the caret goes 1 px after it. In a 34 px cell at x = 100, text 14 px wide puts it at 125,
      // and an empty edit at 118. The clamp holds the caret within 102 to 131 for long input; the
      // cell must be at least 5 px wide for those bounds to stay in order.
      const float cx = std::round(std::clamp(v.x + (v.w + mw) / 2 + 1, v.x + 2, v.x + v.w - 3));
      const float ch = std::max(f * 0.9f, 4.0f);
      plain(list, cx, v.y + (v.h - ch) / 2, 1, ch, render::rgba_to_linear(kAccent));
    }
    // Capping the index at 14 keeps the read at steps[15] or below. At index 15 the last step is
    // compared with itself, so a tick equal to it mutes the plus.
    glyph_button(text, "+", cells[2], font, steps[std::min<size_t>(index, 14) + 1] == tick ? m.text_muted : m.text_primary);
  }
}

// The ladder's centring icon: a square with a dot and four ticks.
void draw_centring_icon(const HeaderLayout& l, const render::UiMetrics& m, render::DrawList& list) {
  if (l.center_ladder_rect) {
    const Rect& r = *l.center_ladder_rect;
    const LinearColor c = render::rgba_to_linear(m.text_muted);
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // A 22 px cell gives 9.24, rounded to a 9 px square; other heights stay within 6 to 12 px.
    const float s = std::clamp(std::round(0.42f * r.h), 6.0f, 12.0f);
    // Each edge is rounded to a whole pixel and the sizes are taken from the rounded edges, so the
    // sides meet without gaps. For a centre at 111 and a size of 9 the edges are 107 and 116.
    const float left = std::round(cx - s / 2), top = std::round(cy - s / 2), right = std::round(cx + s / 2),
                bottom = std::round(cy + s / 2);
    plain(list, left, top, right - left, 1, c);
    plain(list, left, bottom - 1, right - left, 1, c);
    plain(list, left, top, 1, bottom - top, c);
    plain(list, right - 1, top, 1, bottom - top, c);
    plain(list, std::round(cx), std::round(cy), 1, 1, c);
    // The ticks are a quarter of the square long and at least 1 px: 2 px for a 9 px square. They
    // start at its edges and point outwards.
    const float t = std::max(std::round(s / 4), 1.0f);
    plain(list, std::round(cx), top - t, 1, t, c);
    plain(list, std::round(cx), bottom, 1, t, c);
    plain(list, left - t, std::round(cy), t, 1, c);
    plain(list, right, std::round(cy), t, 1, c);
  }
}

}  // namespace

std::string header_title_text(const model::PanelMap& panels, uint64_t panel_id) {
  if (const model::PanelState* p = model::panel_by_id(panels, panel_id)) return model::panel_title(*p);
  return fmt::format("Panel {}", panel_id);
}

std::optional<std::string> header_account_name(const HeaderEntry& entry, const model::PanelMap& panels,
                                               const settings::ConnectionsSettings& c, bool* own) {
  // Cleared before any return, so the caller's flag is defined even when no name is found.
  if (own) *own = false;
  const model::PanelState* p = model::panel_by_id(panels, entry.panel_id);
  if (p == nullptr || !model::panel_kind_is_market(p->kind) || p->symbol.empty()) return std::nullopt;
  if (p->account)
    if (const settings::Account* a = settings::find_account(c, *p->account)) {
      if (own) *own = true;
      return a->name;
    }
  // Also reached when the panel names an account that cannot be found. `own` then stays false, and
  // the header shows the default account's name in the muted colour.
  if (const auto d = settings::default_account_ref(c))
    if (const settings::Account* a = settings::find_account(c, *d)) return a->name;
  return std::nullopt;
}

void draw_panel_header(const HeaderEntry& entry, const HeaderLayout& l, const HeaderDrawInput& in,
                       render::DrawList& list, render::TextContext& text) {
  const render::UiMetrics& m = *in.metrics;
  const model::PanelMap& panels = *in.panels;
  const float font = m.font_size_small;
  // The highlight radius is two thirds of the corner radius, limited to 0 to 12: 9 gives 6, and 24
  // gives 12 instead of 16. A radius that is not finite gives square corners, which keeps NaN out
  // of the box data.
  const float cap = std::isfinite(m.corner_radius) ? std::min(std::max(m.corner_radius * 2 / 3, 0.0f), 12.0f) : 0.0f;
  const LinearColor highlight{1, 1, 1, 10.0f / 255};

  // 1. Hover highlights.
  std::vector<const Rect*> hoverable{&l.close_rect};
  // The list holds pointers into the layout, so the layout must not change until the highlights
  // are drawn.
  auto add = [&](const std::optional<Rect>& r) {
    if (r) hoverable.push_back(&*r);
  };
  add(l.more_rect);
  add(l.instrument_settings_rect);
  add(l.tab_list_rect);
  add(l.account_label_rect);
  add(l.notes_navigator_rect);
  add(l.new_page_rect);
  add(l.center_ladder_rect);
  if (l.note_font_pair) hoverable.insert(hoverable.end(), {&(*l.note_font_pair)[0], &(*l.note_font_pair)[1]});
  if (l.zoom_pair) hoverable.insert(hoverable.end(), {&(*l.zoom_pair)[0], &(*l.zoom_pair)[1]});
  // Only the outer cells light up. The middle one shows a value or the edit box and gets no hover
  // highlight, like the title and the count badge.
  if (l.tick_stepper) hoverable.insert(hoverable.end(), {&(*l.tick_stepper)[0], &(*l.tick_stepper)[2]});
  for (const Rect* r : hoverable) {
    if (inside(*r, in.cursor_x, in.cursor_y))
      rounded(list, r->x + 1, r->y + 1, std::max(r->w - 2, 1.0f), std::max(r->h - 2, 1.0f), cap, highlight);
  }

  // 2. Title; 3. account.
  render::push_text_ink_centered(text, header_title_text(panels, entry.panel_id), l.title_rect.x, l.title_rect,
                                 l.title_font_size, 0, m.text_primary);
  // The cell is drawn even when no name is found: a dash stands in for it, muted because `own` is
  // still false. A null connections pointer ends the same way.
  if (l.account_label_rect) {
    bool own = false;
    const auto name = in.connections ? header_account_name(entry, panels, *in.connections, &own) : std::nullopt;
    render::push_text_ink_centered(text, name ? *name : "—", l.account_label_rect->x + 6, *l.account_label_rect, font, 0,
                                   own ? m.text_primary : m.text_muted);
  }

  // 4. Panel count badge.
  if (l.panel_count_rect) {
    const Rect& r = *l.panel_count_rect;
    const std::string label = fmt::format("({})", l.panel_count);
    // The badge text is 2 px smaller than the header font but not below 9, so a font of 13 gives
    // 11 and a font of 10 gives 9.
    const float size = std::max(font - 2, 9.0f);
    const float tw = render::text_width_cached(text, label, size);
    // The fill adds 5 px on each side of the text and is cut to the cell. In a 24 by 22 cell, text
    // 16 px wide asks for 26 and gets 24, with a height of 14 and 4 px free above and below.
    const float bw = std::min(tw + 10, r.w), bh = std::min(14.0f, r.h);
    const float bx = r.x + (r.w - bw) * 0.5f, by = r.y + (r.h - bh) * 0.5f;
    if (bw > 0 && bh > 0) {
      LinearColor fill = render::rgba_to_linear(kAccent);
      fill.a = 41.0f / 255;
      rounded(list, bx, by, bw, bh, bh * 0.5f, fill);
    }
    render::text_queue_push_clipped(text, label, bx + (bw - tw) / 2, by + (bh - size) / 2, size, kAccent);
  }

  // 5-8. Icons.
  if (l.tab_list_rect) render::draw_icon_chevron_down(list, *l.tab_list_rect, icon_color(*l.tab_list_rect, in));
  if (l.more_rect) render::draw_icon_more(list, *l.more_rect, icon_color(*l.more_rect, in));
  if (l.instrument_settings_rect)
    render::draw_icon_gear(list, *l.instrument_settings_rect, icon_color(*l.instrument_settings_rect, in));
  render::draw_icon_close_x(list, l.close_rect, icon_color(l.close_rect, in));

  // 9-10. Tick stepper and its edit box.
  const model::PanelState* panel = model::panel_by_id(panels, entry.panel_id);
  draw_tick_stepper(entry, l, in, panel, font, list, text);

  // 11. Centring icon.
  draw_centring_icon(l, m, list);

  // 12-15. Notes and zoom glyphs.
  const model::Notebook* nb = panel != nullptr && panel->notes ? &*panel->notes : nullptr;
  // The navigator glyph is bright only while the notebook's navigator is open; a panel without
  // notes shows it muted.
  if (l.notes_navigator_rect)
    glyph_button(text, "☰", *l.notes_navigator_rect, font, nb != nullptr && nb->nav_open ? m.text_primary : m.text_muted);
  if (l.new_page_rect) glyph_button(text, "+", *l.new_page_rect, font, m.text_primary);
  if (l.note_font_pair) {
    // The limits sit 0.001 inside 0.75 and 1.25, so a zoom that misses either value by a rounding
    // error still shows the matching glyph muted. Without a notebook both glyphs stay bright.
    glyph_button(text, "A−", (*l.note_font_pair)[0], font, nb == nullptr || nb->zoom > 0.751f ? m.text_primary : m.text_muted);
    glyph_button(text, "A+", (*l.note_font_pair)[1], font, nb == nullptr || nb->zoom < 1.249f ? m.text_primary : m.text_muted);
  }
  if (l.zoom_pair) {
    glyph_button(text, "−", (*l.zoom_pair)[0], font, m.text_primary);
    glyph_button(text, "+", (*l.zoom_pair)[1], font, m.text_primary);
  }
}

void draw_panel_headers(const std::vector<HeaderEntry>& entries, const HeaderDrawInput& in, render::DrawList& list,
                        render::TextContext& text) {
  for (const HeaderEntry& e : entries) {
    // Passing the text context makes the layout measure the title instead of estimating it, so hit
    // testing has to pass it too for the cells to line up.
    const HeaderLayout l = panel_header_layout(e, *in.panels, in.metrics->font_size_small, &text);
    draw_panel_header(e, l, in, list, text);
  }
}

}  // namespace korvid::ui::dock
