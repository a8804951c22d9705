/*
 * Turns the launcher state into one frame: boxes are appended to the draw list in painting order,
 * and text is queued as runs in the text context. The small helpers at the top append one instance
 * each, while the text helpers measure with the cached width function and settle line breaks
 * before anything is queued. launcher_build_frame takes the card's geometry from
 * launcher_card_layout, which the pointer tests also use, so a button is drawn where it reacts.
 * The draw list is reset for each frame; the text queue is only appended to here.
 */
#include "launcher/frame.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "korvid/ui/render/text/ink.h"

namespace korvid::launcher {
namespace r = ui::render;

namespace {

void rounded(DrawList& list, const Rect& rc, float radius, PackedRgba c) {
  list.rects.push_back(
      r::make_rect_instance(rc.x, rc.y, rc.w, rc.h, r::rgba_to_linear(c), r::ShapeMode::RoundedBox, radius));
}

void plain(DrawList& list, const Rect& rc, PackedRgba c) {
  list.rects.push_back(r::make_rect_instance(rc.x, rc.y, rc.w, rc.h, r::rgba_to_linear(c)));
}

// White at alpha/255 opacity, pushed after a shape to lighten it: 10 gives about 0.04. The colour
// is already linear, so it skips the conversion the other helpers make. For RoundedBox, p is the
// corner radius.
void wash(DrawList& list, const Rect& rc, std::uint8_t alpha, r::ShapeMode mode = r::ShapeMode::Rect, float p = 0) {
  list.rects.push_back(r::make_rect_instance(rc.x, rc.y, rc.w, rc.h, r::LinearColor{1, 1, 1, alpha / 255.0f}, mode, p));
}

// For this shape the four numbers are the two end points of the stroke, not a corner with a width
// and a height.
void capsule(DrawList& list, float x0, float y0, float x1, float y1, PackedRgba c) {
  list.rects.push_back(r::make_rect_instance(x0, y0, x1, y1, r::rgba_to_linear(c), r::ShapeMode::Capsule, 1.0f));
}

// The launcher's runs are single lines cut by their clip: the text layer would otherwise wrap
// an unlimited run at the window's width.
constexpr float kNoWrap = 1.0e6f;

// The text is copied into the run, so callers may pass views of strings that die before the queue
// is drawn.
void push_run(TextContext& text, std::string_view str, float x, float y, float size, PackedRgba color,
              std::optional<r::ClipRect> clip) {
  r::TextRun run;
  run.text = std::string(str);
  run.x = x;
  run.y = y;
  run.size = size;
  run.color = color;
  run.clip = clip;
  run.max_width = kNoWrap;
  text.queues.main.push_back(std::move(run));
}

// Needs i < s.size(). On a match len is the byte length of the space, so that the caller steps
// over a multi-byte one whole: E2 80 83 (U+2003) gives 3. A sequence cut off by the end of the
// string counts as no space.
bool is_ws_start(std::string_view s, std::size_t i, std::size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) {
    len = 1;
    return true;
  }
  // U+00A0 and U+2000..U+200A, U+3000 (the white space a message could carry).
  if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xa0) {
    len = 2;
    return true;
  }
  if (c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) <= 0x8a) {
    len = 3;
    return true;
  }
  if (c == 0xe3 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
      static_cast<unsigned char>(s[i + 2]) == 0x80) {
    len = 3;
    return true;
  }
  return false;
}

// The words are views into s, so s must outlive them; fit_banner also relies on this to compute
// offsets. Neighbouring spaces give no empty words. Stepping one byte at a time through letters is
// enough, because a UTF-8 continuation byte never equals one of the lead bytes that is_ws_start
// looks for.
std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    std::size_t len = 0;
    if (is_ws_start(s, i, len)) {
      if (start != std::string_view::npos) words.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
      i += len;
    } else {
      if (start == std::string_view::npos) start = i;
      ++i;
    }
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

