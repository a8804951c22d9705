/*
 * Works out the pixel geometry of a notes page: toolbar rows, side list, text area, page font,
 * wrapped lines, and the caret and scroll moves over those lines. rich_text_layout turns a
 * document into a PageLayout; the caret, hit and scroll functions then read that layout, so they
 * need the one built from the current text. Positions in text are character indexes, which
 * char_offsets maps to bytes. Wrapping, caret x and hit tests each add up the caller's measure one
 * character at a time, so their sums agree. No state is held here: the cached layout and the edit
 * state belong to the caller.
 */
#include "korvid/ui/panels/notes/layout.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/dock/hit.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {

namespace {

constexpr float kWrapTolerance = 0.01f;  // px a line may run over its width and stay whole

// Rows are cut from this list in order, so it is also the order on screen. The size is written
// out: an entry removed without lowering 13 leaves a default Bold button at the end.
constexpr NotesToolButton kButtons[13] = {
    {NotesTool::Family, 0}, {NotesTool::Size, 0},  {NotesTool::Bold, 0},  {NotesTool::Italic, 0}, {NotesTool::Underline, 0},
    {NotesTool::Color, 0},  {NotesTool::Highlight, 0}, {NotesTool::Align, 0}, {NotesTool::Align, 1}, {NotesTool::Align, 2},
    {NotesTool::Align, 3},  {NotesTool::List, 1},  {NotesTool::List, 2}};

// Byte offsets of every character of `text`, and its size at the end.
std::vector<size_t> char_offsets(std::string_view text) {
  // For n characters there are n + 1 entries, so off[i + 1] - off[i] is the byte length of
  // character i even for the last one: "a•b" gives 0, 1, 4, 5.
  std::vector<size_t> out;
  out.reserve(text.size() + 1);
  size_t pos = 0;
  while (pos < text.size()) {
    out.push_back(pos);
    const size_t at = pos;
    // A byte that does not decode counts as one character, and stepping from `at` makes sure the
    // loop moves on.
    if (!utf8::decode(text, pos)) pos = at + 1;
  }
  out.push_back(text.size());
  return out;
}

// The finite test comes first because std::clamp would hand a NaN straight back.
float style_scale(const model::NoteStyle& s) { return std::isfinite(s.size) ? std::clamp(s.size, 0.5f, 4.0f) : 1.0f; }

// The style of every character: one entry per run boundary walk.
struct StyleWalk {
  // Held by reference, so the document must outlive the walk and keep its runs unchanged
  // meanwhile.
  const model::RichText& doc;
  std::vector<size_t> run_end;  // character position after each run
  explicit StyleWalk(const model::RichText& d) : doc(d) {
    size_t c = 0;
    for (const auto& r : d.runs) {
      c += utf8::char_count(r.text);
      run_end.push_back(c);
    }
  }
  // Finds the first run ending after i: runs of 3 and 2 characters give ends 3 and 5, so character
  // 2 is in run 0 and character 3 in run 1. A position at or past the end takes the last run's
  // style. The document must have at least one run, or size() - 1 wraps around.
  const model::NoteStyle& at(size_t i) const {
    auto it = std::upper_bound(run_end.begin(), run_end.end(), i);
    const size_t k = std::min<size_t>(static_cast<size_t>(it - run_end.begin()), doc.runs.size() - 1);
    return doc.runs[k].style;
  }
};

// Scales with the page's base size, not the paragraph's own text, so list items of different text
// sizes line up.
float indent_of(const model::ParaAttrs& a, float font) {
  return a.list == model::ListKind::None ? 0.0f : kNotesListIndent * font;
}

}  // namespace

float notes_char_px(const model::NoteStyle& s, float base) { return std::max(4.0f, base * style_scale(s)); }

// Both the row breaking and the placing of buttons take widths from here; separate numbers would
// let a row run past the toolbar.
static float notes_tool_width(NotesTool kind) {
  switch (kind) {
    case NotesTool::Family: return 38;
    case NotesTool::Size: return 28;
    case NotesTool::Color: return 22;
    default: return 18;
  }
}

