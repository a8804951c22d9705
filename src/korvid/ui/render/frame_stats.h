// Frame statistics behind ZELK_PERF_LOG: sums and maxima of the frame phases over periods of
// at least one second, written as one "perf: frames=" line per period.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "korvid/util/clock.h"

namespace korvid::ui::render {

// "1", "true", "TRUE" or "True"; anything else, or unset, is off.
bool perf_log_value_on(const char* value);
// Reads ZELK_PERF_LOG (the application reads it once, when it is built).
bool perf_log_env_on();

// The pixels a frame hands to each of its passes, clipped to the boxes it draws (physical
// pixels): what a software rasteriser shades, whatever the driver.
struct PassPixels {
  std::uint64_t boxes = 0;    // the boxes' own area
  std::uint64_t clear = 0;    // cleared
  std::uint64_t opaque = 0;   // rects written without blending
  std::uint64_t blended = 0;  // rects blended (shapes, translucent fills, rounded edges)
  std::uint64_t image = 0;
  std::uint64_t glyphs = 0;
  std::uint64_t moved = 0;    // copied by the moves of a scrolling part (twice: through a scratch)
  std::uint64_t bytes = 0;    // of `opaque` and `clear`: written as bytes, the sRGB encoding off
  std::uint64_t draws = 0;    // rect draw calls
  std::uint64_t switches = 0;  // of them, those switching the program
  std::uint64_t glyph_quads = 0;  // glyph quads handed to the driver
  std::uint64_t shaded() const { return clear + opaque + blended + image + glyphs; }
  PassPixels& operator+=(const PassPixels& o) {
    boxes += o.boxes;
    clear += o.clear;
    opaque += o.opaque;
    blended += o.blended;
    image += o.image;
    glyphs += o.glyphs;
    moved += o.moved;
    bytes += o.bytes;
    draws += o.draws;
    switches += o.switches;
    glyph_quads += o.glyph_quads;
    return *this;
  }
};

struct FrameStats {
  Nanos build_sum{0}, prepare_sum{0}, render_sum{0}, clone_sum{0};
  PassPixels pixels;  // the period's frames, summed
  Nanos max_total{0}, max_build{0}, max_prepare{0}, max_render{0};
  std::optional<Instant> period_start;
  std::uint64_t shapes = 0;
  std::uint64_t ink_evictions = 0;
  std::uint32_t frames = 0;
  bool enabled = false;
};

// The four instants of one rendered frame: start, end of build, end of text preparation,
// end of render.
struct FrameInstants {
  Instant start, built, prepared, rendered;
};

// Text-layer counters at two instants of a frame (absent when there was no text layer).
struct TextCounters {
  std::uint64_t shapes = 0;
  std::uint64_t ink_evictions = 0;
};

// Adds one frame; returns the line to log when it closed a period.
std::optional<std::string> frame_stats_record(FrameStats& stats, const FrameInstants& t,
                                              const std::optional<TextCounters>& at_start,
                                              const std::optional<TextCounters>& at_end);
// The same, logging the line at info level under korvid::ui::render::app::redraw.
void frame_stats_record_and_log(FrameStats& stats, const FrameInstants& t, const std::optional<TextCounters>& at_start,
                                const std::optional<TextCounters>& at_end);
// One rendered frame's pixels (only counted while enabled).
void frame_stats_add_pixels(FrameStats& stats, const PassPixels& px);
// The dock frame's snapshot cloning time (only counted while enabled).
void frame_stats_add_clone(FrameStats& stats, Nanos d);

}  // namespace korvid::ui::render
