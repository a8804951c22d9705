// Volume profiles over time ranges: the footprint of a range from the stored print window and
// the live ring, the calendar periods the indicator cuts its span into, and its bands.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "korvid/core/bars.h"
#include "korvid/core/footprint.h"
#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/drawing_state.h"

namespace korvid::ui::panels::chart {

struct FootprintSource {
  bool found = false;
  uint64_t stored_start = 0;
  std::span<const core::FootprintBar> stored;
  const core::SecondBucketRing* live = nullptr;
};

struct ProfileBand {
  core::FootprintProfile profile;
  uint64_t start = 0, end = 0;
  bool last = false;
  bool partial = false;
};

// The profile of [start, end): stored bars up to the ring's oldest second, the ring from there.
// Returns the partial flag (the range begins before the stored data).
bool candle_footprint_build(const FootprintSource& src, double tick, uint32_t group, uint32_t percent,
                            uint8_t algorithm, uint64_t start, uint64_t end, core::FootprintProfile& out);

// (start, end) in UTC of the day (also for session), the week from Monday or the month holding t.
std::pair<uint64_t, uint64_t> profile_period_bounds(uint64_t t, settings::ProfilePeriod period);

// The bands of one volume-profile indicator over [first, span_end): calendar periods (the ten
// newest) or one range band.
std::vector<ProfileBand> profile_bands(const settings::IndicatorConfig& c, const FootprintSource& src, double tick,
                                       uint64_t first, uint64_t span_end);

// What the dispatch hands the profile drawings: the prints and the key parts they come with.
struct DrawingProfileInputs {
  FootprintSource source;
  uint64_t print_revision = 0;
  uint64_t interval = 60;
  double tick = 0.01;
  bool store = false;
  uint64_t window_revision = 0;
  uint32_t value_area = 70;
};
// Rebuilds every profile drawing's profile when its key changed; whether it rebuilt.
bool drawing_profiles_refresh(DrawingProfiles& p, const DrawingProfileInputs& in,
                              const std::vector<ChartDrawing>& drawings);

}  // namespace korvid::ui::panels::chart