std::vector<std::vector<NotesToolButton>> notes_toolbar_layout(float width) {
  // The 6 px are the 3 px margins left and right; the small addition keeps rounding from breaking
  // a row that fits exactly.
  const float avail = std::max(width - 6, 1.0f) + 0.01f;
  std::vector<std::vector<NotesToolButton>> rows(1);
  float run = 0;
  for (const auto& b : kButtons) {
    const float w = notes_tool_width(b.kind);
    // The 2 px gap counts only between buttons, and a row's first button is taken even when it is
    // too wide, so no row is empty. At width 200 the first row ends after eight buttons at 192 of
    // 194 px, and the other five go to a second.
    if (!rows.back().empty()) {
      run += 2;
      if (run + w > avail) {
        rows.emplace_back();
        run = 0;
      }
    }
    rows.back().push_back(b);
    run += w;
  }
  return rows;
}

std::vector<PlacedToolButton> notes_toolbar_buttons(const Rect& toolbar) {
  std::vector<PlacedToolButton> out;
  const auto rows = notes_toolbar_layout(toolbar.w);
  for (size_t r = 0; r < rows.size(); ++r) {
    float x = toolbar.x + 3;
    // The pitch of 20 is an 18 px button and a 2 px gap; notes_body_geometry derives the toolbar
    // height from the same numbers, so they change together.
    const float y = toolbar.y + 3 + 20.0f * static_cast<float>(r);
    for (const auto& b : rows[r]) {
      const float w = notes_tool_width(b.kind);
      out.push_back({Rect{x, y, w, 18}, b.kind, b.arg});
      x += w + 2;
    }
  }
  return out;
}

// The result points into `buttons` and is valid only while that vector is neither changed nor
// destroyed. A point in a gap between buttons gives null.
const PlacedToolButton* notes_tool_at(const std::vector<PlacedToolButton>& buttons, float x, float y) {
  for (const auto& b : buttons)
    if (b.rect.contains(x, y)) return &b;
  return nullptr;
}

float notes_page_font_px(float panel_width, bool nav_open, float zoom, const render::UiMetrics& m) {
  float size = m.font_size_normal;
  // NaN is caught by itself because std::max would keep it, and an infinite size would spoil the
  // scaling below.
  size = std::isnan(size) ? 9.0f : std::isinf(size) ? 13.0f : std::max(size, 9.0f);
  float editor = panel_width;
  if (nav_open) {
    // The list takes 42% of the width, held to 96..240, but leaves the editor 80 px and a 1 px
    // divider. Under 48 px it is dropped: a 120 px panel leaves 39, so the editor gets the full
    // width. notes_body_geometry and notes_body_layout repeat this rule and must agree with it.
    const float nav = std::min(std::clamp(0.42f * panel_width, 96.0f, 240.0f), std::max(panel_width - 81, 0.0f));
    if (nav >= 48) editor = std::max(panel_width - nav - 1, 0.0f);
  }
  const float w = std::max(editor - 12, 1.0f);
  // An editor 320 px wide (308 inside its insets) shows the size unchanged; others scale in
  // proportion, from 9 px up to twice the size. Zoom is applied afterwards, so it can pass the
  // upper bound but not go under 9.
  const float scaled = std::clamp(w * size / 308.0f, std::min(size, 9.0f), 2 * size);
  const float z = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0f;
  return std::max(z * scaled, 9.0f);
}

