// A theme and one measuring text layer (real fonts, no GL) shared by the kit's drawing tests.
#pragma once

#include <gtest/gtest.h>

#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/text/text_context.h"

namespace korvid::ui::kit::testing {

// Buy and connected share one colour, so a test cannot tell those two apart by colour.
inline render::UiMetrics test_metrics(float corner = 6) {
  render::ThemeValues t;
  t.border = render::packed_rgba(60, 60, 70, 255);
  t.text_primary = render::packed_rgba(230, 230, 230, 255);
  t.text_secondary = render::packed_rgba(160, 160, 160, 255);
  t.text_muted = render::packed_rgba(100, 100, 100, 255);
  t.warning = render::packed_rgba(250, 200, 0, 255);
  t.trade_sell = render::packed_rgba(240, 80, 80, 255);
  t.trade_buy = render::packed_rgba(60, 200, 120, 255);
  t.connected = render::packed_rgba(60, 200, 120, 255);
  t.panel_background = render::packed_rgba(26, 30, 38, 255);
  t.corner_radius = corner;
  return render::derive_header_style(t);
}

// The text layer is made once per suite and shared by its tests, while the draw list and metrics
// are new for each test.
class DrawFixture : public ::testing::Test {
 public:
  // The raw pointer takes ownership from the smart pointer, so the suite's teardown must delete
  // it.
  static void SetUpTestSuite() { text_ = render::text_measure_context_new().release(); }
  static void TearDownTestSuite() {
    delete text_;
    text_ = nullptr;
  }

 protected:
  // Queued text would otherwise leak into the next test, so an override must call this.
  void SetUp() override {
    list.reset(800, 600);
    text_->queues.main.clear();
  }
  float width(std::string_view s, float size = 13) { return render::text_width_cached(*text_, s, size); }
  static inline render::TextContext* text_ = nullptr;
  // Copied when a test object is built, which happens after the suite's setup has filled the
  // static pointer.
  render::TextContext* text = text_;
  render::DrawList list;
  render::UiMetrics m = test_metrics();
};

}  // namespace korvid::ui::kit::testing
