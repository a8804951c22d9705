/*
 * Turns trades into volume profiles for time ranges. One builder joins stored bars with the live
 * second ring. The indicator path cuts its span into calendar periods or one range and calls the
 * builder per band; the drawing path calls it per profile drawing and keeps the results until a
 * key over the inputs and the drawings changes.
 */
#include "korvid/ui/panels/chart/profiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvid/texts/small_parsers.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::panels::chart {

// With the ring starting at 1000, the range 400..1600 reads stored bars for 400..1000 and the ring
// for 1000..1600, so no second is counted twice.
bool candle_footprint_build(const FootprintSource& src, double tick, uint32_t group, uint32_t percent,
                            uint8_t algorithm, uint64_t start, uint64_t end, core::FootprintProfile& out) {
  const uint64_t step = core::footprint_step(tick, group == 0 ? 1 : group);
  const bool has_live = src.live && !src.live->buckets.empty();
  const uint64_t live_from = has_live ? src.live->buckets.front().time : 0;
  const bool split = has_live && start < live_from && live_from < end;
  const uint64_t cut = split ? live_from : end;
  // The binary search needs the stored bars sorted by ascending time.
  auto by_time = [](const core::FootprintBar& b, uint64_t t) { return b.time < t; };
  const auto a = std::lower_bound(src.stored.begin(), src.stored.end(), start, by_time);
  const auto b = std::lower_bound(src.stored.begin(), src.stored.end(), cut, by_time);
  // A range whose end lies before its start gives b < a, and building a vector from that pair
  // would be undefined, so it becomes an empty slice.
  const std::vector<core::FootprintBar> slice = b > a ? std::vector<core::FootprintBar>(a, b)
                                                      : std::vector<core::FootprintBar>{};
  core::footprint_profile_from_bars(slice, step, percent, out);
  if (has_live) {
    const uint64_t from = split ? live_from : start;
    // A range that ends before the ring begins keeps from = start, which is below live_from, so
    // the ring is left out.
    if (from < end && from >= live_from) core::footprint_profile_add_buckets(*src.live, from, end, percent, out);
  }
  core::footprint_profile_finish(percent, algorithm, out);
  return src.found && start < src.stored_start;
}

std::pair<uint64_t, uint64_t> profile_period_bounds(uint64_t t, settings::ProfilePeriod period) {
  // Day 0, week 1, month 2 as the calendar counts them; a session is a day.
  return texts::calendar_period(t, static_cast<uint8_t>(period));
}

std::vector<ProfileBand> profile_bands(const settings::IndicatorConfig& c, const FootprintSource& src, double tick,
                                       uint64_t first, uint64_t span_end) {
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  if (c.params.profile_mode == settings::ProfileMode::Range) {
    spans.emplace_back(first, span_end);
  } else {
    // The first period is the one holding `first`, so its band may begin earlier than `first`.
    auto [s, e] = profile_period_bounds(first, c.params.profile_period);
    // e > s ends the loop if the calendar returns a period that does not advance.
    while (s < span_end && e > s) {
      spans.emplace_back(s, e);
      s = e;
      e = profile_period_bounds(s, c.params.profile_period).second;
    }
    // Periods run oldest first, so the surplus is erased from the front: of 14 days the first four
    // go.
    if (spans.size() > 10) spans.erase(spans.begin(), spans.end() - 10);
  }
  const uint32_t group = std::clamp<uint32_t>(c.params.profile_scale == 0 ? 1 : c.params.profile_scale, 1, 100);
  const uint32_t va = std::clamp<uint32_t>(c.params.value_area == 0 ? 1 : c.params.value_area, 1, 100);
  const uint8_t algo = c.params.va_algorithm == settings::VaAlgorithm::Poc ? 0 : 1;
  std::vector<ProfileBand> out;
  out.reserve(spans.size());
  auto& log = log::get("korvid::ui::model::chart");
  for (const auto& [s, e] : spans) {
    ProfileBand b;
    b.start = s;
    b.end = e;
    // Marks the band that reaches the end of the span; vp_band_span stretches it to the plot's
    // right edge.
    b.last = e >= span_end;
    b.partial = candle_footprint_build(src, tick, group, va, algo, s, e, b.profile);
    if (log.should_log(spdlog::level::debug))
      log.debug("profile band: {}..{} live={} total={} levels={} partial={}", s, e, b.last, b.profile.total,
                b.profile.cells.size(), b.partial);
    out.push_back(std::move(b));
  }
  return out;
}

bool drawing_profiles_refresh(DrawingProfiles& p, const DrawingProfileInputs& in,
                              const std::vector<ChartDrawing>& drawings) {
  const DrawingProfilesKey key{in.print_revision, in.interval,        in.tick,       in.store,
                               in.source.found,   in.window_revision, in.value_area, drawing_profiles_hash(drawings)};
  // Entries are matched to drawings by index, so a size mismatch forces a rebuild even when the
  // key is equal.
  if (p.key == key && p.entries.size() == drawings.size()) return false;
  p.key = key;
  p.entries.assign(drawings.size(), std::nullopt);
  const uint64_t span = in.interval == 0 ? 1 : in.interval;
  for (size_t i = 0; i < drawings.size(); ++i) {
    const ChartDrawing& d = drawings[i];
    if (!is_volume_profile(d.kind) || d.points.size() < 2) continue;
    const int64_t a = std::min(d.points[0].time, d.points[1].time), b = std::max(d.points[0].time, d.points[1].time);
    // A negative time would wrap to a huge value in the unsigned cast below.
    if (a < 0) continue;
    const uint32_t group = std::clamp<uint32_t>(d.profile_scale == 0 ? 1 : d.profile_scale, 1, 100);
    core::FootprintProfile& out = p.entries[i].emplace();
    // The later point names a bar's start, so one interval is added to take that bar in: points at
    // 600 and 900 with interval 60 cover 600..960. flag_a carries the partial flag.
    out.flag_a = candle_footprint_build(in.source, in.tick, group, in.value_area, 0, static_cast<uint64_t>(a),
                                        sat_add(static_cast<uint64_t>(b), span), out);
  }
  return true;
}

}  // namespace korvid::ui::panels::chart