NotesBodyGeometry notes_body_geometry(const Rect& c, float page_font, const render::UiMetrics& m, bool nav_open) {
  NotesBodyGeometry g;
  g.panel = c;
  const float rows = static_cast<float>(std::max<size_t>(notes_toolbar_layout(c.w).size(), 1));
  const float tb = 18 * rows + 2 * (rows - 1) + 6;
  // Returns with only `panel` set and the default TooSmall placement; the other rectangles are not
  // to be used then.
  if (c.w <= 12 || c.h <= tb + 26) return g;
  g.toolbar = {c.x, c.y, c.w, tb};
  const float top = c.y + tb, body_h = std::max(c.h - tb, 0.0f);
  float ex = c.x, ew = c.w;
  g.placement = NotesPlacement::Plain;
  if (nav_open) {
    const float nav = std::min(std::clamp(0.42f * c.w, 96.0f, 240.0f), std::max(c.w - 81, 0.0f));
    if (nav >= 48) {
      g.navigator = {c.x, top, nav, body_h};
      ex = c.x + nav + 1;
      ew = std::max(c.w - nav - 1, 0.0f);
      g.placement = NotesPlacement::WithNavigator;
    }
  }
  const float band = std::min(body_h, std::max(m.row_height, 18.0f));
  g.band = {ex, top, ew, band};
  g.text = {ex, top + band, ew, std::max(body_h - band, 0.0f)};
  g.origin_x = ex + 6;
  g.origin_y = top + band + 6;
  // 6 px of inset on the left, matching origin_x, and 13 on the right.
  g.inner_w = std::max(ew - 19, 1.0f);
  g.inner_h = std::max(g.text.h - 12, 1.0f);
  // Here the rectangles are already filled, and TooSmall replaces Plain or WithNavigator. An
  // inner_h of 1 means the floor above was reached.
  if (g.inner_w <= 8 || g.inner_h <= 1) g.placement = NotesPlacement::TooSmall;
  g.font = std::max(page_font, 9.0f);
  g.line_height = kNotesLineFactor * g.font;
  return g;
}

// Takes one paragraph per outer pass and one wrapped line per inner pass, with y running on
// through both. A line feed belongs to no line, and text ending in one gets a last empty line for
// the caret.
PageLayout rich_text_layout(const model::RichText& doc, float width, float base, const NotesMeasure& measure) {
  PageLayout out;
  const float font = std::isfinite(base) ? std::max(base, 4.0f) : 13.0f;
  width = std::isfinite(width) ? std::max(width, 1.0f) : 1.0f;
  out.width = width;
  out.font = font;
  const std::string& t = doc.text;
  const std::vector<size_t> off = char_offsets(t);
  const size_t n = off.size() - 1;
  const StyleWalk styles(doc);
  auto char_w = [&](size_t i) {
    const model::NoteStyle& s = styles.at(i);
    return measure(std::string_view(t).substr(off[i], off[i + 1] - off[i]), s, notes_char_px(s, font));
  };
  // By the line's largest text, never below the base size (an empty line keeps the base).
  auto line_h = [&](size_t a, size_t b) {
    float px = font;
    for (size_t i = a; i < b; ++i) px = std::max(px, notes_char_px(styles.at(i), font));
    return kNotesLineFactor * px;
  };
  float y = 0;
  size_t para = 0, start = 0;
  while (true) {
    size_t end = start;
    while (end < n && t[off[end]] != '\n') ++end;
    // A paragraph beyond the stored attributes gets the defaults instead of reading past the
    // vector.
    const model::ParaAttrs a = para < doc.paras.size() ? doc.paras[para] : model::ParaAttrs{};
    const float indent = indent_of(a, font);
    const float avail = std::max(width - indent, 1.0f);
    size_t ls = start;
    bool first = true;
    const size_t para_lines_from = out.lines.size();
    std::vector<float> widths;  // of each line of the paragraph
    // The body runs once even for an empty paragraph, which keeps the line list from ever being
    // empty.
    do {
      float w = 0;
      size_t i = ls, last_blank = SIZE_MAX;
      float w_at_blank = 0;
      while (i < end) {
        const float cw = char_w(i);
        // `i > ls` lets one character through however narrow the page is; without it the line
        // would stay empty and the loop would not end.
        if (w + cw > avail + kWrapTolerance && i > ls) break;
        if (t[off[i]] == ' ') {
          last_blank = i;
          w_at_blank = w + cw;
        }
        w += cw;
        ++i;
      }
      size_t le = i;
      if (i < end && last_blank != SIZE_MAX && last_blank >= ls) {
        le = last_blank + 1;  // the blank stays at the end of its line
        w = w_at_blank;
      }
      LayoutLine l;
      l.start = ls;
      l.end = le;
      l.para = para;
      l.top = y;
      l.height = line_h(ls, le);
      l.para_first = first;
      float shift = 0;
      // Held at 0 because a lone character, or the wrap tolerance, can make w larger than avail.
      if (a.align == model::ParaAlign::Center) shift = std::max((avail - w) / 2, 0.0f);
      if (a.align == model::ParaAlign::Right) shift = std::max(avail - w, 0.0f);
      l.x = indent + shift;
      out.lines.push_back(l);
      widths.push_back(w);
      y += l.height;
      ls = le;
      first = false;
    } while (ls < end);
    // Every line but the paragraph's last spreads its free width over its spaces (a trailing
    // one counts); a line without spaces stays left.
    if (a.align == model::ParaAlign::Justify) {
      // out.lines ends with this paragraph's lines at this point, so `k + 1 <` leaves out exactly
      // its last one.
      for (size_t k = para_lines_from; k + 1 < out.lines.size(); ++k) {
        LayoutLine& l = out.lines[k];
        size_t spaces = 0;
        for (size_t i = l.start; i < l.end; ++i) spaces += t[off[i]] == ' ';
        const float w = widths[k - para_lines_from];
        if (spaces > 0 && avail > w) l.space_extra = (avail - w) / static_cast<float>(spaces);
      }
    }
    if (end >= n) break;
    start = end + 1;
    ++para;
  }
  out.height = y;
  return out;
}

