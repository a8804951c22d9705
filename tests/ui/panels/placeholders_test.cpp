/*
 * Runs five drawing closures for a ladder, a tape and a heatmap into one shared draw list and one
 * shared text context, then looks up the queued text runs and compares their place, size, colour
 * and clipping with values worked out from the rectangle and the theme. Each case first empties
 * the list and the text queues, while panel data and row caches carry over from case to case. No
 * pixels are drawn or read; the queued runs are the whole evidence.
 */
#include <functional>
#include <string>

#include <date/tz.h>
#include <gtest/gtest.h>

#include "korvid/ui/panels/dom/panel.h"
#include "korvid/ui/panels/heatmap/dispatch.h"
#include "korvid/ui/panels/tape/panel.h"
#include "support.h"
#include "support/fixed_zone.h"

namespace korvid::ui::panels {
namespace {

using namespace testing;

// What the DOM, the tape and the heatmap show without an instrument or before their data: the
// lines centred by the text layer's widths, in the muted colour, unclipped (a rect too small
// for them still shows them whole).
TEST(PanelPlaceholders, CentredMutedUnclipped) {
  const UiMetrics theme = factory_theme();
  render::TextContext& text = fresh_text();
  const TextMeasure measure;
  const settings::DomPanelSettings dom;
  const settings::TapePanelSettings tape;
  const settings::HeatmapPanelSettings heat;
  const core::MarketState bare("ETHUSDT", "");  // no level history
  const std::shared_ptr<const core::LocalZone> zone = korvid::testing::fixed_offset_zone(0);
  const dom::DomRenderContext dctx{theme};
  DomPanelData dom_data;
  dom::DomRowCache dom_cache{64};
  TapePanelData tape_data;
  tape::TapeRowCache tape_cache{64};
  heatmap::HeatmapView view;
  heatmap::HeatmapRenderCache heat_cache;
  DrawList list;

  using Draw = std::function<void(const Rect&)>;
  const Draw dom_panel = [&](const Rect& r) {
    dom::dom_panel_render({1, "", 1, core::MarketSource::Quik, r, dom, nullptr, std::nullopt, 0, dctx}, dom_data,
                          dom_cache, list, PanelText{text, measure});
  };
  // The market is null here as in dom_panel, so the symbol alone decides between the two lines
  // about choosing an instrument and the single loading line.
  const Draw dom_waiting = [&](const Rect& r) {
    dom::dom_panel_render({1, "ETHUSDT", 1, core::MarketSource::Quik, r, dom, nullptr, std::nullopt, 0, dctx}, dom_data,
                          dom_cache, list, PanelText{text, measure});
  };
  const Draw tape_panel = [&](const Rect& r) {
    tape::tape_panel_render({"", core::MarketSource::Quik, r, tape, nullptr, 0, theme, zone.get()}, tape_data,
                            tape_cache, list, PanelText{text, measure});
  };
  const Draw tape_waiting = [&](const Rect& r) {
    tape::tape_panel_render({"ETHUSDT", core::MarketSource::Quik, r, tape, nullptr, 0, theme, zone.get()}, tape_data,
                            tape_cache, list, PanelText{text, measure});
  };
  const Draw heat_waiting = [&](const Rect& r) {
    heatmap::heatmap_dispatch({2, "ETHUSDT", r, heat, &bare, theme, 1000500, date::locate_zone("UTC")}, view,
                              heat_cache, list, PanelText{text, measure});
  };
  struct Case {
    const char* name;
    // A pointer, not a copy: the count check at the end recognises the heatmap case by address,
    // and two std::function objects cannot be compared with each other.
    const Draw* draw;
    bool no_instrument;
    Rect r;
  };
  const Case cases[] = {
      {"dom, no instrument", &dom_panel, true, {10, 20, 300, 200}},
      {"dom, too small", &dom_panel, true, {0, 0, 40, 10}},
      {"dom, waiting", &dom_waiting, false, {10, 20, 300, 200}},
      {"tape, no instrument", &tape_panel, true, {5, 7, 250, 331}},
      {"tape, waiting", &tape_waiting, false, {5, 7, 250, 331}},
      {"heatmap, waiting", &heat_waiting, false, {0, 0, 476, 326}},
  };
  const float m = theme.font_size_normal, e = theme.font_size_small;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list.reset(800, 600);
    // The text context is shared by the cases; without this, run_with could find a line left by an
    // earlier case and the final count would add up.
    text.queues = {};
    (*c.draw)(c.r);
    struct Line {
      std::string_view text;
      float size, y;
    };
    std::vector<Line> lines;
    if (c.no_instrument) {
      // The two lines and their 6 px gap are centred as one block. In the 10 px high rectangle the
      // difference is negative once m + e exceeds 4, and top then lies above the rectangle.
      const float top = c.r.y + (c.r.h - (6 + m + e)) / 2;
      lines = {{"Выберите инструмент", m, top}, {"клик по шапке панели — выбор инструмента", e, top + m + 6}};
    } else {
      // For the tape at y 7 and height 331 the line starts at 172.5 minus half its font size.
      lines = {{kLoadingText, m, c.r.y + c.r.h / 2 - m / 2}};
    }
    for (const Line& l : lines) {
      const render::TextRun* run = run_with(text.queues, l.text);
      ASSERT_NE(run, nullptr) << l.text;
      EXPECT_FLOAT_EQ(run->x, c.r.x + (c.r.w - render::text_width_cached(text, l.text, l.size)) / 2);
      EXPECT_FLOAT_EQ(run->y, l.y);
      EXPECT_FLOAT_EQ(run->size, l.size);
      EXPECT_EQ(run->color, theme.text_muted);
      EXPECT_FALSE(run->clip);
      EXPECT_FALSE(run->monospace);
    }
    // Nothing else of a list panel is drawn; the heatmap keeps its live pill.
    EXPECT_EQ(text.queues.main.size(), lines.size() + (c.draw == &heat_waiting ? 1 : 0));
  }
}

}  // namespace
}  // namespace korvid::ui::panels
