// The notes panel's geometry: the toolbar rows and buttons, the caption band, the text area,
// the page font, and a page laid out into wrapped lines with the caret and hit queries on it.
// Pure: widths come from the measure the caller passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/input/text_edit.h"
#include "korvid/ui/model/notes_rich.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::panels::notes {

using render::Rect;

// ---- toolbar ----

enum class NotesTool : uint8_t { Family = 0, Size = 1, Bold = 2, Italic = 3, Underline = 4, Color = 5, Highlight = 6,
                                 Align = 7, List = 8 };
struct NotesToolButton {
  NotesTool kind = NotesTool::Bold;
  uint8_t arg = 0;
  friend bool operator==(const NotesToolButton&, const NotesToolButton&) = default;
};
struct PlacedToolButton {
  Rect rect;
  NotesTool kind = NotesTool::Bold;
  uint8_t arg = 0;
};
// The 13 buttons in rows that fit `width`.
std::vector<std::vector<NotesToolButton>> notes_toolbar_layout(float width);
std::vector<PlacedToolButton> notes_toolbar_buttons(const Rect& toolbar);

// ---- body ----

float notes_page_font_px(float panel_width, bool nav_open, float zoom, const render::UiMetrics& m);

enum class NotesPlacement : uint8_t { Plain = 0, WithNavigator = 1, TooSmall = 2 };
// A page line is this many times its largest text's pixel size high; a list paragraph is
// indented by kNotesListIndent times the page's base size.
inline constexpr float kNotesLineFactor = 1.2f;
inline constexpr float kNotesListIndent = 1.8f;

struct NotesBodyGeometry {
  NotesPlacement placement = NotesPlacement::TooSmall;
  Rect panel, toolbar, navigator, band, text;
  float origin_x = 0, origin_y = 0;  // where the page's first line starts
  float font = 13;  // the page's base size
  float line_height = kNotesLineFactor * 13;  // of a line at the base size
  float inner_w = 1, inner_h = 1;
};
NotesBodyGeometry notes_body_geometry(const Rect& content, float page_font, const render::UiMetrics& m, bool nav_open);

// The toolbar button under a point, if any.
const PlacedToolButton* notes_tool_at(const std::vector<PlacedToolButton>& buttons, float x, float y);

// ---- page layout ----

// The pixel size of a text in a style on a page of base size `base`: its size scale held to
// 0.5..4 (1 when not finite), at least 4 px.
float notes_char_px(const model::NoteStyle& s, float base);
// Width of a text in a style at a font size.
using NotesMeasure = std::function<float(std::string_view text, const model::NoteStyle& style, float px)>;

struct LayoutLine {
  size_t start = 0, end = 0;  // characters; end excludes the paragraph's line feed
  size_t para = 0;
  float top = 0, height = 0;
  float x = 0;  // left of the first character, from the text origin (alignment and list indent)
  float space_extra = 0;  // added after every space of a justified line, else 0
  bool para_first = false;
};
struct PageLayout {
  std::vector<LayoutLine> lines;  // never empty
  float width = 0, font = 0;  // as used: the width at least 1, the base size at least 4
  float height = 0;  // of all lines
  model::RichText source;  // what `notes_page_layout_cached` laid out: compared, not hashed, each frame
};
// Wraps at the last blank that fits (a word longer than the line is cut); each line is
// kNotesLineFactor times its largest text high (the base size at least), list paragraphs are
// indented, centred or right-aligned lines moved in, and justified lines but a paragraph's last
// widened at their spaces.
PageLayout rich_text_layout(const model::RichText& doc, float width, float base, const NotesMeasure& measure);
// The layout kept in (key, layout) between frames and edits: laid out again only when the
// document, the width or the font changed.
const PageLayout& notes_page_layout_cached(size_t& key, PageLayout& layout, const model::RichText& doc,
                                           const NotesBodyGeometry& g, const NotesMeasure& measure);
// The line holding the caret; a caret at a paragraph end stays on that paragraph's last line.
size_t layout_line_of(const PageLayout& layout, size_t caret);
// The caret's x from the text origin.
float layout_caret_x(const PageLayout& layout, const model::RichText& doc, size_t caret, const NotesMeasure& measure);
// The character nearest to (x, y), both from the text origin, y in content coordinates.
size_t layout_char_at(const PageLayout& layout, const model::RichText& doc, float x, float y,
                      const NotesMeasure& measure);
// Up and Down (d = -1, +1): the caret to the laid-out line above or below at the goal x (kept
// across presses); past the first line it goes to the text start, past the last to its end.
void rich_text_move_vertical(const model::RichText& doc, input::TextEditState& ed, const PageLayout& layout, int64_t d, bool extend,
                             const NotesMeasure& measure);
// PageUp and PageDown (p = minus or plus the page's visible line count): as a vertical move, the
// target line held to the first and last line.
void rich_text_move_page(const model::RichText& doc, input::TextEditState& ed, const PageLayout& layout, int64_t p, bool extend,
                         const NotesMeasure& measure);
// Moves the editor's first visible line so the caret's line shows in a viewport of height h.
void rich_text_scroll_to_caret(input::TextEditState& ed, const PageLayout& layout, float h);
// Lines from `first` on whose top lies less than `h` below line first's top (line first always
// counts); 0 without lines, 1 when first is past the last line.
size_t layout_visible_lines(const PageLayout& layout, size_t first, float h);
// The list marker of a paragraph's first line: "•" or "{n}." counting the numbered run.
std::string notes_list_marker(const model::RichText& doc, size_t para);

// The notes body as the frame lays it out: the content, the editor's width and font, and
// whether the page list stands beside it.
struct NotesBodyLayout {
  render::Rect content;
  float side_width = 0;
  float editor_width = 0;
  float editor_font = 13;
  bool side_list = false;
};
NotesBodyLayout notes_body_layout(const render::Rect& leaf, bool header_hidden, float font_size_normal,
                                  float line_scale, bool side_list);

}  // namespace korvid::ui::panels::notes