size_t layout_line_of(const PageLayout& l, size_t caret) {
  for (size_t i = 0; i < l.lines.size(); ++i) {
    const LayoutLine& ln = l.lines[i];
    const bool last_of_para = i + 1 == l.lines.size() || l.lines[i + 1].para != ln.para;
    if (caret < ln.end || (caret == ln.end && last_of_para) || (caret == ln.start && ln.start == ln.end)) return i;
  }
  return l.lines.empty() ? 0 : l.lines.size() - 1;
}

float layout_caret_x(const PageLayout& l, const model::RichText& doc, size_t caret, const NotesMeasure& measure) {
  if (l.lines.empty()) return 0;
  const LayoutLine& ln = l.lines[layout_line_of(l, caret)];
  const std::vector<size_t> off = char_offsets(doc.text);
  const StyleWalk styles(doc);
  float x = ln.x;
  // Stops at the line's end, so a caret past the text gives the x after the last character.
  const size_t stop = std::min(caret, ln.end);
  for (size_t i = ln.start; i < stop && i + 1 < off.size(); ++i) {
    const model::NoteStyle& s = styles.at(i);
    x += measure(std::string_view(doc.text).substr(off[i], off[i + 1] - off[i]), s, notes_char_px(s, l.font));
    if (doc.text[off[i]] == ' ') x += ln.space_extra;
  }
  return x;
}

namespace {

// The caret to line `target` at the goal x, or at the caret's own x when none is kept yet.
void move_to_line(const model::RichText& doc, input::TextEditState& ed, const PageLayout& l, size_t target, bool extend,
                  const NotesMeasure& measure) {
  const float x = ed.goal_x ? *ed.goal_x : layout_caret_x(l, doc, ed.caret, measure);
  const LayoutLine& ln = l.lines[target];
  // Aims at the middle of the line's height so that layout_char_at picks this very line.
  input::text_edit_move_caret(doc, ed, layout_char_at(l, doc, x, ln.top + ln.height / 2, measure), extend);
  // Stored after the move so that the goal stands whatever the move left in it. A caret at x 80
  // that passes a 30 px line returns to 80 on the next long one.
  ed.goal_x = x;
}

}  // namespace

