// The volume-profile indicator's bands over the price plot: where a band lies, its rows, the
// value-area and point-of-control lines, the POC label beside the newest band, and the read-out
// of the row under the pointer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/chart.h"
#include "korvid/ui/panels/chart/layout.h"
#include "korvid/ui/panels/chart/model.h"
#include "korvid/ui/panels/common.h"

namespace korvid::ui::panels::chart {

struct BandSpan {
  const ProfileBand* band = nullptr;
  float xa = 0, anchor = 0, length = 0;
  bool grow_right = true, centred = false;
};
std::optional<BandSpan> vp_band_span(const ChartLayout& l, const ProfileBand& b, float fraction, uint8_t side,
                                     uint8_t type);

struct ProfileBandRow {
  Rect rect;
  uint64_t price = 0, total = 0, ask = 0, bid = 0;
  uint32_t trades = 0;
};
// The rows of a band as drawn, into `out` (cleared first).
void vp_band_rows(const ChartLayout& l, const BandSpan& span, uint8_t type, std::vector<ProfileBandRow>& out);

void draw_volume_profile_bands(const ChartModel& m, const std::vector<settings::IndicatorConfig>& configs,
                               const ChartLayout& l, const settings::ChartColors& c, const UiMetrics& t,
                               DrawList& list);

struct PocLabel {
  Rect rect;
  std::string text;
};
std::optional<std::string> vp_poc_label_text(const ProfileBand& b, uint8_t price_decimals, uint8_t values);
std::optional<PocLabel> vp_poc_label_layout(const ChartModel& m, const std::vector<settings::IndicatorConfig>& configs,
                                            const ChartLayout& l, float font, const PanelText& text);
void draw_vp_poc_label(const PocLabel& label, float font, const UiMetrics& t, DrawList& list, const PanelText& text);

struct ProfileHover {
  Rect rect;
  uint64_t price = 0, total = 0, ask = 0, bid = 0;
  uint32_t trades = 0;
  uint8_t type = 0;
  bool grow_right = true, is_poc = false;
  uint8_t values = 0;
};
std::optional<ProfileHover> vp_indicator_hover(const ChartModel& m, const std::vector<settings::IndicatorConfig>& configs,
                                               const ChartLayout& l, float x, float y);
// The row of a profile drawing under the point, from its profile (none without one).
std::optional<ProfileHover> vp_drawing_hover(const ChartLayout& l, const ChartDrawing& d, const core::FootprintProfile* profile,
                                             float x, float y);
std::string vp_hover_text(const ProfileHover& h, uint8_t price_decimals);
void draw_vp_hover(const ProfileHover& h, const ChartLayout& l, uint8_t price_decimals, float font, const UiMetrics& t,
                   DrawList& list, const PanelText& text);

}  // namespace korvid::ui::panels::chart
