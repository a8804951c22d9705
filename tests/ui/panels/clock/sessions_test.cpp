// The exchange table's zones against its own summer-time rules, the switch instants, and the
// state of an exchange (open, closed, cycle) at chosen instants.
#include "korvid/ui/panels/common/exchange_sessions.h"

#include <gtest/gtest.h>

#include "korvid/util/civil_date.h"

namespace korvid::ui::panels::common {
namespace {

using settings::Exchange;

int64_t utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}
Exchange code(std::string_view c) {
  for (size_t i = 0; i < kExchangeCount; ++i)
    if (exchange_table()[i].code == c) return static_cast<Exchange>(i);
  ADD_FAILURE() << c;
  return Exchange{};
}
const ExchangeInfo& row(std::string_view c) { return exchange_info(code(c)); }

TEST(ExchangeZones, EveryRowFollowsItsRuleEachHourOf2024To2026) {
  for (const ExchangeInfo& e : exchange_table()) {
    SCOPED_TRACE(e.code);
    size_t differ = 0;
    for (int64_t t = utc(2024, 1, 1); t < utc(2027, 1, 1); t += 3600) {
      const int32_t zone = utc_offset_at(e, t), rule = rule_offset_at(e.offsets, t);
      if (zone == rule) continue;
      ++differ;
      if (e.zone == "America/Chicago") {
        // The rule switches at New York's instants, Chicago an hour later.
        const int64_t sod = ((t % 86400) + 86400) % 86400;
        EXPECT_TRUE(sod == 7 * 3600 || sod == 6 * 3600) << t;
      } else if (e.code != "casablanca") {  // Ramadan hours come from the zone only
        ADD_FAILURE() << "at " << t << " zone " << zone << " rule " << rule;
      }
    }
    if (e.code == "casablanca") {
      EXPECT_GT(differ, 0u);
    }
  }
}

TEST(ExchangeZones, SwitchInstants) {
  struct Case {
    const char* code;
    int64_t t;
    int32_t minutes;
  };
  const Case cases[] = {
      {"nyse", utc(2026, 3, 8, 6, 59, 59), -300},  {"nyse", utc(2026, 3, 8, 7), -240},
      {"nyse", utc(2026, 11, 1, 5, 59, 59), -240}, {"nyse", utc(2026, 11, 1, 6), -300},
      {"cme", utc(2026, 3, 8, 7, 59, 59), -360},   {"cme", utc(2026, 3, 8, 8), -300},
      {"cme", utc(2026, 11, 1, 6, 59, 59), -300},  {"cme", utc(2026, 11, 1, 7), -360},
      {"nymex", utc(2026, 3, 8, 8), -300},         {"lse", utc(2026, 3, 29, 0, 59, 59), 0},
      {"lse", utc(2026, 3, 29, 1), 60},            {"lse", utc(2026, 10, 25, 0, 59, 59), 60},
      {"lse", utc(2026, 10, 25, 1), 0},            {"asx", utc(2026, 10, 3, 15, 59, 59), 600},
      {"asx", utc(2026, 10, 3, 16), 660},          {"asx", utc(2026, 4, 4, 15, 59, 59), 660},
      {"asx", utc(2026, 4, 4, 16), 600},           {"nzx", utc(2026, 9, 26, 13, 59, 59), 720},
      {"nzx", utc(2026, 9, 26, 14), 780},          {"nzx", utc(2026, 4, 4, 13, 59, 59), 780},
      {"nzx", utc(2026, 4, 4, 14), 720},           {"nse", utc(2026, 6, 1), 330},
      {"binance", utc(2026, 6, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.t));
    EXPECT_EQ(utc_offset_at(row(c.code), c.t), c.minutes * 60);
  }
}

TEST(ExchangeStatus, OpensAndCloses) {
  // NYSE opens at 13:30Z on the Monday after the switch, 14:30Z the week before.
  for (int64_t open : {utc(2026, 3, 9, 13, 30), utc(2026, 3, 2, 14, 30)}) {
    const ExchangeStatus before = exchange_status(code("nyse"), static_cast<uint64_t>(open - 1));
    EXPECT_FALSE(before.is_open);
    EXPECT_EQ(before.next_change, open);
    const ExchangeStatus at = exchange_status(code("nyse"), static_cast<uint64_t>(open));
    EXPECT_TRUE(at.is_open);
    EXPECT_EQ(at.next_change, open + 390 * 60);
    EXPECT_EQ(at.local_minute, 570);
    EXPECT_EQ(at.local_weekday, 0);
    EXPECT_NEAR(at.span_fraction, 390.0 / 1440, 1e-12);
  }
  // Friday after the close: closed until Monday 09:30, the cycle from Friday's open.
  const ExchangeStatus fri = exchange_status(code("nyse"), static_cast<uint64_t>(utc(2026, 3, 6, 21, 30)));
  EXPECT_FALSE(fri.is_open);
  EXPECT_EQ(fri.next_change, utc(2026, 3, 9, 13, 30));
  EXPECT_EQ(fri.cycle_secs, utc(2026, 3, 9, 13, 30) - utc(2026, 3, 6, 14, 30));
  // Tuesday noon in New York.
  const ExchangeStatus noon = exchange_status(code("nyse"), static_cast<uint64_t>(utc(2026, 6, 2, 16)));
  EXPECT_TRUE(noon.is_open);
  EXPECT_NEAR(noon.progress, 150.0 / 1440, 1e-12);
  EXPECT_EQ(noon.local_minute, 720);
}

TEST(ExchangeStatus, CryptoWeekendsAndGlobex) {
  const ExchangeStatus b = exchange_status(code("binance"), static_cast<uint64_t>(utc(2026, 6, 6, 6)));
  EXPECT_TRUE(b.is_open);
  EXPECT_EQ(b.span_fraction, 1.0);
  EXPECT_DOUBLE_EQ(b.progress, 0.25);
  EXPECT_EQ(b.next_change, 0);
  // Sunday to Thursday: Tadawul, QSE and Boursa Kuwait are open on a Sunday morning, shut on Friday.
  for (const char* c : {"tadawul", "qatar", "kuwait"}) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(exchange_status(code(c), static_cast<uint64_t>(utc(2026, 6, 7, 7, 45))).is_open);
    EXPECT_FALSE(exchange_status(code(c), static_cast<uint64_t>(utc(2026, 6, 5, 7, 45))).is_open);
  }
  // CME on Friday 16:30 Chicago (CDT): closed until Sunday 17:00 Chicago.
  const ExchangeStatus cme = exchange_status(code("cme"), static_cast<uint64_t>(utc(2026, 6, 5, 21, 30)));
  EXPECT_FALSE(cme.is_open);
  EXPECT_EQ(cme.next_change, utc(2026, 6, 7, 22));
  // Thursday evening: open until Friday 00:00 Chicago (separate intervals are not joined).
  const ExchangeStatus thu = exchange_status(code("cme"), static_cast<uint64_t>(utc(2026, 6, 5, 2)));
  EXPECT_TRUE(thu.is_open);
  EXPECT_EQ(thu.next_change, utc(2026, 6, 5, 5));
}

