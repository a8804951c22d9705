// The part of today a footprint window reaches, from REST pages of aggregated trades walked
// back from the window end.
#include <spdlog/spdlog.h>

#include <cmath>

#include "korvid/adapters/binance/history.h"
#include "korvid/history_load/archive_download.h"
#include "korvid/history_load/archive_reader.h"
#include "korvid/history_load/store_span.h"
#include "korvid/history_load/window_state.h"
#include "korvid/core/print_store.h"
#include "korvid/core/price.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::history_load {

namespace {

spdlog::logger& net_log() { return log::get(kNetworkLog); }

// One page, waiting out the venue's throttle for at most 600 s in all.
Result<std::string> get_page(WindowWork& work, const adapters::binance::HttpAgent& agent, const std::string& url) {
  const WindowInputs& in = work.in;
  auto& gate = in.gate ? *in.gate : adapters::binance::rate_limit_gate();
  auto& budget = in.budget ? *in.budget : history_rest_budget(in.market);
  const Instant t0 = in.clock->now();
  for (;;) {
    // Each attempt books the weight anew, retries included. A refusal here means the stop flag was
    // set.
    if (!budget.take(kAggTradesWeight, *in.clock, *in.sleeper, in.stop)) return cancelled_error();
    auto body = adapters::binance::binance_rest_get(agent, url, gate);
    if (body) return body;
    auto throttle = adapters::binance::binance_throttle_parse(body.error().message);
    if (!throttle) return body.error();
    uint64_t wait = std::min<uint64_t>(throttle->second, kThrottleWaitMax);
    if (wait == 0) wait = 1;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(in.clock->now() - t0).count();
    // Elapsed time includes the budget waits and the requests themselves. At 585 s a 15 s wait
    // still fits the 600 s limit; at 590 s it would make 605, and the throttle error is returned
    // instead.
    if (static_cast<uint64_t>(std::max<int64_t>(elapsed, 0)) + wait > kThrottleWaitMax) return body.error();
    in.sleeper->sleep_for(std::chrono::seconds(wait));
  }
}

}  // namespace

