/*
 * Accumulates phase times and counters in a FrameStats owned by the caller and turns them into one
 * log line once a second or more has passed. Pixel counts and clone times arrive through their own
 * adders, while frame_stats_record adds the phases, decides whether the period is over and resets
 * the sums. Whatever is added after the closing record falls into the next period, so a frame's
 * pixels must be added before its record to be reported with it. While `enabled` is false, the
 * adders and the record leave the stats untouched. Nothing here locks, so calls on one FrameStats
 * must not overlap.
 */
#include "korvid/ui/render/frame_stats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "korvid/util/log.h"

namespace korvid::ui::render {

bool perf_log_value_on(const char* v) {
  if (!v) return false;
  return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "TRUE") == 0 ||
         std::strcmp(v, "True") == 0;
}

bool perf_log_env_on() { return perf_log_value_on(std::getenv("ZELK_PERF_LOG")); }

namespace {

// Instants that are out of order count as a zero interval, so they can't pull a sum below its
// earlier value.
Nanos non_negative(Nanos d) { return d < Nanos{0} ? Nanos{0} : d; }
double ms(Nanos d) { return static_cast<double>(d.count()) / 1e6; }

}  // namespace

std::optional<std::string> frame_stats_record(FrameStats& s, const FrameInstants& t,
                                              const std::optional<TextCounters>& a,
                                              const std::optional<TextCounters>& b) {
  if (!s.enabled) return std::nullopt;
  // Both readings are needed for a difference. A counter that went down adds 0, since the unsigned
  // subtraction would wrap: from 10 to 4 it would give a huge number.
  if (a && b) {
    s.shapes += b->shapes > a->shapes ? b->shapes - a->shapes : 0;
    s.ink_evictions += b->ink_evictions > a->ink_evictions ? b->ink_evictions - a->ink_evictions : 0;
  }
  Nanos build = non_negative(t.built - t.start);
  Nanos prepare = non_negative(t.prepared - t.built);
  Nanos render = non_negative(t.rendered - t.prepared);
  // Summed from the clamped phases, so max_total rests on the same values as the averages.
  Nanos total = build + prepare + render;
  // The very first frame opens the period at its own end, so its elapsed time is 0 and it can't
  // close the period.
  if (!s.period_start) s.period_start = t.rendered;
  s.frames += 1;
  s.build_sum += build;
  s.prepare_sum += prepare;
  s.render_sum += render;
  s.max_total = std::max(s.max_total, total);
  s.max_build = std::max(s.max_build, build);
  s.max_prepare = std::max(s.max_prepare, prepare);
  s.max_render = std::max(s.max_render, render);

  Nanos elapsed = t.rendered - *s.period_start;
  // Tested only when a frame is recorded: an idle gap makes the period longer and produces no line
  // of its own. With 60 frames in 1.2 s the line says rate=50.0.
  if (elapsed < std::chrono::seconds(1)) return std::nullopt;
  double n = static_cast<double>(std::max<std::uint32_t>(s.frames, 1));
  double seconds = std::max(static_cast<double>(elapsed.count()) / 1e9, 0.001);
  std::string line = fmt::format(
      "perf: frames={} rate={:.1f} avg_ms={:.2f} build={:.2f} prepare={:.2f} render={:.2f} "
      "clone={:.2f} max_ms={:.2f} max_build={:.2f} max_prepare={:.2f} max_render={:.2f} "
      "shapes={:.1f} ink_evict={:.2f} px_boxes={:.0f} px_clear={:.0f} px_opaque={:.0f} px_blended={:.0f} "
      "px_image={:.0f} px_glyphs={:.0f} px_moved={:.0f} px_bytes={:.0f} shaded_per_px={:.2f} "
      "rect_draws={:.1f} rect_switches={:.1f} glyph_quads={:.0f}",
      s.frames, static_cast<double>(s.frames) / seconds, (ms(s.build_sum) + ms(s.prepare_sum) + ms(s.render_sum)) / n,
      ms(s.build_sum) / n, ms(s.prepare_sum) / n, ms(s.render_sum) / n, ms(s.clone_sum) / n, ms(s.max_total),
      ms(s.max_build), ms(s.max_prepare), ms(s.max_render), static_cast<double>(s.shapes) / n,
      static_cast<double>(s.ink_evictions) / n, static_cast<double>(s.pixels.boxes) / n,
      static_cast<double>(s.pixels.clear) / n, static_cast<double>(s.pixels.opaque) / n,
      static_cast<double>(s.pixels.blended) / n, static_cast<double>(s.pixels.image) / n,
      static_cast<double>(s.pixels.glyphs) / n, static_cast<double>(s.pixels.moved) / n,
      static_cast<double>(s.pixels.bytes) / n,
      s.pixels.boxes ? static_cast<double>(s.pixels.shaded()) / static_cast<double>(s.pixels.boxes) : 0.0,
      static_cast<double>(s.pixels.draws) / n, static_cast<double>(s.pixels.switches) / n,
      static_cast<double>(s.pixels.glyph_quads) / n);
  // The reset clears every field, so the switch is carried across it. The new period starts at
  // this frame's end, which leaves no time between periods uncounted.
  bool enabled = s.enabled;
  s = FrameStats{};
  s.enabled = enabled;
  s.period_start = t.rendered;
  return line;
}

void frame_stats_record_and_log(FrameStats& stats, const FrameInstants& t, const std::optional<TextCounters>& a,
                                const std::optional<TextCounters>& b) {
  if (auto line = frame_stats_record(stats, t, a, b)) {
    log::get("korvid::ui::render::app::redraw").info("{}", *line);
  }
}

void frame_stats_add_pixels(FrameStats& s, const PassPixels& px) {
  if (s.enabled) s.pixels += px;
}

void frame_stats_add_clone(FrameStats& s, Nanos d) {
  if (s.enabled) s.clone_sum += non_negative(d);
}

}  // namespace korvid::ui::render