void rich_text_move_vertical(const model::RichText& doc, input::TextEditState& ed, const PageLayout& l, int64_t d, bool extend,
                             const NotesMeasure& measure) {
  if (l.lines.empty()) return;
  const int64_t target = static_cast<int64_t>(layout_line_of(l, ed.caret)) + d;
  // Both overshoots return before move_to_line, so no goal x is stored by them.
  if (target < 0) {
    input::text_edit_move_caret(doc, ed, 0, extend);
    ed.scroll_line = 0;
    return;
  }
  if (target >= static_cast<int64_t>(l.lines.size())) {
    input::text_edit_move_caret(doc, ed, input::rich_text_length(doc), extend);
    return;
  }
  move_to_line(doc, ed, l, static_cast<size_t>(target), extend, measure);
}

void rich_text_move_page(const model::RichText& doc, input::TextEditState& ed, const PageLayout& l, int64_t p, bool extend,
                         const NotesMeasure& measure) {
  if (p == 0 || l.lines.empty()) return;
  const int64_t last = static_cast<int64_t>(l.lines.size()) - 1;
  const int64_t target = std::clamp(static_cast<int64_t>(layout_line_of(l, ed.caret)) + p, int64_t{0}, last);
  move_to_line(doc, ed, l, static_cast<size_t>(target), extend, measure);
}

size_t layout_char_at(const PageLayout& l, const model::RichText& doc, float x, float y, const NotesMeasure& measure) {
  if (l.lines.empty()) return 0;
  size_t li = l.lines.size() - 1;
  if (y < 0) li = 0;
  for (size_t i = 0; i < l.lines.size(); ++i) {
    // Takes the first line whose bottom is below y, which relies on lines being stored top to
    // bottom; a y under the page keeps the last line.
    if (y < l.lines[i].top + l.lines[i].height) {
      li = i;
      break;
    }
  }
  const LayoutLine& ln = l.lines[li];
  const std::vector<size_t> off = char_offsets(doc.text);
  const StyleWalk styles(doc);
  float cx = ln.x;
  size_t end = ln.end;
  // A wrapped line's trailing blank belongs to it, but the caret goes before it.
  const bool wrapped = li + 1 < l.lines.size() && l.lines[li + 1].para == ln.para;
  // The position at `end` is the next line's start to layout_line_of, so returning it would put
  // the caret one line lower. A word cut in the middle is treated alike.
  if (wrapped && end > ln.start) --end;
  for (size_t i = ln.start; i < end; ++i) {
    const model::NoteStyle& s = styles.at(i);
    const float w =
        measure(std::string_view(doc.text).substr(off[i], off[i + 1] - off[i]), s, notes_char_px(s, l.font));
    // The character's middle decides: one 10 px wide at x 20 gives the place before it up to 25
    // and after it from there. The extra width of a justified space falls after the space.
    if (x < cx + w / 2) return i;
    cx += w;
    if (doc.text[off[i]] == ' ') cx += ln.space_extra;
  }
  return end;
}

void rich_text_scroll_to_caret(input::TextEditState& ed, const PageLayout& l, float h) {
  // Written as a negation so that a NaN height returns too.
  if (l.lines.empty() || !(h > 0)) return;
  const size_t n = l.lines.size();
  // The kept scroll line may come from a longer text, so it is held to the lines there are.
  size_t s = std::min(ed.scroll_line, n - 1);
  const size_t i = layout_line_of(l, ed.caret);
  auto bottom = [&](size_t k) { return l.lines[k].top + l.lines[k].height; };
  if (i < s) {
    s = i;
  } else if (bottom(i) > l.lines[s].top + h) {
    while (s < i && bottom(i) > l.lines[s].top + h) ++s;
  }
  // No empty space below the content: the last line worth starting at.
  size_t useful = 0;
  // Ten lines of 20 px in a height of 100 give 5, as five lines still fill the view. Content
  // shorter than the view gives 0, which scrolls back to the top.
  for (size_t k = 0; k < n; ++k)
    if (l.height - l.lines[k].top >= h) useful = k;
  ed.scroll_line = std::min(s, useful);
}