// The longest tail of `s` (whole code points) that fits `avail` behind a leading "…".
std::string fit_tail(TextContext& text, std::string_view s, float size, float avail) {
  if (r::text_width_cached(text, s, size) <= avail) return std::string(s);
  // Starts at 1 because the whole text has just failed to fit. One more code point is dropped from
  // the front each time, so the first candidate that fits is the longest.
  for (std::size_t pos = 1; pos < s.size(); ++pos) {
    // A byte of the form 10xxxxxx lies inside a code point; cutting there would leave invalid
    // UTF-8 behind the ellipsis.
    if ((static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) continue;
    std::string cand = "…" + std::string(s.substr(pos));
    if (r::text_width_cached(text, cand, size) <= avail) return cand;
  }
  return "…";
}

// One or two lines, even for an empty text; size is the font size they were measured at, and must
// be the one used to draw them.
struct BannerLines {
  std::vector<std::string> lines;
  float size = 0;
};

// The banner's one line at `size`, else two smaller lines: the second keeps the text's end,
// where a failure names its reason.
BannerLines fit_banner(TextContext& text, std::string_view s, float size, float avail) {
  if (r::text_width_cached(text, s, size) <= avail) return {{std::string(s)}, size};
  // Two pixels smaller, but between 8 and 11: size 12 gives 10, and size 16 gives 11.
  const float small = std::max(std::min(size - 2, 11.0f), 8.0f);
  std::string first;
  std::size_t rest = 0;
  for (std::string_view word : split_words(s)) {
    std::string cand = first.empty() ? std::string(word) : first + " " + std::string(word);
    // The first word is taken even when it is too wide, so the first line is not left empty; the
    // run's clip cuts it.
    if (!first.empty() && r::text_width_cached(text, cand, small) > avail) break;
    first = std::move(cand);
    // Offset in s just past this word. The length of first would not do, since it joins words with
    // single spaces: for "a  b" with two spaces, first holds 3 bytes but rest is 4.
    rest = static_cast<std::size_t>(word.data() + word.size() - s.data());
  }
  std::string_view tail = s.substr(rest);
  while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
  // All the words fitted at the smaller size, so there is no second line.
  if (tail.empty()) return {{std::move(first)}, small};
  return {{std::move(first), fit_tail(text, tail, small, avail)}, small};
}

}  // namespace

// The outline is a box one pixel larger on each side, pushed first; the fill then covers all but a
// one-pixel ring. The radii 6 and 5 keep the ring even around the corners, and half the shorter
// side caps them for small boxes.
void push_framed_rect(DrawList& list, const Rect& rc, PackedRgba fill, PackedRgba outline) {
  Rect o{rc.x - 1, rc.y - 1, rc.w + 2, rc.h + 2};
  if (o.w > 0 && o.h > 0) rounded(list, o, std::clamp(std::min(o.w, o.h) / 2, 0.0f, 6.0f), outline);
  if (rc.w > 0 && rc.h > 0) rounded(list, rc, std::clamp(std::min(rc.w, rc.h) / 2, 0.0f, 5.0f), fill);
}

void draw_button(DrawList& list, TextContext& text, const Rect& rc, std::string_view label, const LauncherTheme& theme,
                 std::array<float, 2> cursor) {
  push_framed_rect(list, rc, theme.background, theme.border);
  if (in_rect_inclusive(rc, cursor[0], cursor[1]) && rc.w > 0 && rc.h > 0)
    wash(list, rc, 10, r::ShapeMode::RoundedBox, std::clamp(std::min(rc.w, rc.h) / 2, 0.0f, 5.0f));
  const float size = theme.font_size_normal;
  // Centring uses the box of the visible ink, not the advance width. Without bounds, a zero box
  // puts the run's origin at the centre.
  r::InkBounds ink = r::text_ink_bounds_cached(text, label, size, 0).value_or(r::InkBounds{});
  float iw = std::max(ink.right - ink.left, 0.0f), ih = std::max(ink.bottom - ink.top, 0.0f);
  // ink.left is subtracted because the ink need not begin at the run's origin. With rc.x 31, rc.w
  // 200 and ink from 2 to 62, x is 70 + 31 - 2 = 99 and the ink begins at 101. The maximum makes a
  // label wider than the button start at its left edge, so the clip cuts its end.
  float x = std::max((rc.w - iw) / 2 + rc.x - ink.left, rc.x - ink.left);
  float y = std::max((rc.h - ih) / 2 + rc.y - ink.top, rc.y - ink.top);
  push_run(text, label, x, y, size, theme.text_primary, r::ClipRect{rc.x, rc.y, rc.x + rc.w, rc.y + rc.h});
}

