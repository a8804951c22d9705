/*
 * Tells whether a window's redraw can be spared, either before building, by comparing what the
 * frame would read, or after building, by comparing the result with a stored copy. built_from_note
 * and built_from_current handle the first through market_marks_step, shown_frame_store and
 * shown_frame_equal the second.
 */
#include "korvid/ui/app/frame/frame_skip.h"

#include <algorithm>
#include <cstring>

#include "korvid/core/market.h"

namespace korvid::ui::app {

namespace {

// Byte equality: the same bytes draw the same pixels (a NaN equals itself here, as it should).
template <class T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b) {
  // The empty test keeps memcmp from being handed null pointers, which empty vectors may return.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}
// Padding bytes have no defined value and could make equal rectangles compare as different.
static_assert(sizeof(render::RectInstance) == 48, "no padding in a rect instance");
static_assert(sizeof(render::ImageDraw) == 96, "no padding in an image draw");

bool same_float(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_run(const render::TextRun& a, const render::TextRun& b) {
  // A new TextRun field that affects drawing must be added here, or a change in it alone would
  // count as the same frame.
  return a.text == b.text && a.family == b.family && a.clip == b.clip && same_float(a.x, b.x) &&
         same_float(a.y, b.y) && same_float(a.max_width, b.max_width) && same_float(a.size, b.size) &&
         a.color == b.color && a.monospace == b.monospace && a.style == b.style && a.bold == b.bold;
}

bool same_runs(const std::vector<render::TextRun>& a, const std::vector<render::TextRun>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_run);
}

}  // namespace

bool shown_frame_equal(const ShownFrame& s, uint32_t width, uint32_t height, const render::DrawList& main,
                       const std::vector<render::RectInstance>& overlay, const render::TextQueues& text) {
  return s.width == width && s.height == height && same_bytes(s.rects, main.rects) &&
         same_bytes(s.images, main.images) && same_bytes(s.overlay, overlay) && same_runs(s.text, text.main) &&
         same_runs(s.overlay_text, text.overlay);
}

void shown_frame_store(ShownFrame& s, uint32_t width, uint32_t height, const render::DrawList& main,
                       const std::vector<render::RectInstance>& overlay, const render::TextQueues& text) {
  s.width = width;
  s.height = height;
  s.rects.assign(main.rects.begin(), main.rects.end());
  s.images.assign(main.images.begin(), main.images.end());
  s.overlay.assign(overlay.begin(), overlay.end());
  s.text.assign(text.main.begin(), text.main.end());
  s.overlay_text.assign(text.overlay.begin(), text.overlay.end());
}

bool market_marks_step(const core::MarketStore& store, MarketMarks& seen) {
  // The size test catches markets removed from the end, which the loop never meets.
  bool changed = seen.size() != store.markets.size();
  size_t i = 0;
  for (const auto& [key, m] : store.markets) {
    const std::pair<const void*, uint64_t> now{&m, m.revision};
    if (i < seen.size()) {
      // The loop goes on after a change so that seen ends fully up to date. With marks {A 1, B 4}
      // and B now at revision 5, only the second is rewritten.
      if (seen[i] != now) changed = true, seen[i] = now;
    } else {
      seen.push_back(now);
    }
    ++i;
  }
  seen.resize(i);
  return changed;
}

void built_from_note(BuiltFrom& b, const core::MarketStore& store, const BuiltFrom& now) {
  // The marks come from the store itself; now.markets is not read here or in built_from_current.
  market_marks_step(store, b.markets);
  b.second = now.second;
  b.workspace_writes = now.workspace_writes;
  b.settings_writes = now.settings_writes;
}

bool built_from_current(const BuiltFrom& b, const core::MarketStore& store, const BuiltFrom& now) {
  if (b.second != now.second || b.workspace_writes != now.workspace_writes || b.settings_writes != now.settings_writes)
    return false;
  MarketMarks markets = b.markets;  // a few markets: the copy is cheap, the rule stays in one place
  return !market_marks_step(store, markets);
}

}  // namespace korvid::ui::app