TEST(ExchangeStatus, PickerRowsAndClockTexts) {
  const auto rows = exchange_picker_rows();
  ASSERT_EQ(rows.size(), 74u);
  EXPECT_TRUE(rows[0].is_header);
  EXPECT_EQ(rows[0].label, "Европа");
  EXPECT_EQ(rows[1].label, "MOEX");
  size_t ap = 0, la = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].label == "Азия и Тихий океан") ap = i;
    if (rows[i].label == "Латинская Америка") la = i;
  }
  EXPECT_LT(ap, la);
  settings::ClockSettings s;
  s.zone_minutes = 180;
  const int64_t t = utc(2026, 12, 31, 22, 5, 9);
  EXPECT_EQ(clock_time_text(s, t), "01:05:09");
  EXPECT_EQ(clock_date_text(s, t), "01.01.2027");
  s.use_24h = false;
  EXPECT_EQ(clock_time_text(s, t), "01:05:09 AM");
  s.show_seconds = false;
  EXPECT_EQ(clock_time_text(s, utc(2026, 1, 1, 10)), "01:00 PM");
  s.zone_minutes = 1440;
  s.use_24h = true;
  EXPECT_EQ(clock_time_text(s, t), "22:05");
}

}  // namespace
}  // namespace korvid::ui::panels::common
