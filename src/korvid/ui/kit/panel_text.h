// Plain rectangles, clipped and shortened texts and the entry field with its blinking caret,
// as the journal and trading panels queue them. Every width comes from the text layer's width
// cache, so a text shortened again next frame costs only cache hits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "korvid/ui/kit/draw_util.h"

namespace korvid::ui::kit {

// A filled box cut to the list's clip; nothing when empty before or after cutting.
void draw_list_push_rect(DrawList& list, const Rect& r, PackedRgba color);

// One run at (x, y) clipped to (x, y - 1) .. (x + clip_width, y + size + 2); nothing for an
// empty text or a clip width of 1 or less.
void push_text_clipped(TextContext& text, std::string_view s, float x, float y, float clip_width, float size,
                       PackedRgba color);

// The longest prefix of whole characters no wider than max_width - 6, with "…" after it when
// anything was cut ("…" alone when nothing fits); the text itself when it fits max_width - 6.
std::string text_cut_with_ellipsis(TextContext& text, std::string_view s, float max_width, float size);

// The text cut as above at (x, y); nothing when max_width is not above 0.
void push_text_ellipsized(TextContext& text, std::string_view s, float x, float y, float max_width, float size,
                          PackedRgba color);

// Vertically centred by its ink in the band (top, height); shown whole when it fits max_width,
// else cut as above. Nothing when max_width is not above 0.
void draw_text_fit(TextContext& text, std::string_view s, float x, float top, float height, float max_width,
                   float size, PackedRgba color);

// The caret's phase at a wall-clock time: shown on even 530-ms steps and before 1970.
bool caret_shown_at(int64_t unix_ms);
// Raised by every drawing of a focused field, in either phase; the window redraw takes it to
// keep drawing while a caret blinks.
void caret_blink_mark();
bool caret_blink_take();

// The raised box of an entry field: fill, 1-px frame (warning when focused, else border), the
// text 4 px in, centred by its ink and clipped to the box, and when focused the caret after it.
// An empty text shows the placeholder (when one is given) in text_muted.
// `selected`: the whole text is marked (the next key replaces it); `refused`: the field
// refused a key or a paste, and its frame says so.
void draw_entry_field(const Rect& r, std::string_view s, bool focused, float size, const UiMetrics& m,
                      int64_t unix_ms, DrawList& list, TextContext& text, std::string_view placeholder = {},
                      bool selected = false, bool refused = false);

}  // namespace korvid::ui::kit
