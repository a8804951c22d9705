/*
 * Turns text requests into queued runs and derives what the text layer needs from them: cache
 * keys, integer bounds and wrap widths. Runs are appended to the main or overlay queue in call
 * order. A layout key copies a run's fields, and its hash mixes those same fields, so equal keys
 * hash alike.
 */
#include "korvid/ui/render/text_run.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "korvid/util/numeric.h"

namespace korvid::ui::render {

std::size_t TextLayoutKeyHash::operator()(const TextLayoutKey& k) const {
  std::uint64_t h = fnv1a64(k.text);
  if (k.family) {
    // The 0xff step, a byte UTF-8 never contains, marks where the text ends, so "ab" with family
    // "c" feeds different bytes than "a" with "bc".
    h ^= 0xff;
    h *= kFnvPrime;
    h = fnv1a64_continue(h, *k.family);
  }
  h = (h ^ k.size_bits) * kFnvPrime;
  // Monospace takes bit 0, style bits 1 to 8, bold bit 9: monospace, style 2 and bold give 1 + 4 +
  // 512 = 517.
  h = (h ^ (std::uint64_t{k.monospace} | std::uint64_t{k.style} << 1 | std::uint64_t{k.bold} << 9)) * kFnvPrime;
  return static_cast<std::size_t>(h);
}

std::uint32_t float_bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

TextLayoutKey text_layout_key(const TextRun& r) {
  return TextLayoutKey{r.text, r.family, float_bits(r.size), r.monospace, r.style, r.bold};
}

std::vector<TextLayoutKey> text_layout_keys(const std::vector<TextRun>& runs) {
  std::vector<TextLayoutKey> keys;
  keys.reserve(runs.size());
  for (const auto& r : runs) keys.push_back(text_layout_key(r));
  return keys;
}

std::uint64_t width_key_sans(std::string_view text, float size) {
  return (fnv1a64(text) ^ std::uint64_t{float_bits(size)}) * kFnvPrime;
}

std::uint64_t width_key_mono(std::string_view text, float size) {
  // Flipping the size's lowest bit keeps this key apart from the sans key of the same text and
  // size.
  return (fnv1a64(text) ^ (std::uint64_t{float_bits(size)} ^ 1u)) * kFnvPrime;
}

void push_text_run_at(TextQueues& q, std::string_view text, float x, float y, float size, PackedRgba color,
                      std::optional<ClipRect> clip) {
  TextRun r;
  r.text.assign(text);
  r.clip = clip;
  r.x = x;
  r.y = y;
  r.size = size;
  r.color = color;
  // Family and max_width keep their defaults, so the run wraps at the window's width.
  q.main.push_back(std::move(r));
}

void text_queue_push_clipped(TextQueues& q, std::string_view text, float x, float y, float size, PackedRgba color) {
  push_text_run_at(q, text, x, y, size, color, std::nullopt);
}

void text_queue_push_overlay(TextQueues& q, TextRun run) { q.overlay.push_back(std::move(run)); }

void text_queue_drop_in_rect(TextQueues& q, float x, float y, float w, float h) {
  auto inside = [&](const TextRun& r) {
    return x <= r.x && r.x <= x + w && y <= r.y && r.y <= y + h;  // NaN is never inside
  };
  // Runs that stay keep their order.
  q.main.erase(std::remove_if(q.main.begin(), q.main.end(), inside), q.main.end());
}

TextBounds text_area_bounds(const std::optional<ClipRect>& clip, float width, float height) {
  if (clip) {
    return {saturating_trunc<std::int32_t>(clip->x0), saturating_trunc<std::int32_t>(clip->y0),
            saturating_trunc<std::int32_t>(clip->x1), saturating_trunc<std::int32_t>(clip->y1)};
  }
  return {0, 0, saturating_trunc<std::int32_t>(width), saturating_trunc<std::int32_t>(height)};
}

std::uint32_t viewport_extent(float v) { return saturating_trunc<std::uint32_t>(v); }

float run_wrap_width(const TextRun& run, float window_width) {
  // A NaN limit also falls back to the window's width.
  float w = std::isfinite(run.max_width) ? run.max_width : window_width;
  // fmax turns a NaN width into 0 too.
  return std::fmax(w, 0.0f);
}

}  // namespace korvid::ui::render
