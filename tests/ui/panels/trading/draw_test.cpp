// What a trading panel queues for a frame whatever its book holds: a list of 20,000 orders and
// the notice of their going cost the panel's rows and a few lines, not the list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvid/core/trading/book.h"
#include "korvid/ui/panels/trading/draw.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/utf8.h"

namespace tl = korvid::ui::panels::trading;
namespace kt = korvid::trading;
namespace tr = korvid::core::trading;
namespace render = korvid::ui::render;

namespace {

size_t queued_bytes(const render::TextContext& text) {
  size_t n = 0;
  for (const auto& run : text.queues.main) n += run.text.size();
  return n;
}

TEST(TradingPanelDraw, TwentyThousandOrdersAndTheirNoticeQueueAFewLines) {
  const tr::PositionKey key{"main", 5, "BTCUSDT"};
  std::vector<tr::BookNotice> gone;
  for (uint32_t id = 1; id <= 20000; ++id) gone.push_back(tr::book_notices::OrderGone{key, id});
  const std::string gone_line = tr::book_notice_lines(gone, [](const tr::PositionKey&) -> uint8_t { return 1; })[0].text;
  // A text of any length from anywhere (the exchange's words, say) is cut as well.
  std::string long_line;
  while (long_line.size() < 130000) long_line += "заявка " + std::to_string(long_line.size()) + ", ";

  kt::PanelTradingView v;
  v.order_count = 20000;
  for (uint32_t i = 0; i < kt::kSnapshotOrderRows; ++i) {
    kt::SnapshotOrderRow o{};
    o.local_id = 20000 - i;
    o.quantity = 0.01;
    o.price = 45000 - i;
    o.kind = tr::OrderKind::Limit;
    v.orders.push_back(o);
  }
  v.qty_decimals = 3;
  v.price_decimals = 1;
  const korvid::settings::TradingPanelSettings eff;
  const render::UiMetrics m{};
  auto text = render::text_measure_context_new();
  for (const std::string* notice : std::vector<const std::string*>{&gone_line, &long_line}) {
    SCOPED_TRACE(notice->size());
    tl::TradingPanelFields fields;
    fields.notice = *notice;
    const tl::TradingPanelFrame f{fields, v, eff, false, std::nullopt, -1, -1, 0};
    std::vector<std::string> lines;
    const render::Rect content{0, 0, 420, 900};
    ASSERT_TRUE(tl::trading_panel_layout_with_notice(content, tl::trading_panel_metrics(eff.style, content.w), 20000,
                                                     *notice, text.get(), &lines));
    ASSERT_LE(lines.size(), tl::kTradingNoticeLines);
    size_t chars = 0;
    for (const auto& l : lines) chars += korvid::utf8::char_count(l);
    EXPECT_LE(chars, tl::kTradingNoticeChars);

    text->queues.main.clear();
    render::DrawList list;
    tl::trading_panel_render(f, content, m, list, *text);
    EXPECT_LT(queued_bytes(*text), 8000u);
    EXPECT_LT(text->queues.main.size(), 80u);
  }
  EXPECT_LT(gone_line.size(), 120u) << gone_line;
}

// The line under "Защита": the earlier run's legs nothing manages are shown there, and outweigh
// the template while they are listed; a pair keeps its prices beside them.
TEST(TradingPanelDraw, TheProtectionLineShowsLegsNothingManages) {
  struct Case {
    const char* name;
    std::vector<uint32_t> unmanaged;
    double quantity;
    std::optional<double> stop, take;
    std::string line;
    tl::ProtectionLineTone tone;
  };
  using T = tl::ProtectionLineTone;
  const std::vector<Case> cases = {
      {"a pair", {}, 0.002, 48000, 52000, "Пара: стоп 48000.00 · тейк 52000.00", T::Text},
      {"legs not managed", {2, 3}, 0.002, {}, {}, "Заявки 2, 3 прошлого запуска не ведутся как защита", T::Warning},
      {"flat", {2}, 0, {}, {}, "Позиции нет, а заявки 2 прошлого запуска ещё на бирже", T::Warning},
      {"a pair and legs", {4}, 0.002, 48000, {},
       "Пара: стоп 48000.00 · тейк — · Заявки 4 прошлого запуска не ведутся как защита", T::Warning},
      {"the template", {}, 0.002, {}, {}, "SL 2% · TP 4% · БУ 0% · трейл —", T::Muted},
  };
  korvid::settings::TradingPanelSettings eff;
  eff.protection.enabled = true;
  eff.protection.templates = {korvid::settings::ProtectionTemplate{
      "t", korvid::settings::ProtectionSpec{korvid::settings::ProtectionUnit::Percent, 2, 4, 0, 0, 0}}};
  // Colours apart, so the warning is told from the muted and the plain text.
  render::UiMetrics m{};
  m.text_primary = 0x111111ffu;
  m.text_muted = 0x777777ffu;
  m.warning = 0xffaa00ffu;
  auto text = render::text_measure_context_new();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kt::PanelTradingView v;
    v.price_decimals = 1;
    v.position.quantity = c.quantity;
    v.unmanaged_legs = c.unmanaged;
    v.stop_price = c.stop;
    v.take_price = c.take;
    tl::ProtectionLineTone tone{};
    EXPECT_EQ(tl::protection_line(v, eff.protection, &tone), c.line);
    EXPECT_EQ(tone, c.tone);
    // Drawn where the pair goes, in the warning colour for legs nothing manages.
    text->queues.main.clear();
    render::DrawList list;
    const tl::TradingPanelFields fields;
    tl::trading_panel_render(tl::TradingPanelFrame{fields, v, eff, false, std::nullopt, -1, -1, 0},
                             render::Rect{0, 0, 520, 900}, m, list, *text);
    std::string drawn;
    for (const auto& run : text->queues.main) {
      // The line's first words, as a fitted line keeps them ("Позиция 0" is not "Позиции нет").
      if (run.text.starts_with(c.line.substr(0, 24))) {
        drawn = run.text;
        if (c.tone == T::Warning) {
          EXPECT_EQ(run.color, m.warning);
        } else {
          EXPECT_NE(run.color, m.warning);
        }
      }
    }
    EXPECT_FALSE(drawn.empty()) << "the line is drawn";
  }
}

}  // namespace
