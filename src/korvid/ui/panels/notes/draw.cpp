/*
 * Turns a laid-out page and its caret state into rectangles and text runs for one frame, and
 * changes nothing in the notebook. notes_panel_render pushes the background first, then the
 * toolbar, the caption band, the navigator when it is placed, the page's lines and last the caret,
 * so that later rectangles lie over earlier ones. A TextIndex built once a frame links the
 * layout's character positions to the document's runs and bytes; the toolbar state and the line
 * loop both use it. The layout must belong to the very document drawn, because its line bounds are
 * used as positions in that text.
 */
#include "korvid/ui/panels/notes/draw.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/panel_text.h"
#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/ui/render/color.h"
#include "korvid/ui/render/text/ink.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {

namespace {

// std::clamp would hand a NaN straight back, so a size that is not finite counts as 1. A size of 9
// gives 4 and 0.1 gives 0.5.
float scale_of(const model::NoteStyle& s) { return std::isfinite(s.size) ? std::clamp(s.size, 0.5f, 4.0f) : 1.0f; }

render::PackedRgba packed(const model::Rgba8& c) { return render::packed_rgba(c[0], c[1], c[2], c[3]); }

// Align and List have several buttons each, told apart by arg, so the arg values must match the
// numbers of the paragraph enums. Buttons that hold a value rather than a state (family, size,
// colours) do not light up.
bool tool_active(const PlacedToolButton& b, const model::NoteStyle& s, const model::ParaAttrs& p) {
  switch (b.kind) {
    case NotesTool::Bold: return s.bold;
    case NotesTool::Italic: return s.italic;
    case NotesTool::Underline: return s.underline;
    case NotesTool::Align: return static_cast<uint8_t>(p.align) == b.arg;
    case NotesTool::List: return static_cast<uint8_t>(p.list) == b.arg;
    default: return false;
  }
}

// The run gets its own copy of the text, so a view of a temporary may be passed. Underline and
// highlight are not part of a run; the caller draws them as rectangles.
void run_push(render::TextContext& text, std::string_view s, float x, float y, float size, const model::NoteStyle& st,
              render::PackedRgba color, const render::ClipRect& clip) {
  render::TextRun run;
  run.text = std::string(s);
  run.x = x;
  run.y = y;
  run.size = size;
  run.color = color;
  run.clip = clip;
  run.monospace = st.family == model::FontFamilyKind::Mono;
  if (!run.monospace) run.family = "Ubuntu";
  run.bold = st.bold;
  run.style = st.italic ? 1 : 0;
  text.queues.main.push_back(std::move(run));
}

// Where each run starts in characters and bytes, counted once a frame, and the byte offsets of
// ascending positions found from there: a frame touches only the visible part of a long page.
class TextIndex {
 public:
  // Keeps a reference to the document, which must outlive the index and stay unchanged meanwhile.
  // For the runs "Да" (2 characters, 4 bytes) and "ok" the table becomes {0,0}, {2,4}, {4,6}.
  explicit TextIndex(const model::RichText& doc) : doc_(doc) {
    at_.reserve(doc.runs.size() + 1);
    size_t ch = 0, byte = 0;
    for (const model::RichRun& r : doc.runs) {
      at_.push_back({ch, byte});
      // In UTF-8 the bytes of the form 10xxxxxx continue a character, so counting the others
      // counts characters.
      ch += static_cast<size_t>(std::count_if(r.text.begin(), r.text.end(),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
      byte += r.text.size();
    }
    // The closing entry holds the totals. It keeps the table non-empty even without runs, and
    // gives the last run an end to read at k + 1.
    at_.push_back({ch, byte});
  }
  // The run holding character p (the last run for p at the end).
  size_t run_of(size_t p) const {
    // The closing entry is left out of the search, so a position at or past the end falls to the
    // last run. With runs starting at 0 and 2 and a total of 4, p = 1 gives run 0, and p = 2 and p
    // = 4 give run 1. Among runs starting at the same character the last wins, which passes over
    // empty ones. Without runs the answer is still 0, so callers check the run count themselves.
    auto it = std::upper_bound(at_.begin(), at_.end() - 1, p, [](size_t v, const Pos& a) { return v < a.ch; });
    return it == at_.begin() ? 0 : static_cast<size_t>(it - at_.begin()) - 1;
  }
  // An index past the table reads the total.
  size_t chars_before(size_t run) const { return at_[std::min(run, at_.size() - 1)].ch; }
  size_t total() const { return at_.back().ch; }
  // The byte offset of character p in the document's text; fastest for ascending calls.
  size_t byte_of(size_t p) {
    // A position past the end is taken as the end, so the result stays within the runs' bytes.
    p = std::min(p, at_.back().ch);
    if (doc_.runs.empty()) return 0;
    const size_t k = std::min(run_of(p), doc_.runs.size() - 1);
    // The walk goes on from the last answer only in the same run and not backwards; otherwise it
    // starts again at the run's first byte. A backward call is therefore correct but walks that
    // part of the run again.
    if (!(memo_run_ == k && memo_.ch <= p)) {
      memo_run_ = k;
      memo_ = at_[k];
    }
    const std::string& t = doc_.runs[k].text;
    size_t in = memo_.byte - at_[k].byte;
    // Each step passes one lead byte and its continuation bytes. In "Да", going from character 0
    // to 1 moves from byte 0 over byte 1 to byte 2. The size checks end the walk at the run's end
    // even if the text is cut inside a character.
    while (memo_.ch < p && in < t.size()) {
      ++in;
      while (in < t.size() && (static_cast<unsigned char>(t[in]) & 0xC0) == 0x80) ++in;
      ++memo_.ch;
    }
    memo_.byte = at_[k].byte + in;
    return memo_.byte;
  }

 private:
  struct Pos {
    size_t ch, byte;
  };
  const model::RichText& doc_;
  std::vector<Pos> at_;
  // No run has this number, so the first call loads its run's start.
  size_t memo_run_ = SIZE_MAX;
  Pos memo_{0, 0};
};

// The typing style at the caret by the rule of `input::rich_text_typing_style`, its positions
// found through the index instead of counted from the page's start.
model::NoteStyle typing_style(const model::RichText& doc, const input::TextEditState& ed, TextIndex& index) {
  // A pending style in the editor wins over the text around the caret.
  if (ed.pending) return ed.style;
  const size_t total = index.total();
  // With no characters or no runs there is no style to look up by position: runs.size() - 1 below
  // would wrap.
  if (total == 0 || doc.runs.empty()) return input::rich_text_typing_style(doc, ed);
  const auto style_of = [&](size_t i) { return doc.runs[std::min(index.run_of(i), doc.runs.size() - 1)].style; };
  const size_t p = std::min(ed.caret, total);
  // Elsewhere the style comes from the character before the caret; at the very start there is
  // none, so the first character gives it.
  if (p == 0) return style_of(0);
  const size_t prev = index.byte_of(p - 1);
  // Right after a line feed the caret belongs to the new line, so the character after it gives the
  // style. In "ab\ncd" the caret at 2 takes the style of "b", at 3 that of "c". If the new line is
  // empty or the text ends there, the line feed's own style is used.
  if (prev < doc.text.size() && doc.text[prev] == '\n') {
    const size_t here = index.byte_of(p);
    if (p < total && here < doc.text.size() && doc.text[here] != '\n') return style_of(p);
  }
  return style_of(p - 1);
}

// A toolbar label centred on the button, its baseline where "B" at the label size sits centred.
void tool_label_push(render::TextContext& text, std::string_view s, const Rect& r, float x_shift, float size, float label,
                     render::PackedRgba color) {
  // Measuring "B" for each label, instead of the label itself, gives all of them the same vertical
  // offset. In a button 20 high with ink from 3 to 11, the run starts at r.y - 3 + 6, which puts
  // the ink at 6 to 14. Without ink bounds the label size stands in for the height.
  const std::optional<render::InkBounds> ink = render::text_ink_bounds_cached(text, "B", label, 0);
  const float top = ink ? ink->top : 0, h = ink ? ink->bottom - ink->top : label;
  render::TextRun run;
  run.text = std::string(s);
  run.x = r.x + r.w / 2 - render::text_width_cached_font(text, s, false, size) / 2 + x_shift;
  run.y = r.y - top + std::max((r.h - h) / 2, 0.0f);
  run.size = size;
  run.color = color;
  run.clip = render::ClipRect{r.x + 1, r.y, r.x + r.w - 1, r.y + r.h};
  text.queues.main.push_back(std::move(run));
}

// The toolbar: each button's state at the caret and its glyph (letters, a drawn italic, the
// alignment and list lines, the colour bar and the highlight swatch).
void toolbar_render(const NotesBodyGeometry& g, const model::NoteStyle& at, const model::ParaAttrs& para, float px,
                    float py, const render::UiMetrics& m, render::DrawList& list, render::TextContext& text) {
  kit::draw_list_push_rect(list, g.toolbar, m.header_fill);
  kit::draw_list_push_rect(list, Rect{g.toolbar.x, g.toolbar.y + g.toolbar.h - 1, g.toolbar.w, 1}, m.border);
  const float L = std::max(m.font_size_small - 1, 8.0f);
  // Two thirds of the theme's radius, held to 0 to 12 px: 6 gives 4. A radius that is not finite
  // gives square corners.
  const float R = std::isfinite(m.corner_radius) ? std::min(std::max(m.corner_radius * 4 / 6, 0.0f), 12.0f) : 0.0f;
  const render::PackedRgba ink = m.text_secondary;
  for (const PlacedToolButton& b : notes_toolbar_buttons(g.toolbar)) {
    const Rect& r = b.rect;
    const float cx = r.x + r.w / 2;
    // Half the shorter side is the limit, so a small button is not rounded past a full half
    // circle.
    const float radius = std::min(std::max(std::min(r.w, r.h) / 2, 0.0f), R);
    // The active state is tested first, so hovering over a lit button does not change it.
    if (tool_active(b, at, para)) render::rounded_rect_push(list, r, radius, m.bid_bar);
    else if (r.contains(px, py)) render::rounded_rect_push(list, r, radius, m.border);
    auto bar = [&](float x, float y, float w, float h) { kit::draw_list_push_rect(list, Rect{x, y, w, h}, ink); };
    switch (b.kind) {
      case NotesTool::Family:
        tool_label_push(text, at.family == model::FontFamilyKind::Mono ? "Hack" : "Ubuntu", r, 0, L, L, ink);
        break;
      case NotesTool::Size: {
        // The label is the resulting pixel size, not the factor: a factor of 1.5 on a 14 px page
        // font shows 21.
        const float size = std::max(std::round(scale_of(at) * g.font), 1.0f);
        tool_label_push(text, fmt::format("{}", static_cast<int>(size)), r, 0, L, L, ink);
        break;
      }
      case NotesTool::Bold:  // no bold face: the letter twice, 0.7 px apart
        tool_label_push(text, "B", r, 0, L + 1, L, ink);
        tool_label_push(text, "B", r, 0.7f, L + 1, L, ink);
        break;
      case NotesTool::Italic: {
        bar(cx - 5, r.y + 3, 9, 1.5f);
        bar(cx - 3.5f, r.y + r.h - 4, 9, 1.5f);
        // The stroke between the two bars is six short pieces, each 0.8 px further left than the
        // one above. Each is 1 px taller than the step, so neighbours overlap and leave no gap. A
        // button 20 high has a step of 13 / 6, about 2.2 px.
        const float step = (r.h - 7) / 6;
        for (int i = 0; i < 6; ++i) bar(cx + 0.8f - 0.8f * static_cast<float>(i), r.y + 3 + static_cast<float>(i) * step, 1.5f, step + 1);
        break;
      }
      case NotesTool::Underline: {
        tool_label_push(text, "U", r, 0, L + 1, L, ink);
        const float w = render::text_width_cached_font(text, "U", false, L + 1);
        // Repeats the vertical placing of tool_label_push so that the line follows the letter; a
        // change there must be made here too. The line lies 1.15 label sizes below the run's y,
        // 11.5 px for a label of 10.
        const std::optional<render::InkBounds> b_ink = render::text_ink_bounds_cached(text, "B", L, 0);
        const float top = b_ink ? b_ink->top : 0, h = b_ink ? b_ink->bottom - b_ink->top : L;
        const float y = r.y - top + std::max((r.h - h) / 2, 0.0f);
        kit::draw_list_push_rect(list, Rect{cx - w / 2, y + 1.15f * L, w, 1}, ink);
        break;
      }
      case NotesTool::Color:
        tool_label_push(text, "A", r, 0, L + 1, L, ink);
        kit::draw_list_push_rect(list, Rect{r.x + 4, r.y + r.h - 4, std::max(r.w - 8, 4.0f), 2},
                                 at.color ? packed(*at.color) : m.text_primary);
        break;
      case NotesTool::Highlight: {
        const Rect sw{r.x + 3, r.y + 3, r.w - 6, r.h - 6};
        // A filled swatch shows the highlight at the caret; a bare outline means there is none.
        if (at.highlight) kit::draw_list_push_rect(list, sw, packed(*at.highlight));
        else render::rect_outline_push_rgba8(sw, ink, list);
        break;
      }
      case NotesTool::Align: {
        // The outer two lines are full and the middle one shows the alignment. In a button 26 wide
        // f is 20 and mid is 12, so the middle line starts at 3 for left, 7 for centre and 11 for
        // right, and fills the width for arg 3.
        const float f = std::max(r.w - 6, 4.0f), mid = 0.6f * f;
        bar(r.x + 3, r.y + 4, f, 1.5f);
        bar(r.x + 3, r.y + 12, f, 1.5f);
        switch (b.arg) {
          case 1: bar(r.x + 3 + (f - mid) / 2, r.y + 8, mid, 1.5f); break;
          case 2: bar(r.x + 3 + f - mid, r.y + 8, mid, 1.5f); break;
          case 3: bar(r.x + 3, r.y + 8, f, 1.5f); break;
          default: bar(r.x + 3, r.y + 8, mid, 1.5f); break;
        }
        break;
      }
      case NotesTool::List: {
        // The lines start 9 px in, leaving room on the left for the sign: a "1" when arg is 2,
        // otherwise a small square.
        const float w = std::max(r.w - 11, 2.0f);
        bar(r.x + 9, r.y + 4, w, 1.5f);
        bar(r.x + 9, r.y + 8, 0.6f * w, 1.5f);
        bar(r.x + 9, r.y + 12, w, 1.5f);
        if (b.arg == 2) {
          render::TextRun one;
          one.text = "1";
          one.x = r.x + 3;
          one.y = r.y + 3;
          one.size = L - 1;
          one.color = ink;
          one.clip = render::ClipRect{r.x + 1, r.y, r.x + r.w - 1, r.y + r.h};
          text.queues.main.push_back(std::move(one));
        } else {
          bar(r.x + 4, r.y + 9, 3, 3);
        }
        break;
      }
    }
  }
}

}  // namespace

NotesMeasure notes_text_measure(render::TextContext& text) {
  // The function holds the text context by reference and must not outlive it. Of the style only
  // the family counts, so bold and italic do not alter the measured width.
  return [&text](std::string_view s, const model::NoteStyle& st, float px) {
    return render::text_width_cached_font(text, s, st.family == model::FontFamilyKind::Proportional, px);
  };
}

// The caption band: the rename field, the damaged-file warning or the page's caption.
static void draw_caption_band(const NotesPanelFrame& f, const model::NotePage& page, const render::UiMetrics& m,
                              render::DrawList& list, render::TextContext& text) {
  const NotesBodyGeometry& g = f.geometry;
  kit::draw_list_push_rect(list, g.band, m.header_fill);
  // An open rename field takes the whole band, so a warning is hidden until it closes.
  if (f.rename) {
    const Rect field{g.band.x + 2, g.band.y + 1, std::max(g.band.w - 4, 1.0f), std::max(g.band.h - 2, 1.0f)};
    kit::draw_list_push_rect(list, field, m.control_fill);
    render::rect_outline_push_rgba8(field, m.accent, list);
    const float w = render::text_width_cached_font(text, *f.rename, false, m.font_size_normal);
    // In a field 200 wide a text of 230 is shifted by 230 - 188 = 42, which puts the caret at 4 +
    // 230 - 42 + 1 = 193, still inside. The width given to the text below grows by the same shift,
    // or its end would be cut off.
    const float shift = std::max(w - (field.w - 12), 0.0f);  // keep the end and its caret in view
    if (f.rename_selected && !f.rename->empty())
      kit::draw_list_push_rect(list, Rect{field.x + 3, field.y + 3, std::min(w + 2, field.w - 6), field.h - 6},
                               kit::with_alpha(m.accent, 0x66));
    kit::draw_text_fit(text, *f.rename, field.x + 4 - shift, g.band.y, g.band.h, field.w - 6 + shift, m.font_size_normal,
                       m.text_primary);
    // The mark is made in the hidden phase of the blink too, not just when the caret is drawn.
    kit::caret_blink_mark();
    if (kit::caret_shown_at(f.now_ms))
      kit::draw_list_push_rect(list, Rect{field.x + 4 + w - shift + 1, field.y + 3, 1, field.h - 6}, m.text_primary);
  } else {
    const bool warn = f.warning.has_value();
    kit::draw_text_fit(text, warn ? *f.warning : notes_caption_text(page), g.band.x + 6, g.band.y, g.band.h,
                       g.band.w - 6, m.font_size_normal, warn ? m.warning : m.text_secondary);
  }
}

// The caret on its line, blinking on the wall clock.
static void draw_caret(const NotesPanelFrame& f, const LayoutLine& ln, float base, const model::RichText& doc,
                       const input::TextEditState& ed, const NotesMeasure& measure, const render::UiMetrics& m,
                       render::DrawList& list) {
  const NotesBodyGeometry& g = f.geometry;
  // base is the top of the first visible line, so that line lands on origin_y. With base 200 a
  // line whose top is 240 lies 40 px lower.
  const float y = g.origin_y + ln.top - base;
  kit::caret_blink_mark();
  if (y < g.text.y + g.text.h && kit::caret_shown_at(f.now_ms)) {
    // The cap keeps the caret inside the text width when it stands after the last character of a
    // full line.
    const float cx = std::min(g.origin_x + layout_caret_x(f.layout, doc, ed.caret, measure), g.origin_x + g.inner_w - 1);
    kit::draw_list_push_rect(list, Rect{cx, y + 1, 1, ln.height - 2}, m.text_primary);
  }
}

void notes_panel_render(const NotesPanelFrame& f, const render::UiMetrics& m, render::DrawList& list,
                        render::TextContext& text) {
  const NotesBodyGeometry& g = f.geometry;
  kit::draw_list_push_rect(list, g.panel, m.panel_background);
  // The background is painted even when nothing else fits. Leaving here on an empty notebook also
  // keeps pages.size() - 1 below from wrapping.
  if (g.placement == NotesPlacement::TooSmall || f.notebook.pages.empty()) return;
  const model::NotePage& page = f.notebook.pages[std::min(f.notebook.current, f.notebook.pages.size() - 1)];
  const input::TextEditState& ed = f.editor;
  const model::RichText& doc = page.doc;
  const NotesMeasure measure = notes_text_measure(text);

  // Toolbar: the state at the caret.
  TextIndex index(doc);
  const model::NoteStyle at = typing_style(doc, ed, index);
  // If this line or its paragraph is not in the layout or the document, the toolbar falls back to
  // default paragraph attributes.
  const size_t caret_line = layout_line_of(f.layout, ed.caret);
  const model::ParaAttrs para =
      caret_line < f.layout.lines.size() && f.layout.lines[caret_line].para < doc.paras.size()
          ? doc.paras[f.layout.lines[caret_line].para]
          : model::ParaAttrs{};
  toolbar_render(g, at, para, f.px, f.py, m, list, text);

  // Caption band: the rename field, the damaged-file warning or the page's caption.
  draw_caption_band(f, page, m, list, text);
  if (g.placement == NotesPlacement::WithNavigator)
    notes_navigator_render(f.notebook, g.navigator, m, list, text, f.px, f.py);

  // Page text: the visible lines from the first visible one.
  const render::ClipRect clip{g.text.x, g.text.y, g.text.x + g.text.w - 13, g.text.y + g.text.h};
  const auto& lines = f.layout.lines;
  if (lines.empty()) return;
  // The stored scroll line may lie past the end of a layout that has become shorter; it is limited
  // for this frame only and the editor keeps its value.
  const size_t first = std::min(ed.scroll_line, lines.size() - 1);
  const float base = lines[first].top;
  if (auto bar = notes_scrollbar(g.text, lines.size(), layout_visible_lines(f.layout, first, g.inner_h), first)) {
    kit::draw_list_push_rect(list, bar->track, m.control_fill);
    kit::draw_list_push_rect(list, bar->thumb, m.border);
  }
  auto [sa, sb] = input::rich_text_selection(doc, ed);
  auto bytes = [&](size_t a, size_t b) {
    // The offsets are counted over the runs but cut from doc.text, so the runs joined together
    // must equal that text. The start is looked up before the end to suit the index's forward
    // walk.
    const size_t x = index.byte_of(a), y = index.byte_of(b);
    return std::string_view(doc.text).substr(x, y - x);
  };
  // The runs over [a, b), as `rich_text_style_spans` gives them, found from the index.
  auto spans_of = [&](size_t a, size_t b) {
    std::vector<model::StyleSpan> out;
    // With runs starting at 0 and 5 and ending at 9, the range [3, 7) gives [3, 5) in the first
    // style and [5, 7) in the second.
    for (size_t k = index.run_of(a); k < doc.runs.size() && index.chars_before(k) < b; ++k) {
      const size_t x = std::max(a, index.chars_before(k)), y = std::min(b, index.chars_before(k + 1));
      // Empty runs and an empty range give no span.
      if (x < y) out.push_back(model::StyleSpan{x, y, doc.runs[k].style});
    }
    return out;
  };
  const size_t total = index.total();
  for (size_t li = first; li < lines.size(); ++li) {
    const LayoutLine& ln = lines[li];
    const float y = g.origin_y + ln.top - base;
    if (y > g.text.y + g.text.h) break;
    // The mark goes with the paragraph's first line, so a page scrolled into the middle of a list
    // item shows none for it. It stands 1.3 font sizes left of the text, 18.2 px at a font of 14.
    if (ln.para_first) {
      const std::string mark = notes_list_marker(doc, ln.para);
      if (!mark.empty())
        run_push(text, mark, g.origin_x + ln.x - 1.3f * f.layout.font, y, f.layout.font, model::NoteStyle{},
                 m.text_secondary, clip);
    }
    // A text's advance on this line: a justified line widens each of its spaces.
    auto advance = [&](std::string_view s, const model::NoteStyle& st, float px) {
      const float w = measure(s, st, px);
      // A text 50 px wide with two spaces on a line with 3 px extra advances by 56.
      return ln.space_extra > 0 ? w + ln.space_extra * static_cast<float>(std::count(s.begin(), s.end(), ' ')) : w;
    };
    float x = g.origin_x + ln.x;
    for (const auto& sp : spans_of(ln.start, ln.end)) {
      const std::string_view s = bytes(sp.start, sp.end);
      const float px = notes_char_px(sp.style, f.layout.font);
      const float w = advance(s, sp.style, px);
      // Each text sits in its own line box at the line's foot, so mixed sizes share a bottom.
      const float box = kNotesLineFactor * px;
      const float ty = y + (ln.height - box) + (box - px) / 2;
      const render::PackedRgba color = sp.style.color ? packed(*sp.style.color) : m.text_primary;
      // The highlight is pushed before the selection, so the selection still shows on highlighted
      // text.
      if (sp.style.highlight) kit::draw_list_push_rect(list, Rect{x, y, w, ln.height}, packed(*sp.style.highlight));
      // Both ranges are half-open, so a span that merely touches the selection's edge is not
      // tinted. An empty selection fails at sa < sb.
      if (sa < sb && sp.start < sb && sp.end > sa) {
        const size_t a = std::max(sa, sp.start), b = std::min(sb, sp.end);
        // Both edges are measured from the span's start with the same advance as the text, so the
        // tint follows widened spaces and ends exactly at w when the whole rest of the span is
        // selected.
        const float x0 = x + advance(bytes(sp.start, a), sp.style, px);
        const float x1 = x + advance(bytes(sp.start, b), sp.style, px);
        kit::draw_list_push_rect(list, Rect{x0, y, x1 - x0, ln.height}, render::tint_toward_white(m.accent, 0.2f) & 0x80ffffffu);
      }
      // A wrapped line's trailing line feed is never drawn.
      std::string_view shown = s;
      // Only the drawn text loses the line feed; w, and with it the highlight and underline, was
      // measured with it.
      if (!shown.empty() && shown.back() == '\n') shown.remove_suffix(1);
      if (ln.space_extra > 0) {
        // Word by word, so that the widened spaces show.
        float wx = x;
        size_t from = 0;
        // Two spaces in a row give an empty word between them: nothing is pushed, yet the second
        // space still advances wx. The bound includes size() so that a text ending in a space gets
        // one last empty word and leaves by the break.
        while (from <= shown.size()) {
          const size_t sp_at = std::min(shown.find(' ', from), shown.size());
          const std::string_view word = shown.substr(from, sp_at - from);
          if (!word.empty()) run_push(text, word, wx, ty, px, sp.style, color, clip);
          wx += measure(word, sp.style, px);
          if (sp_at >= shown.size()) break;
          wx += measure(" ", sp.style, px) + ln.space_extra;
          from = sp_at + 1;
        }
      } else if (!shown.empty()) {
        run_push(text, shown, x, ty, px, sp.style, color, clip);
      }
      if (sp.style.underline) kit::draw_list_push_rect(list, Rect{x, ty + px + 1, w, 1}, color);
      x += w;
    }
  }
  // An empty page says where to type.
  if (total == 0)
    run_push(text, "Кликните и печатайте…", g.origin_x, g.origin_y, f.layout.font, model::NoteStyle{}, m.text_muted, clip);
  // The caret blinks on the wall clock while keys go to this page.
  if (f.focused && caret_line >= first && total > 0) {
    // A caret above the first visible line is left out by the test, and one below the text area by
    // draw_caret itself. An empty page shows its hint without a caret.
    draw_caret(f, lines[caret_line], base, doc, ed, measure, m, list);
  }
}

void notes_navigator_render(const model::Notebook& nb, const Rect& nav, const render::UiMetrics& m,
                            render::DrawList& list, render::TextContext& text, float px, float py) {
  kit::draw_list_push_rect(list, nav, m.header_fill);
  // Maps a place in the list to an index in nb.pages; the loop below goes through it for titles
  // and details, so a row number is not a page number.
  const std::vector<size_t> rows = notebook_nav_order(nb);
  const auto l = notes_navigator_layout(nav, m, rows.size(), nb.nav_scroll);
  // With no layout for this size only the background stays.
  if (!l) return;
  kit::draw_list_push_rect(list, l->search, m.control_fill);
  render::rect_outline_push_rgba8(l->search, nb.search_focus ? m.accent : m.border, list);
  const bool empty = nb.search.empty();
  kit::draw_text_fit(text, empty ? std::string_view("Поиск…") : std::string_view(nb.search), l->search.x + 3, l->search.y,
                     l->search.h, l->search.w - 6, m.font_size_small, empty ? m.text_muted : m.text_primary);
  if (nb.search_focus) {
    const float w = empty ? 0 : render::text_width_cached_font(text, nb.search, false, m.font_size_small);
    // The caret follows the text but stops 3 px before the field's right edge: in a field 100 wide
    // a text of 120 leaves it at 97.
    kit::draw_list_push_rect(list, Rect{std::min(l->search.x + 3 + w, l->search.x + l->search.w - 3), l->search.y + 3,
                                        1, l->search.h - 6},
                             m.text_primary);
  }
  kit::draw_text_fit(text, notes_sort_label(nb.sort), l->sort.x + 2, l->sort.y, l->sort.h, l->sort.w - 20,
                     m.font_size_small, m.text_secondary);
  // The arrow's box ends 11 px before the navigator's right edge: at a width of 200 it starts at
  // 173. In a very narrow navigator it does not go left of the sort line.
  const Rect arrow{std::max(nav.x + nav.w - 11 - 16, l->sort.x), l->sort.y, 16, l->sort.h};
  render::push_text_ink_centered(text, "▼", arrow.x + (16 - render::text_width_cached_font(text, "▼", false, m.font_size_small)) / 2,
                                 arrow, m.font_size_small, 0, m.text_muted);
  if (rows.empty()) {
    const render::ClipRect clip{l->band.x, l->band.y, l->band.x + l->band.w, l->band.y + l->band.h};
    run_push(text, "Заметок нет", l->band.x + 3, l->band.y + 4, m.font_size_small, model::NoteStyle{}, m.text_muted, clip);
  }
  // The stored scroll can exceed what a shorter list allows, so it is limited here for drawing and
  // left as it is in the notebook.
  const size_t first = std::min(nb.nav_scroll, notes_navigator_max_scroll(*l, rows.size()));
  // The detail line is 82 % of the small font but at least 8 px: 12 gives 9.84.
  const float s2 = std::max(0.82f * m.font_size_small, 8.0f);
  for (size_t r = 0; r < l->visible && first + r < rows.size(); ++r) {
    const size_t page = rows[first + r];
    if (page >= nb.pages.size()) continue;
    const Rect row{l->band.x, l->band.y + static_cast<float>(r) * l->pitch, l->band.w, l->pitch};
    // The current page is tested first, so hovering does not change its row.
    if (page == nb.current) {
      kit::draw_list_push_rect(list, row, m.bid_bar);
      kit::draw_list_push_rect(list, Rect{row.x, row.y, 2, row.h}, m.bid_color);
    } else if (row.contains(px, py)) {
      kit::draw_list_push_rect(list, row, m.border);
    }
    // The title, and under it the page's date and ticker, each cut to the row (a long title
    // would otherwise wrap onto the line under it).
    kit::push_text_ellipsized(text, notebook_page_title(nb, page), row.x + 4, row.y + 1, row.w, m.font_size_small,
                              m.text_primary);
    // Placed up from the row's foot, while the title hangs from its top, so a taller pitch parts
    // the two lines.
    kit::push_text_ellipsized(text, notes_nav_row_detail(nb.pages[page]), row.x + 4, row.y + row.h - 1.2f * s2 - 1,
                              row.w, s2, m.text_muted);
  }
  if (l->bar) {
    kit::draw_list_push_rect(list, l->bar->track, m.border);
    kit::draw_list_push_rect(list, l->bar->thumb, m.text_muted);
  }
}

}  // namespace korvid::ui::panels::notes
