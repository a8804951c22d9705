#include "korvid/ui/panels/screener/draw.h"

#include <gtest/gtest.h>

#include "../support.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::panels::screener {
namespace {

using panels::testing::factory_theme;
using panels::testing::fresh_text;
using panels::testing::run_with;

// The empty list's message is centred in the list, and a message wider than the list starts
// 2 px inside its left edge rather than outside it.
TEST(ScreenerDraw, EmptyListMessageIsCentredOrHeldInside) {
  const UiMetrics m = factory_theme();
  const std::string message = "Нет инструментов — подключите Binance";
  for (const float width : {900.0f, 120.0f}) {
    render::TextContext& text = fresh_text();
    DrawList list;
    list.reset(1000, 800);
    ScreenerState st;
    ScreenerRowsCache cache;
    const Rect content{10, 30, width, 300};
    screener_frame(st, cache, core::InstrumentRowsTable{}, {}, content, std::nullopt, m, list, text);
    const render::TextRun* run = run_with(text.queues, message);
    ASSERT_NE(run, nullptr) << width;
    const Rect la = screener_layout(content, st, 0).list_area;
    const float tw = render::text_width_cached(text, message, m.font_size_normal);
    EXPECT_FLOAT_EQ(run->x, la.x + std::max((la.w - tw) / 2, 2.0f)) << width;
    if (tw > la.w) {
      EXPECT_FLOAT_EQ(run->x, la.x + 2) << width;
    }
  }
}

}  // namespace
}  // namespace korvid::ui::panels::screener
