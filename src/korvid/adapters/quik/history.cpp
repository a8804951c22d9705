/*
 * Gathers the earlier trades and the bridge candles of a connection and sends them on as batch
 * events. Each trade goes both into the raw prints and into a 60 s series, and flush_history
 * empties the two together. Bridge candles have a buffer of their own, emptied by flush_candles.
 * Both flushes ask the store for the connection state first and differ when it is not Ready:
 * trades are dropped, candles stay for a later flush.
 */
#include "korvid/adapters/quik/history.h"

#include "korvid/util/log.h"

namespace korvid::adapters::quik {

namespace {

spdlog::logger& rlog() {
  static spdlog::logger& l = log::get("korvid::adapters::quik::server_reader");
  return l;
}

}  // namespace

void candle_buffer_upsert(CandleSetBuffer& b, const BridgeCandle& c) {
  auto& set = b.sets[{c.symbol, c.interval}];
  // The inner map sorts by open time whatever the order of arrival, which is what makes the
  // drained sets ascending.
  set[c.open_time] = core::Bar{c.open_time, c.open, c.high, c.low, c.close, c.volume, 0};
}

std::vector<CandleSet> candle_buffer_drain(CandleSetBuffer& b) {
  std::vector<CandleSet> out;
  out.reserve(b.sets.size());
  for (auto& [key, bars] : b.sets) {
    CandleSet s{key.first, key.second, {}};
    s.candles.reserve(bars.size());
    for (auto& [t, bar] : bars) s.candles.push_back(bar);
    out.push_back(std::move(s));
  }
  b.sets.clear();
  return out;
}

void history_buffer_add(HistoryBuffer& b, const HistoryTrade& t) {
  const core::TradePrint p{t.ts, t.price, t.qty, static_cast<uint8_t>(t.side == 0 ? 0 : 1)};
  b.prints[t.symbol].push_back(p);
  ++b.rows;
  auto [it, fresh] = b.series.try_emplace(t.symbol);
  // A new series needs its period and bar limit before the first print is pushed; later prints for
  // the symbol find them set.
  if (fresh) {
    it->second.period = 60;
    it->second.max_closed = kHistorySeriesMaxBars;
  }
  core::bar_series_push_print(it->second, p);
}

std::vector<std::pair<std::string, std::vector<core::TradePrint>>> history_buffer_take_prints(HistoryBuffer& b) {
  std::vector<std::pair<std::string, std::vector<core::TradePrint>>> out;
  for (auto& [sym, prints] : b.prints) {
    if (!prints.empty()) out.emplace_back(sym, std::move(prints));
  }
  b.prints.clear();
  return out;
}

std::vector<std::pair<std::string, std::vector<core::Bar>>> history_buffer_take_candles(HistoryBuffer& b) {
  std::vector<std::pair<std::string, std::vector<core::Bar>>> out;
  // The reference from emplace_back is used within this call only, since the next emplace_back can
  // move the elements.
  for (auto& [sym, series] : b.series)
    core::bar_series_rebucket(series, 60, out.emplace_back(sym, std::vector<core::Bar>{}).second);
  b.series.clear();
  return out;
}

void history_summary_tick(HistorySummary& s, uint64_t connection_id, Instant now) {
  // Without a counted flush there is nothing to log. With first at 10.0 s, a tick at 11.9 s
  // returns and one at 12.0 s logs.
  if (!s.first || now - *s.first < kHistorySummaryEvery) return;
  rlog().info("connection {} history: {} rows in {} batch(es) -> {} trade(s), {} candle-set(s)", connection_id, s.rows,
              s.batches, s.trades, s.sets);
  // This clears first as well, so the next window starts with the next counted flush.
  s = HistorySummary{};
}

rt::awaitable<void> flush_history(uint64_t connection_id, HistoryBuffer& b, HistorySummary& summary,
                                  QuikStoreState& store, rt::Sender<core::AdapterEvent>& events, const Clock& clock) {
  // Prints and series fill together, so no prints means no series to send. The tick still runs, so
  // totals from earlier flushes get their summary line even when no new trades come.
  if (b.prints.empty()) {
    b.rows = 0;
    history_summary_tick(summary, connection_id, clock.now());
    co_return;
  }
  if (quik_store_state(store, connection_id) != BridgeConnState::Ready) {
    rlog().debug("connection {} dropped history print batch before ready", connection_id);
    b.prints.clear();
    b.series.clear();
    b.rows = 0;
    history_summary_tick(summary, connection_id, clock.now());
    co_return;
  }
  auto batches = history_buffer_take_prints(b);
  auto sets = history_buffer_take_candles(b);
  const uint64_t rows = b.rows;
  uint64_t trades = 0;
  // Counted here because the send loop moves the prints out.
  for (const auto& [sym, prints] : batches) trades += prints.size();
  if (rows != 0) {
    rlog().debug("connection {} history: {} rows -> {} print batch(es), {} trade(s), {} candle-set(s)", connection_id,
                 rows, batches.size(), trades, sets.size());
    if (!summary.first) summary.first = clock.now();
    summary.rows += rows;
    summary.batches += 1;
    summary.trades += trades;
    summary.sets += sets.size();
  }
  // A failed send ends both loops. The unsent rest is gone, as the buffers were emptied above,
  // though the summary already counts it; the row reset and the tick still run.
  bool open = true;
  for (auto& [sym, prints] : batches) {
    if (!open) break;
    core::events::EarlierPrints e{sym, std::move(prints), core::MarketSource::Quik};
    core::AdapterEvent ev(std::move(e));
    open = static_cast<bool>(co_await events.send(std::move(ev)));
  }
  for (auto& [sym, bars] : sets) {
    if (!open) break;
    core::events::Candles e{sym, std::move(bars), 60, core::MarketSource::Quik};
    core::AdapterEvent ev(std::move(e));
    open = static_cast<bool>(co_await events.send(std::move(ev)));
  }
  b.rows = 0;
  history_summary_tick(summary, connection_id, clock.now());
}

rt::awaitable<void> flush_candles(uint64_t connection_id, CandleSetBuffer& b, QuikStoreState& store,
                                  rt::Sender<core::AdapterEvent>& events) {
  if (b.empty()) co_return;
  if (quik_store_state(store, connection_id) != BridgeConnState::Ready) {
    rlog().debug("connection {} candle set waits for ready", connection_id);
    co_return;
  }
  for (auto& set : candle_buffer_drain(b)) {
    // Taken before the candles are moved away, for the log line after the send.
    const size_t n = set.candles.size();
    core::events::Candles e{set.symbol, std::move(set.candles), set.interval, core::MarketSource::Quik};
    core::AdapterEvent ev(std::move(e));
    if (!co_await events.send(std::move(ev))) co_return;
    rlog().info("connection {} candles {} {}s: {} candle(s)", connection_id, set.symbol, set.interval, n);
  }
}

}  // namespace korvid::adapters::quik