std::string notes_list_marker(const model::RichText& doc, size_t para) {
  if (para >= doc.paras.size()) return {};
  const model::ListKind k = doc.paras[para].list;
  if (k == model::ListKind::Bullet) return "•";
  if (k != model::ListKind::Numbered) return {};
  size_t n = 1;
  // Counts back over directly preceding numbered paragraphs, so a plain or bulleted one between
  // them restarts the numbering at 1.
  for (size_t p = para; p > 0 && doc.paras[p - 1].list == model::ListKind::Numbered; --p) ++n;
  return fmt::format("{}.", n);
}

size_t layout_visible_lines(const PageLayout& layout, size_t first, float h) {
  const auto& lines = layout.lines;
  if (lines.empty()) return 0;
  if (first >= lines.size()) return 1;
  size_t n = 0;
  // A line cut off by the lower edge counts: 20 px lines in a height of 50 give 3.
  for (size_t i = first; i < lines.size() && (i == first || lines[i].top - lines[first].top < h); ++i) ++n;
  return n;
}

namespace {

// The geometry's part of the key; the document itself is compared with the copy laid out
// (a memory compare of the page, where a hash walked it byte by byte every frame).
size_t layout_key(const NotesBodyGeometry& g) {
  size_t h = std::hash<float>{}(g.inner_w);
  auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(std::hash<float>{}(g.font));
  return h;
}

}  // namespace

const PageLayout& notes_page_layout_cached(size_t& key, PageLayout& layout, const model::RichText& doc,
                                           const NotesBodyGeometry& g, const NotesMeasure& measure) {
  const size_t k = layout_key(g);
  // The cheap tests run first, and the full document compare only when key and text size match.
  // The text size alone would miss a change of style or an edit of equal length.
  if (key != k || layout.lines.empty() || layout.source.text.size() != doc.text.size() || !(layout.source == doc)) {
    layout = rich_text_layout(doc, g.inner_w, g.font, measure);
    // The new layout comes back with an empty source, so the copy must follow it, or the next
    // frame would have nothing to compare with.
    layout.source = doc;
    key = k;
  }
  return layout;
}

NotesBodyLayout notes_body_layout(const render::Rect& leaf, bool header_hidden, float font_size_normal,
                                  float line_scale, bool side_list) {
  NotesBodyLayout l;
  const float hh = header_hidden ? 0.0f : dock::kPanelHeaderHeight;
  l.content = {leaf.x, leaf.y + hh, leaf.w, std::max(leaf.h - hh, 1.0f)};
  l.side_list = side_list;
  float e = l.content.w;
  if (side_list) {
    // With a 600 px leaf, 42% is 252, held to 240; the editor keeps 359, and a 13 px font becomes
    // 347 * 13 / 308, about 14.6 px.
    const float side = std::min(std::clamp(l.content.w * 0.42f, 96.0f, 240.0f), std::max(l.content.w - 80 - 1, 0.0f));
    if (side >= 48) {
      l.side_width = side;
      e = std::max(l.content.w - side - 1, 0.0f);
    }
  }
  l.editor_width = e;
  const float b = std::isinf(font_size_normal) ? 13.0f : std::max(font_size_normal, 9.0f);
  const float a = std::max(e - 12, 1.0f);
  const float f = std::clamp(a * b / 308.0f, 9.0f, 2 * b);
  // std::isnormal turns away zero, NaN and infinity, and the sign test the negative scales; each
  // of these counts as 1.
  const float s = std::isnormal(line_scale) && line_scale > 0 ? line_scale : 1.0f;
  l.editor_font = std::max(s * f, 9.0f);
  return l;
}

}  // namespace korvid::ui::panels::notes
