/*
 * Works out exchange hours and clock texts from UTC seconds. exchange_status turns an exchange's
 * local weekly sessions into UTC spans around now and reads from them whether it is open, how far
 * the cycle has run and when that changes. Offsets come from the time zone database through
 * utc_offset_at, with the rules in rule_offset_at when a zone or lookup fails. The clock functions
 * share the day arithmetic but use the fixed or system zone of the settings. Zones are located
 * once and kept for the life of the process.
 */
#include "korvid/ui/panels/common/exchange_sessions.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "korvid/util/civil_date.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::common {

namespace {

// CME Globex hours, Chicago time: Sunday evening to Friday afternoon with a daily hour off.
constexpr TradingSession kGlobex[] = {{1020, 1440, 0x40}, {0, 960, 0x0F}, {1020, 1440, 0x0F}, {0, 960, 0x10}};

// clang-format off
#include "korvid/ui/panels/common/exchange_table.inc"
// clang-format on

int64_t floor_div(int64_t a, int64_t b) {
  // C++ division rounds toward zero, which would put times before 1970 on the wrong day: -1 /
  // 86400 is 0, while the floor is -1.
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr int64_t kMinDay = -719468, kMaxDay = 2932896;  // 0000-03-01 .. 9999-12-31

CivilDate date_of_days(int64_t days) {
  // Days outside the range read as 1970-01-01 instead of reaching the calendar conversion.
  if (days < kMinDay || days > kMaxDay) return {1970, 1, 1};
  return civil_from_days(days);
}

// Monday 0 .. Sunday 6.
uint32_t weekday_of(int64_t days) { return static_cast<uint32_t>(((days + 3) % 7 + 7) % 7); }

int64_t sat_add(int64_t a, int64_t b) {
  int64_t r = 0;
  // Addition overflows only when both signs agree, so the sign of b tells which limit was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

// The zones of the rows, located once; none where the database lacks one (warned once).
const std::array<const date::time_zone*, kExchangeCount>& zones() {
  static const std::array<const date::time_zone*, kExchangeCount> z = [] {
    std::array<const date::time_zone*, kExchangeCount> out{};
    bool warned = false;
    for (size_t i = 0; i < kExchangeCount; ++i) {
      // Caught per row, so one missing zone leaves the others usable; its null entry sends
      // utc_offset_at to the rules.
      try {
        out[i] = date::locate_zone(kTable[i].zone);
      } catch (const std::exception& e) {
        out[i] = nullptr;
        if (!warned) {
          log::get("korvid::ui::render::app::clock_timer_ops")
              .warn("clock-timer: zone {} not found ({}): the built-in summer-time rules stand in", kTable[i].zone,
                    e.what());
          warned = true;
        }
      }
    }
    return out;
  }();
  return z;
}

// Works by address, so e must refer to an element of kTable itself, not to a copy.
size_t row_index(const ExchangeInfo& e) { return static_cast<size_t>(&e - kTable); }

}  // namespace

std::span<const ExchangeInfo> exchange_table() { return kTable; }

const ExchangeInfo& exchange_info(settings::Exchange e) {
  const auto i = static_cast<size_t>(e);
  // The enum value is the row number, so the table has to keep the enum's order. An unknown value
  // gets the first row.
  return kTable[i < kExchangeCount ? i : 0];
}

std::string_view region_header(ExchangeRegion r) {
  switch (r) {
    case ExchangeRegion::Europe: return "Европа";
    case ExchangeRegion::NorthAmerica: return "Северная Америка";
    case ExchangeRegion::LatinAmerica: return "Латинская Америка";
    case ExchangeRegion::AsiaPacific: return "Азия и Тихий океан";
    case ExchangeRegion::MiddleEast: return "Ближний Восток";
    case ExchangeRegion::Africa: return "Африка";
    case ExchangeRegion::Crypto: return "Крипта (24/7)";
  }
  return "";
}

std::string_view exchange_kind_label(ExchangeKind k) {
  switch (k) {
    case ExchangeKind::Stocks: return "Акции";
    case ExchangeKind::Derivatives: return "Деривативы";
    case ExchangeKind::Crypto: return "Крипта";
  }
  return "";
}

// The offset is subtracted: 02:00 at +36000 is 16:00 UTC on the day before. An invalid date counts
// as 1970-01-01.
int64_t local_hour_to_utc(int32_t year, uint32_t month, uint32_t day, uint32_t hour, int32_t offset) {
  int64_t days = 0;
  if (month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month)) days = days_from_civil(year, month, day);
  return days * 86400 + int64_t{hour} * 3600 - offset;
}

int32_t rule_offset_at(const OffsetRule& r, int64_t t) {
  if (r.dst_rule == DstRule::None) return r.std_offset;
  const int64_t days = floor_div(t, 86400);
  const CivilDate d = date_of_days(days);
  const auto y = static_cast<int32_t>(d.year);
  const auto first_w = [&](uint32_t month) { return weekday_of(days_from_civil(y, month, 1)); };
  bool summer = false;
  switch (r.dst_rule) {
    case DstRule::European: {
      // Last Sunday of the month: if March 1 is a Friday (4), (4 + 24) % 7 is 0 and the day is the
      // 31st.
      const int64_t start = local_hour_to_utc(y, 3, 31 - (first_w(3) + 24) % 7, 1, 0);
      const int64_t end = local_hour_to_utc(y, 10, 31 - (first_w(10) + 24) % 7, 1, 0);
      summer = t >= start && t < end;
      break;
    }
    case DstRule::NorthAmerican: {
      // 14 minus the weekday of the 1st is the second Sunday: a Friday (4) gives the 10th. In the
      // same way 7 minus it gives the first Sunday.
      const int64_t start = local_hour_to_utc(y, 3, 14 - first_w(3), 7, 0);
      const int64_t end = local_hour_to_utc(y, 11, 7 - first_w(11), 6, 0);
      summer = t >= start && t < end;
      break;
    }
    case DstRule::Australian:
    case DstRule::NewZealand: {
      const int64_t on = r.dst_rule == DstRule::Australian
                             ? local_hour_to_utc(y, 10, 7 - first_w(10), 2, r.std_offset)
                             : local_hour_to_utc(y, 9, 30 - (first_w(9) + 23) % 7, 2, r.std_offset);
      // The clock still shows summer time when it is set back, so this limit uses summer_offset
      // while the start uses std_offset.
      const int64_t off = local_hour_to_utc(y, 4, 7 - first_w(4), 3, r.summer_offset);
      // Southern summer runs across New Year, so within one calendar year it is the two ends,
      // joined by "or", and not the middle.
      summer = t >= on || t < off;
      break;
    }
    case DstRule::None: break;
  }
  return summer ? r.summer_offset : r.std_offset;
}

int32_t utc_offset_at(const ExchangeInfo& e, int64_t t) {
  const size_t i = row_index(e);
  const date::time_zone* z = i < kExchangeCount ? zones()[i] : nullptr;
  if (!z) return rule_offset_at(e.offsets, t);
  try {
    const auto info = z->get_info(date::sys_seconds{std::chrono::seconds{t}});
    return static_cast<int32_t>(info.offset.count());
  } catch (const std::exception&) {
    return rule_offset_at(e.offsets, t);
  }
}

ExchangeStatus exchange_status(settings::Exchange code, uint64_t now_u) {
  const ExchangeInfo& e = exchange_info(code);
  const int64_t now = static_cast<int64_t>(std::min<uint64_t>(now_u, std::numeric_limits<int64_t>::max()));
  ExchangeStatus s;
  const int64_t local = sat_add(now, utc_offset_at(e, now));
  int64_t local_days = floor_div(local, 86400);
  int64_t sod = local - local_days * 86400;
  // Keeps the calendar functions in range for extreme times; the local time then reads as midnight
  // on day 0.
  if (local_days < kMinDay || local_days > kMaxDay) {
    local_days = 0;
    sod = 0;
  }
  s.local_minute = static_cast<uint16_t>(sod / 3600 * 60 + sod / 60 % 60);
  s.local_weekday = static_cast<uint8_t>(weekday_of(local_days));
  // An exchange without sessions never closes. Its cycle is the local day, so 06:00 gives a
  // progress of 0.25, and a next_change of 0 stands for no change.
  if (e.sessions.empty()) {
    s.span_fraction = 1.0;
    s.progress = static_cast<double>(int64_t{s.local_minute} * 60 + sod % 60) / 86400.0;
    s.cycle_secs = 86400;
    s.next_change = 0;
    s.is_open = true;
    return s;
  }
  // The offset depends on the UTC time being sought, so it is found in two steps. Noon with a
  // standard offset of 3600 in summer is first taken as 11:00 UTC, where the offset is 7200, then
  // as 10:00 UTC, whose offset gives the result.
  const auto to_utc = [&](int64_t l) {
    const int32_t o1 = utc_offset_at(e, l - e.offsets.std_offset);
    const int32_t o2 = utc_offset_at(e, l - o1);
    return l - o2;
  };
  struct Span {
    int64_t start, end;
  };
  std::vector<Span> spans;
  spans.reserve(7 * e.sessions.size());
  // Three days back and ahead cover a weekend: seen from Friday, Monday's opening is at v = 3.
  for (int v = -3; v <= 3; ++v) {
    const int64_t day = local_days + v;
    const uint32_t wd = weekday_of(day);
    for (const TradingSession& t : e.sessions) {
      // Bit 0 is Monday, as in weekday_of, so 0x0F means Monday to Thursday and 0x40 Sunday.
      if ((t.weekdays >> wd & 1) == 0) continue;
      // Minutes from 1440 on belong to the following day: 1440 is the next midnight and 1500 is
      // 01:00 after it.
      const int64_t ls = (day + t.start_minute / 1440) * 86400 + int64_t{t.start_minute % 1440} * 60;
      const int64_t le = (day + t.end_minute / 1440) * 86400 + int64_t{t.end_minute % 1440} * 60;
      const Span sp{to_utc(ls), to_utc(le)};
      if (sp.start < sp.end) spans.push_back(sp);
    }
  }
  // The searches below take the first or last match and rely on this order.
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
  int64_t g = 0, en = 0, f = 0;
  const Span* open = nullptr;
  // The end is exclusive: at the closing second itself the exchange counts as closed.
  for (const Span& sp : spans)
    if (sp.start <= now && now < sp.end) {
      open = &sp;
      break;
    }
  if (open) {
    g = open->start;
    en = open->end;
    // A day after the close stands in when no later start is found.
    f = en + 86400;
    for (const Span& sp : spans)
      if (sp.start > open->end) {
        f = sp.start;
        break;
      }
    s.is_open = true;
  } else {
    const Span* prev = nullptr;
    const Span* next = nullptr;
    for (const Span& sp : spans)
      if (sp.end <= now) prev = &sp;
    for (const Span& sp : spans)
      if (sp.start > now) {
        next = &sp;
        break;
      }
    // The cycle runs from the last opening to the next. For hours of 09:00 to 17:00 that is 86400
    // seconds with a span_fraction of one third, and at 21:00 progress is 0.5, past the span.
    if (prev && next) g = prev->start, en = prev->end, f = next->start;
    else if (prev) g = prev->start, en = prev->end, f = en + 86400;
    else if (next) g = next->start, en = next->end, f = next->start + 86400;
    else g = en = now, f = now + 86400;
    s.is_open = false;
  }
  const int64_t cycle = f - g;
  // Keeps the divisor at 1 or more, so an empty cycle does not divide by zero.
  const double d = cycle >= 2 ? static_cast<double>(cycle) : 1.0;
  s.span_fraction = std::min(1.0, static_cast<double>(std::max<int64_t>(en - g, 0)) / d);
  s.progress = std::min(1.0, std::max(0.0, static_cast<double>(now - g) / d));
  s.cycle_secs = std::max<int64_t>(cycle, 0);
  s.next_change = s.is_open ? std::max<int64_t>(en, 0) : std::max<int64_t>(f, 0);
  return s;
}

std::vector<PickerRow> exchange_picker_rows() {
  std::vector<PickerRow> out;
  for (ExchangeRegion r : {ExchangeRegion::Europe, ExchangeRegion::NorthAmerica, ExchangeRegion::AsiaPacific,
                           ExchangeRegion::LatinAmerica, ExchangeRegion::MiddleEast, ExchangeRegion::Africa,
                           ExchangeRegion::Crypto}) {
    bool header = false;
    for (const ExchangeInfo& e : kTable) {
      if (e.region != r) continue;
      // The header is added with the region's first exchange, so a region with no rows leaves no
      // bare header.
      if (!header) {
        out.push_back({std::string(region_header(r)), std::string(region_header(r)), true});
        header = true;
      }
      out.push_back({std::string(e.name), std::string(e.name), false});
    }
  }
  return out;
}

int32_t system_offset_at(int64_t t) {
  // The system zone is read once, so a change of it while the program runs is not picked up.
  // Without a zone the offset is 0, which is UTC.
  static const date::time_zone* zone = [] {
    try {
      return date::current_zone();
    } catch (const std::exception&) {
      return static_cast<const date::time_zone*>(nullptr);
    }
  }();
  if (!zone) return 0;
  try {
    return static_cast<int32_t>(zone->get_info(date::sys_seconds{std::chrono::seconds{t}}).offset.count());
  } catch (const std::exception&) {
    return 0;
  }
}

namespace {

int64_t clock_local(const settings::ClockSettings& s, int64_t t) {
  int32_t off = 0;
  if (s.zone_minutes) {
    const int64_t o = int64_t{*s.zone_minutes} * 60;
    // An offset of a day or more falls back to UTC. The product is taken in 64 bits, so large
    // minute values do not overflow before this test.
    off = o >= -86399 && o <= 86399 ? static_cast<int32_t>(o) : 0;
  } else {
    off = system_offset_at(t);
  }
  return t + off;
}

}  // namespace

std::string clock_time_text(const settings::ClockSettings& s, int64_t t) {
  const int64_t l = clock_local(s, t);
  // Floored, so the result stays within the day before 1970 too: -1 gives 23:59:59.
  const int64_t sod = l - floor_div(l, 86400) * 86400;
  const int64_t h = sod / 3600, m = sod / 60 % 60, sec = sod % 60;
  if (s.use_24h) return s.show_seconds ? fmt::format("{:02}:{:02}:{:02}", h, m, sec) : fmt::format("{:02}:{:02}", h, m);
  // Hours 0 and 12 both show as 12, and 13 shows as 01 with PM.
  const int64_t h12 = h % 12 == 0 ? 12 : h % 12;
  const char* ampm = h < 12 ? "AM" : "PM";  // the C locale's %p
  return s.show_seconds ? fmt::format("{:02}:{:02}:{:02} {}", h12, m, sec, ampm)
                        : fmt::format("{:02}:{:02} {}", h12, m, ampm);
}

std::string clock_date_text(const settings::ClockSettings& s, int64_t t) {
  const CivilDate d = date_of_days(floor_div(clock_local(s, t), 86400));
  return fmt::format("{:02}.{:02}.{:04}", d.day, d.month, d.year);
}

}  // namespace korvid::ui::panels::common