// Walks pages backwards in time: each request ends at the oldest time of the page before, and
// trades seen twice are dropped by id. An error ends the walk and is counted in failed_parts, but
// the prints already added to work.acc stay.
void fetch_recent_trades(WindowWork& work, TimeSpan recent) {
  const WindowInputs& in = work.in;
  auto fail = [&](const std::string& text) {
    ++work.failed_parts;
    net_log().warn("window: {} {} rest: {}", in.source, in.symbol, text);
  };
  if (auto ok = adapters::binance::check_request_symbol(in.instrument.venue_symbol); !ok) return fail(ok.error().message);
  auto agent = adapters::binance::make_http_agent(30);
  if (!agent) return fail(agent.error().message);
  const auto market = in.market == kMarketFutures ? adapters::BinanceMarket::Futures : adapters::BinanceMarket::Spot;
  const std::string rest_base = in.endpoints.rest_base(market);
  const uint64_t from_ms = sat_mul<uint64_t>(recent.start, 1000);
  const uint64_t to_ms = sat_mul<uint64_t>(recent.end, 1000);
  const double scale = std::pow(10.0, in.instrument.qty_decimals);
  // The range is half-open, so the last millisecond asked for is to_ms - 1: an end of 100 s gives
  // 99999. An end of zero would wrap without the test.
  uint64_t end_time = to_ms == 0 ? 0 : to_ms - 1;
  uint64_t page_end = recent.end;
  uint64_t cover_end = recent.end;
  uint64_t pages = 0;
  std::optional<uint64_t> min_id;
  bool cleared = false;
  bool store_ok = in.store_dir.has_value();

  for (;;) {
    const std::string url = adapters::binance::binance_agg_trades_url(rest_base, in.instrument.venue_symbol, end_time);
    if (pages > 0) in.sleeper->sleep_for(std::chrono::seconds(1));
    auto body = get_page(work, *agent, url);
    if (!body) return fail(body.error().message);
    auto rows = adapters::binance::parse_agg_trades_page(*body);
    if (!rows) return fail(rows.error().message);
    ++pages;
    if (rows->empty()) break;

    std::vector<core::FootprintPrint> taken;
    std::optional<uint64_t> page_min_id;
    for (const auto& t : *rows) {
      if (t.time_ms < from_ms || t.time_ms >= to_ms) continue;
      // The next page ends on the millisecond this one began with, so trades of that millisecond
      // can come again. With min_id 500, ids 480 to 502 leave only 480 to 499.
      if (min_id && t.id >= *min_id) continue;
      // Quantity is kept in whole units of the last decimal: with qty_decimals 3, 0.123 becomes
      // 123. The negated test below also drops NaN, and larger values are clipped to the uint32_t
      // maximum.
      const double q = std::round(t.qty * scale);
      if (!(q > 0)) continue;
      const uint32_t qty = q >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(q);
      if (qty == 0) continue;
      taken.push_back({t.time_ms / 1000, t.price, qty, static_cast<uint8_t>(1 - t.buyer_maker)});
      page_min_id = page_min_id ? std::min(*page_min_id, t.id) : t.id;
    }
    // Read from the raw page, not from the filtered prints, so the walk moves on even when every
    // row was dropped.
    const uint64_t t0 = rows->front().time_ms;
    const bool reached_from = t0 <= from_ms;
    const bool short_page = rows->size() < kRestPageRows;
    if (!taken.empty()) {
      // Checked before the print count, progress, store and accumulator change, so a cancelled
      // page leaves no trace in them.
      if (work.cancelled()) {
        work.stopped = true;
        break;
      }
      min_id = page_min_id;
      const uint64_t first = taken.front().time;
      work.prints += taken.size();
      work.note_earliest(first);
      progress_add_done(work.progress, overlap({first, page_end}, {work.progress.window_start, work.progress.window_end}));
      if (store_ok) {
        // Stored prints of this stretch that no cover vouches for are replaced, never added to.
        Status ok = cleared ? Status{}
                            : print_store_clear_span(*in.store_dir, in.source, in.symbol, work.price_step, recent);
        // The clear spans the whole of recent, so running it again would delete the pages this
        // walk has already written.
        cleared = true;
        std::vector<core::Print> prints;
        prints.reserve(taken.size());
        for (const auto& p : taken) {
          prints.push_back({static_cast<int64_t>(p.time),
                            static_cast<int64_t>(std::min<uint64_t>(core::price_key(p.price), INT64_MAX)), p.qty, p.side});
        }
        // The first second of a page may go on in the next one: it is covered only once the
        // walk has gone past it, reached the range start or found nothing older.
        const uint64_t cover_start = (reached_from || short_page) ? recent.start : std::min(first + 1, cover_end);
        std::vector<core::CoverRange> covers;
        // With cover_end 1000 and first 900 the cover is [901, 1000); the next page then covers up
        // to 901, so second 900 is vouched for only when complete. A page lying within its last
        // second gives no cover.
        if (cover_start < cover_end) covers.push_back({cover_start, cover_end});
        auto w = ok ? core::print_store_write(*in.store_dir, in.source, in.symbol, work.price_step, prints, covers)
                    : Result<uint64_t>(ok.error());
        if (!w) {
          // Nothing more is written in this walk: a later cover would vouch for this page.
          net_log().warn("print store: {} {} page: cannot write: {}", in.source, in.symbol, w.error().message);
          store_ok = false;
        } else {
          cover_end = std::min(cover_end, cover_start);
        }
      }
      core::footprint_add_prints(work.acc, taken, kValueAreaPercent);
      work.send_partial();
      page_end = first;
    }
    if (reached_from || short_page) break;
    // Tested after the end conditions, so a walk that finishes on page 40 is not marked as cut.
    if (pages >= kRestPageBudget) {
      work.live_day_cut = true;
      break;
    }
    // A full page lying wholly on end_time would produce the same request again; the walk stops
    // instead of repeating it.
    if (t0 >= end_time) break;
    end_time = t0;
  }
  work.rest_pages = pages;
}

}  // namespace korvid::history_load