void layout_label_text(TextContext& text, std::string_view label, const Rect& rc, float size, PackedRgba color) {
  std::vector<std::string> lines;
  std::string current;
  for (std::string_view word : split_words(label)) {
    if (current.empty()) {
      current = std::string(word);
      continue;
    }
    std::string candidate = current + " " + std::string(word);
    // Only a line that already holds a word is broken, so a single word wider than the box stays
    // whole on its own line.
    if (r::text_width_cached(text, candidate, size) > rc.w) {
      lines.push_back(std::move(current));
      current = std::string(word);
    } else {
      current = std::move(candidate);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  if (lines.size() > 2) {
    lines.resize(2);
    lines[1] += "…";
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    push_run(text, lines[i], rc.x, rc.y + 2 + static_cast<float>(i) * (size + 3), size, color, std::nullopt);
}

void launcher_build_frame(const LauncherState& s, DrawList& list, TextContext& text, float w, float h) {
  const LauncherTheme& t = s.theme;
  list.reset(w, h);
  const bool banner = s.offered_release.has_value();
  const auto l = launcher_card_layout(w, h, banner);
  // Chrome.
  if (w > 0 && h > 0) plain(list, Rect{0, 0, w, h}, t.background);
  // Begins under the title bar and stops above the bottom border: at h = 330 it covers 28 to 329.
  plain(list, Rect{1, 28, l.cw, std::max(h - 29, 1.0f)}, t.panel_background);
  if (w > 0) {
    plain(list, Rect{0, 0, w, 28}, t.panel_raised);
    plain(list, Rect{0, 27, w, 1}, t.border);
  }
  push_run(text, "Лаунчер", 12, 6, 14, t.text_secondary, std::nullopt);
  if (in_close_box(w, s.cursor[0], s.cursor[1])) wash(list, Rect{w - 44, 0, 44, 28}, 10);
  // A width that is not finite would give the cross strokes end points that are not finite.
  if (std::isfinite(w - 27) && std::isfinite(w - 17)) {
    capsule(list, w - 27, 9, w - 17, 19, t.text_primary);
    capsule(list, w - 17, 9, w - 27, 19, t.text_primary);
  }
  // The borders come after the panels, which would otherwise paint over them.
  if (w > 0) {
    plain(list, Rect{0, 0, w, 1}, t.border);
    plain(list, Rect{0, h - 1, w, 1}, t.border);
  }
  if (h > 0) {
    plain(list, Rect{0, 0, 1, h}, t.border);
    plain(list, Rect{w - 1, 0, 1, h}, t.border);
  }
  // Too small for the card: the frame ends with the title bar and borders, and launcher_hit
  // ignores the card by the same flag.
  if (!l.shown) return;
  // Card.
  push_run(text, "Вход в KORVID", 23, 54, t.font_size_normal + 5, t.text_primary, std::nullopt);
  if (s.card_message) layout_label_text(text, *s.card_message, l.message, t.font_size_normal, t.warning);
  draw_button(list, text, l.start_button, "Запустить", t, s.cursor);
  draw_button(list, text, l.exit_button, "Выход", t, s.cursor);
  if (!banner) return;
  if (l.cw > 0) {
    plain(list, l.banner_rect, t.panel_raised);
    plain(list, Rect{1, h - 28, l.cw, 1}, t.border);
  }
  // The same condition as in start_installer_download and launcher_hand_cursor; keep the three in
  // step, or the banner looks clickable when a press does nothing.
  const bool clickable = s.update_state.kind == UpdateStateKind::Idle && !s.busy;
  if (clickable && in_banner(l, s.cursor[0], s.cursor[1])) wash(list, l.banner_rect, 8);
  const BannerLines b = fit_banner(text, banner_text(*s.offered_release, s.update_state), t.font_size_normal - 1,
                                   l.cw - 1 - 11);
  const float n = static_cast<float>(b.lines.size());
  // Centres the text in the 26-pixel strip that starts at h - 27. Two lines of size 11 take 24,
  // which leaves 1 above: they start at h - 26 and h - 14.
  float y = b.lines.size() == 1 ? h - 27 + 1 + (26 - t.font_size_normal) / 2 : h - 27 + (26 - n * (b.size + 1)) / 2;
  for (const std::string& line : b.lines) {
    push_run(text, line, 11, y, b.size, clickable ? t.accent : t.text_muted, r::ClipRect{3, h - 27, l.cw - 1, h - 1});
    y += b.size + 1;
  }
}

}  // namespace korvid::launcher
