// Index: keys and lookups; footprint needs; footprint window requests; candle channels; chart series cache;
// earlier pages; chart series history requests; the pump.
#include "korvid/ui/history/pump.h"

#include <algorithm>

#include <fmt/format.h>

#include "korvid/core/history_container.h"
#include "korvid/core/history_paths.h"
#include "korvid/texts/small_parsers.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/util/log.h"

namespace korvid::ui::history {

using HKey = history_load::SeriesKey;

namespace {

spdlog::logger& hlog() { return log::get("korvid::ui::render::app::history"); }
spdlog::logger& sub_log() { return log::get("korvid::ui::render::app::subscriptions"); }

// Default for h.spawn. The context argument is unused here, and h.threads is handed on so that the
// job runs under the pump's own thread group.
void spawn_real(kit::UiContext&, HistoryPumpState& h, history_load::HistoryJob job, history_load::HistorySender tx) {
  history_load::spawn_history_job(std::move(job), std::move(tx), h.threads);
}
// A failure to start the thread is caught and logged, and the work is then dropped, not run on the
// caller's thread. The thread's stop flag is ignored, so work that has begun runs to its end.
void run_on_thread(HistoryPumpState& h, std::function<void()> work) {
  try {
    h.threads.start("history-scan", [work = std::move(work)](const std::atomic<bool>&) { work(); });
  } catch (const std::exception& e) {
    hlog().warn("startup data check: cannot start the disk scan: {}", e.what());
  }
}

// Saturates instead of wrapping. The b != 0 test must come first because it guards the division.
uint64_t sat_mul(uint64_t a, uint64_t b) { return (b != 0 && a > UINT64_MAX / b) ? UINT64_MAX : a * b; }
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t now_ms_of(const kit::UiContext& ui) { return unix_millis(ui.time_source().system_now()); }

// The main series wins when its period matches, otherwise extra_bars is searched. The pointer
// leads into the market state, so it is valid only while the caller holds the store's lock.
const core::BarSeries* bars_of(const core::MarketState& m, uint64_t interval) {
  if (m.bars.period == interval) return &m.bars;
  auto it = m.extra_bars.find(interval);
  return it == m.extra_bars.end() ? nullptr : &it->second;
}

core::Candle candle_of(const core::Bar& b) { return {b.time, b.open, b.high, b.low, b.close, b.volume, b.trades}; }

// The chart settings the panel uses now.
settings::ChartSettings chart_settings_of(kit::UiContext& ui, uint64_t panel_id) {
  const kit::UiHandles& hs = ui.shared_handles();
  return kit::panel_chart_settings_locked(*hs.settings, *hs.workspace, panel_id);
}

}  // namespace

// Both channel ends stay in h: history_tx is passed to each job, history_rx is kept for the
// results. Without a root there is no scratch directory, so no footprint window is asked and
// series count as loaded without a read. The call sets spawn and run_off_ui, so a replacement hook
// has to be assigned after it.
void history_pump_init(HistoryPumpState& h, const std::optional<std::filesystem::path>& root) {
  auto [tx, rx] = history_load::history_channel();
  h.history_tx.emplace(std::move(tx));
  h.history_rx.emplace(std::move(rx));
  h.history_root = root;
  h.archive_scratch_dir = root ? core::history_archive_dir(*root) : std::nullopt;
  h.spawn = spawn_real;
  h.run_off_ui = run_on_thread;
}

// ---- keys and lookups ----

std::string footprint_key(std::string_view source, std::string_view symbol, uint64_t bucket) {
  // This text keys all the footprint maps. Source S, symbol X and bucket 60 give "S|X|60", so the
  // same symbol at another bucket size has its own job and coverage.
  return fmt::format("{}|{}|{}", source, symbol, bucket);
}

// None means no job is running for the key. Zero also covers a running job that has no progress
// counter, so callers can tell "not fetching" from "just begun".
std::optional<uint8_t> footprint_fetch_progress(const HistoryPumpState& h, const std::string& key) {
  if (!h.footprint_jobs.contains(key)) return std::nullopt;
  const auto p = h.footprint_progress.find(key);
  return p != h.footprint_progress.end() && p->second ? p->second->load() : uint8_t{0};
}

std::vector<std::pair<uint64_t, std::string>> chart_history_panels(kit::UiContext& ui) {
  std::vector<std::pair<uint64_t, std::string>> out;
  auto ws = ui.shared_handles().workspace->read();
  if (ws.poisoned()) return out;
  // A panel id found in more than one window is listed once, with the symbol from the first window
  // that has it.
  std::set<uint64_t> seen;
  for (const auto& w : ws->windows) {
    for (const auto& [id, p] : w.panels) {
      if (p.kind == model::PanelKind::Chart && seen.insert(id).second) out.emplace_back(id, p.symbol);
    }
  }
  return out;
}

uint8_t history_panel_venue(kit::UiContext& ui, uint64_t panel_id) {
  const kit::UiHandles& hs = ui.shared_handles();
  return kit::panel_venue_locked(*hs.settings, *hs.workspace, *hs.market_store, panel_id);
}

std::optional<history_load::InstrumentRef> history_instrument_ref(kit::UiContext& ui, core::MarketSource source,
                                                             std::string_view symbol) {
  return history_load::market_instrument_ref(*ui.shared_handles().market_store, source, symbol);
}

// Gives none when the panel is not a chart, has no symbol, or its venue has no source text. For
// venue 0 the interval comes from the stored market's bars and not from the chart's setting, so
// charts of one symbol at different intervals share a key there.
std::optional<HKey> connection_data_source_keys(kit::UiContext& ui, uint64_t panel_id) {
  auto panels = chart_history_panels(ui);
  auto it = std::find_if(panels.begin(), panels.end(), [&](const auto& p) { return p.first == panel_id; });
  if (it == panels.end() || it->second.empty()) return std::nullopt;
  std::string symbol = it->second;
  // A stored interval of 0 is raised to 1 before it is snapped.
  uint64_t b = texts::snap_interval_sec(std::max<uint64_t>(chart_settings_of(ui, panel_id).interval_sec, 1));
  uint8_t venue = history_panel_venue(ui, panel_id);
  auto source = history_load::source_text_of(venue);
  if (!source) return std::nullopt;
  if (venue != 0) return history_load::series_key_new(*source, symbol, b);
  // QUIK: the market's own bar period.
  uint64_t interval = 60;
  // The account venue is copied out in its own scope, so the settings and workspace locks are
  // released before the market store is locked below.
  uint8_t account = kit::kNoVenue;
  {
    auto s = ui.shared_handles().settings->read();
    auto ws = ui.shared_handles().workspace->read();
    if (!s.poisoned() && !ws.poisoned()) {
      if (const model::PanelState* p = model::workspace_panel(*ws, panel_id))
        account = kit::account_venue(s->connection.items, *p);
    }
  }
  auto m = ui.shared_handles().market_store->read();
  if (!m.poisoned()) {
    // The interval stays 60 until the instrument is in the store, so the key can change once it
    // arrives. A period of 0 becomes 1.
    if (const core::MarketState* st = kit::instrument_for_panel_locked(*m, account, symbol))
      interval = std::max<uint64_t>(st->bars.period, 1);
  }
  return history_load::series_key_new(*source, symbol, interval);
}

// Periods 0 to 3 move the first bar's time to the start of its calendar period. Anything above,
// such as the 255 that footprint_needs starts with, returns it unchanged.
uint64_t profile_anchor(uint64_t first, uint8_t period) {
  // Day, week, month and session (a day) start where the calendar puts them; none is the second.
  if (period > 3) return first;
  return texts::calendar_period(first, period).first;
}

// ---- footprint needs ----

std::vector<FootprintNeed> footprint_needs(kit::UiContext& ui) {
  // What a panel contributes, copied while settings and workspace are locked. The venue lookup and
  // the chart view hook below run after those locks are gone.
  struct Candidate {
    std::string symbol;
    uint64_t panel = 0;
    uint64_t bucket = 60;
    bool needs_prints = false;
    // Lies outside 0 to 3, so without a period profile the anchor stays at the first bar.
    uint8_t period = 255;
  };
  std::vector<Candidate> cands;
  {
    auto s = ui.shared_handles().settings->read();
    if (s.poisoned()) return {};
    auto ws = ui.shared_handles().workspace->read();
    if (!ws.poisoned()) {
      for (const auto& w : ws->windows) {
        for (const auto& [id, p] : w.panels) {
          settings::ChartSettings c = model::effective_chart_settings(p, *s).chart;
          Candidate k;
          k.panel = id;
          k.needs_prints = c.chart_type == settings::ChartType::Footprint;
          // Hidden profiles ask for nothing. When several visible profiles use period mode, the
          // last one in the list sets the period.
          for (const auto& ind : c.indicators) {
            if (ind.kind != settings::IndicatorKind::VolumeProfile || !ind.visible) continue;
            k.needs_prints = true;
            if (ind.params.profile_mode == settings::ProfileMode::Period)
              k.period = static_cast<uint8_t>(ind.params.profile_period);
          }
          // Other panel kinds keep an empty symbol, which the loop below skips.
          if (model::panel_kind_is_market(p.kind)) k.symbol = p.symbol;
          k.bucket = texts::snap_interval_sec(std::max<uint64_t>(c.interval_sec, 1));
          cands.push_back(std::move(k));
        }
      }
    }
  }
  using Key = std::tuple<std::string, std::string, uint64_t>;
  std::map<Key, std::pair<uint64_t, uint64_t>> spans;  // smallest anchor, largest last
  std::vector<Key> keys;
  for (auto& c : cands) {
    auto source = history_load::source_text_of(history_panel_venue(ui, c.panel));
    if (!source) continue;
    if (!c.needs_prints || c.symbol.empty()) continue;
    Key k{std::string(*source), c.symbol, c.bucket};
    const auto& hook = ui.history_state().chart_view.bars_span;
    // A key without a span is still listed, with 0 for both ends. It thus stays wanted and keeps
    // its data, while footprint_window_requests asks nothing for it.
    if (auto span = hook ? hook(ui, c.panel) : std::nullopt) {
      uint64_t anchor = profile_anchor(span->first, c.period);
      uint64_t last = span->second;
      // Panels that share a key widen one span: anchors 1000 and 4000 with last bars 9000 and 8000
      // give 1000 to 9000, so a single request serves both.
      auto [it, fresh] = spans.try_emplace(k, anchor, last);
      if (!fresh) {
        it->second.first = std::min(it->second.first, anchor);
        it->second.second = std::max(it->second.second, last);
      }
    }
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<FootprintNeed> out;
  for (const auto& k : keys) {
    HKey sk = history_load::series_key_new(std::get<0>(k), std::get<1>(k), std::get<2>(k));
    auto it = spans.find(k);
    out.push_back({sk.source, sk.symbol, sk.interval_sec, it == spans.end() ? 0 : it->second.first,
                   it == spans.end() ? 0 : it->second.second});
  }
  return out;
}

// ---- footprint window requests ----

namespace {

// The cancel flag has to be raised before footprint_cancel loses the key, as that entry is the way
// to reach the running job. With the key gone from footprint_jobs, a later need for it can start a
// new job at once.
void footprint_forget(HistoryPumpState& h, const std::string& k) {
  // A pruned key's job has nobody to answer to: it stops.
  if (auto c = h.footprint_cancel.find(k); c != h.footprint_cancel.end() && c->second)
    c->second->store(true, std::memory_order_relaxed);
  h.footprint_lines.erase(k);
  h.footprint_jobs.erase(k);
  h.footprint_asks.erase(k);
  h.footprint_progress.erase(k);
  h.footprint_cancel.erase(k);
  h.footprint_stops.erase(k);
  h.footprint_retry.erase(k);
}

// Starts one job for the half-open range from..to and marks the key as in flight. The caller must
// have checked that archive_scratch_dir and history_tx are set, since both are dereferenced here
// without a test.
void footprint_ask(kit::UiContext& ui, HistoryPumpState& h, const FootprintNeed& n, const std::string& k, uint64_t from,
                   uint64_t to, std::optional<uint64_t> covered, uint8_t market, history_load::InstrumentRef inst,
                   std::optional<std::filesystem::path> kept) {
  h.footprint_jobs.insert(k);
  h.footprint_asks.erase(k);
  history_load::JobFootprintWindow job;
  // The progress and cancel handles are kept before the job is moved away.
  // footprint_fetch_progress reads the first; history_window_fetch_stop and footprint_forget write
  // through the second.
  h.footprint_progress[k] = job.progress;
  h.footprint_cancel[k] = job.cancel;
  hlog().info("footprint ask: {} [{}..{}) covered={} need={}", k, from, to,
              covered ? fmt::format("Some({})", *covered) : std::string("None"), from);
  job.key = history_load::series_key_new(n.source, n.symbol, n.bucket_sec);
  // Set again after the key is built, so the job's key carries exactly the bucket size whatever
  // series_key_new makes of it.
  job.key.interval_sec = n.bucket_sec;
  job.interval_sec = n.bucket_sec;
  job.instrument = std::move(inst);
  job.scratch_dir = *h.archive_scratch_dir;
  job.cache_dir = std::move(kept);
  job.print_root = h.history_root;
  job.from_sec = from;
  job.to_sec = to;
  job.now_sec = unix_seconds(ui.time_source().system_now());
  job.market = market;
  h.spawn(ui, h, std::move(job), *h.history_tx);
}

}  // namespace

// Prunes keys that no panel needs any more, then decides for each need whether it is covered, in
// flight, still settling or due to be asked. It runs on every pump pass, so a need skipped for
// lack of an instrument is simply tried again next time.
void footprint_window_requests(kit::UiContext& ui, HistoryPumpState& h) {
  std::vector<FootprintNeed> needs = footprint_needs(ui);
  std::set<std::string> wanted;
  for (const auto& n : needs) wanted.insert(footprint_key(n.source, n.symbol, n.bucket_sec));
  // A key may be present in just one of the maps, so the union of them all is taken. Collecting
  // first also matters because footprint_forget erases from these maps, which must not happen
  // while they are being iterated.
  std::set<std::string> all;
  for (const auto* m : {&h.footprint_jobs}) all.insert(m->begin(), m->end());
  for (const auto& [k, v] : h.footprint_lines) all.insert(k);
  for (const auto& [k, v] : h.footprint_asks) all.insert(k);
  for (const auto& [k, v] : h.footprint_progress) all.insert(k);
  for (const auto& [k, v] : h.footprint_cancel) all.insert(k);
  for (const auto& [k, v] : h.footprint_stops) all.insert(k);
  for (const auto& [k, v] : h.footprint_retry) all.insert(k);
  for (const auto& k : all) {
    if (!wanted.count(k)) footprint_forget(h, k);
  }
  // This return comes after the pruning, so closing the last footprint chart still cancels its
  // job.
  if (needs.empty() || !h.history_tx) return;
  for (const auto& n : needs) {
    if (n.view_from_sec == 0) continue;
    std::string k = footprint_key(n.source, n.symbol, n.bucket_sec);
    std::optional<uint64_t> c;
    if (auto l = h.footprint_lines.find(k); l != h.footprint_lines.end()) c = l->second.start_sec;
    core::MarketSource src;
    uint8_t market;
    if (n.source == history_load::kSourceSpot) {
      src = core::MarketSource::BinanceSpot;
      market = history_load::kMarketSpot;
    } else if (n.source == history_load::kSourceFutures) {
      src = core::MarketSource::BinanceFutures;
      market = history_load::kMarketFutures;
    } else {
      continue;
    }
    // Rounds the view start down to a bucket edge: 1000 with a bucket of 300 becomes 900. The max
    // keeps a bucket of 0 from dividing by zero.
    uint64_t a = n.view_from_sec - n.view_from_sec % std::max<uint64_t>(n.bucket_sec, 1);
    // A stop holds for the window start it was recorded at. Once the view starts in another
    // bucket, the stop is dropped and asking resumes.
    if (auto st = h.footprint_stops.find(k); st != h.footprint_stops.end()) {
      if (st->second == a) continue;
      h.footprint_stops.erase(st);
    }
    bool in_flight = h.footprint_jobs.count(k) > 0;
    uint64_t now_ms = now_ms_of(ui);
    auto inst = history_instrument_ref(ui, src, n.symbol);
    if (!inst) continue;
    if (!h.archive_scratch_dir) continue;
    std::optional<std::filesystem::path> kept;
    {
      // The kept directory is a sibling of the history root: root /data/history gives
      // /data/archive. Fetch mode leaves it unset; settings that cannot be read count as not being
      // in fetch mode.
      auto s = ui.shared_handles().settings->read();
      bool fetch = !s.poisoned() && s->data.archive_mode == settings::ArchiveMode::Fetch;
      if (!fetch && h.history_root && h.history_root->has_parent_path())
        kept = h.history_root->parent_path() / "archive";
    }
    auto retry = h.footprint_retry.find(k);
    // Applies when the view start is already covered. If the view reaches further back than the
    // coverage, the normal path below runs instead, even with a retry pending.
    if (!in_flight && retry != h.footprint_retry.end() && c && *c <= a) {
      // Covered, but with failed parts: asked again once its back-off has passed.
      if (now_ms >= retry->second.due_ms)
        footprint_ask(ui, h, n, k, retry->second.from_sec, retry->second.to_sec, c, market, std::move(*inst),
                      std::move(kept));
      continue;
    }
    auto p = h.footprint_asks.find(k);
    // Coverage runs from its start onwards, so a start at or before the view's leaves nothing to
    // fetch. The waiting ask is dropped so that a later need begins a fresh wait.
    if (c && *c <= a) {
      if (p != h.footprint_asks.end()) h.footprint_asks.erase(p);
      continue;
    }
    if (in_flight) continue;
    // Waits for scrolling to settle. A start that moves later restarts the wait, one that moves
    // earlier keeps it. With 6000 noted at 1000 ms and the view at 5400 by 1200 ms, the request
    // goes out from 1350 ms on and begins at 5400.
    if (p == h.footprint_asks.end() || a > p->second.need_from_sec) {
      h.footprint_asks[k] = {a, now_ms};
      continue;
    }
    // A clock that has stepped back counts as no time waited, where a plain subtraction would wrap
    // and fire at once.
    uint64_t waited = now_ms > p->second.since_ms ? now_ms - p->second.since_ms : 0;
    if (waited < 350) continue;
    // Only the gap before the covered part is fetched: coverage from 6000 and a view from 4800 ask
    // for 4800 up to 6000. Without coverage the range has an open end.
    footprint_ask(ui, h, n, k, a, c ? *c : history_load::kOpenEnd, c, market, std::move(*inst), std::move(kept));
  }
}

// Raises the flag and leaves the key in footprint_jobs, so no new window is asked for it while the
// stopped job still counts as in flight. An unknown key is ignored.
void history_window_fetch_stop(HistoryPumpState& h, const std::string& key) {
  if (auto c = h.footprint_cancel.find(key); c != h.footprint_cancel.end() && c->second)
    c->second->store(true, std::memory_order_relaxed);
}

// ---- candle channels ----

void candle_channel_subscriptions(kit::UiContext& ui, HistoryPumpState& h) {
  std::vector<CandleChannel> list;
  for (const auto& [id, symbol] : chart_history_panels(ui)) {
    if (symbol.empty()) continue;
    // Candle channels are asked for venue 0 alone.
    if (history_panel_venue(ui, id) != 0) continue;
    uint64_t interval = texts::snap_interval_sec(std::max<uint64_t>(chart_settings_of(ui, id).interval_sec, 1));
    auto [bound, conn] = kit::panel_bound_connection_locked(*ui.shared_handles().settings, *ui.shared_handles().workspace, id);
    // Without a bound connection the field stays empty, and the command below then goes to any
    // connection.
    CandleChannel c{bound ? std::optional<uint64_t>(conn) : std::nullopt, symbol, interval};
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(std::move(c));
  }
  // Sorting makes the comparison with the stored list independent of panel order, so moving panels
  // about sends nothing.
  std::stable_sort(list.begin(), list.end());
  if (list == h.candle_channels) return;
  // Begins as the full list and loses the channels whose send failed. The stored list then differs
  // from the wanted one, so the next pass tries those again.
  std::vector<CandleChannel> store = list;
  for (const auto& c : list) {
    // Channels already asked are not sent again. One that no chart needs any more just drops out
    // of the list, and no command is sent for it.
    if (std::find(h.candle_channels.begin(), h.candle_channels.end(), c) != h.candle_channels.end()) continue;
    // This preset result stands when there is no command queue, so that case is logged and retried
    // like a closed one.
    Status sent = Error(ErrorKind::Closed, "closed");
    if (ui.shared_handles().adapter_commands) {
      adapters::AdapterCommandMessage msg{
          c.connection ? adapters::CommandTarget::of(*c.connection) : adapters::CommandTarget::any(),
          adapters::BridgeCandles{c.symbol, c.interval_sec}};
      sent = ui.shared_handles().adapter_commands->try_send(std::move(msg));
    }
    if (sent) {
      sub_log().info("candles: channel {} {}s asked", c.symbol, c.interval_sec);
    } else {
      sub_log().warn("candles: channel {} {}s not asked: {}", c.symbol, c.interval_sec,
                     sent.error().kind == ErrorKind::Busy ? "no available capacity" : "channel closed");
      store.erase(std::find(store.begin(), store.end(), c));
    }
  }
  h.candle_channels = std::move(store);
}

// ---- chart series cache ----

namespace {
// Shared by all held series through chart_series_bytes. It equals 32 * 1024 * 1024, which by the
// estimate below is room for roughly 599,000 candles.
constexpr uint64_t kSeriesBudget = 33554432;
// An estimate from the candle count: 1000 candles cost 64 + 56 * 1000 = 56064. The saturating
// helpers keep a huge count from wrapping to a small cost.
uint64_t series_cost(const core::CandleSeries& s) { return sat_add(64, sat_mul(56, s.candles.size())); }
}  // namespace

// Replaces the series under the key, marks it loaded, evicts older series while over budget, then
// passes the candles on to the market store.
void chart_series_store(kit::UiContext& ui, HistoryPumpState& h, const HKey& key, core::CandleSeries series) {
  // Taken before the series is moved into the map, because the market store update at the end
  // still needs the candles.
  std::vector<core::Candle> copy = series.candles;
  h.loaded_keys.insert(key);
  if (auto old = h.chart_series.find(key); old != h.chart_series.end()) {
    // The cost is worked out from the present length, which merges may have changed since it was
    // counted. Stopping at 0 keeps the unsigned total from wrapping.
    uint64_t c = series_cost(old->second);
    h.chart_series_bytes = h.chart_series_bytes > c ? h.chart_series_bytes - c : 0;
    h.chart_series.erase(old);
  }
  h.chart_series_bytes = sat_add(h.chart_series_bytes, series_cost(series));
  h.chart_series[key] = std::move(series);
  // Moves the key to the back, so the front is the series stored longest ago. Reading a series
  // does not change its place.
  std::erase(h.chart_series_order, key);
  h.chart_series_order.push_back(key);
  // The new key is at the back and the loop stops at one entry, so the series just stored stays
  // even when it exceeds the budget alone.
  while (h.chart_series_bytes > kSeriesBudget && h.chart_series_order.size() >= 2) {
    HKey k = h.chart_series_order.front();
    h.chart_series_order.erase(h.chart_series_order.begin());
    // A series with a running job is not evicted. It goes to the back and eviction ends for this
    // call, so the total can stay above the budget until a later store.
    if (h.candle_jobs.count(k)) {
      h.chart_series_order.push_back(std::move(k));
      break;
    }
    auto it = h.chart_series.find(k);
    if (it == h.chart_series.end()) continue;
    uint64_t c = series_cost(it->second);
    h.chart_series_bytes = h.chart_series_bytes > c ? h.chart_series_bytes - c : 0;
    h.chart_series.erase(it);
    // Without its loaded mark, chart_series_requests reads the series from disk again if a chart
    // still needs it.
    h.loaded_keys.erase(k);
    hlog().info("chart history: {} {} evicted from the hot window", k.symbol, history_load::history_tf_label(k.interval_sec));
  }
  if (!copy.empty()) history_candles_to_market(ui.shared_handles().market_store, ui.tick_unix_seconds(), key, copy);
}

// Starts an empty series when none is held, so a page can arrive before any stored data. Saving is
// left to the caller.
core::MergeStats chart_series_merge_page(HistoryPumpState& h, const HKey& key, const std::vector<core::Candle>& candles,
                                         uint64_t now_sec) {
  auto it = h.chart_series.find(key);
  if (it == h.chart_series.end())
    it = h.chart_series
             .emplace(key, core::candle_series_new(key.symbol, std::max<uint64_t>(key.interval_sec, 1),
                                                   h.chart_series_max_len))
             .first;
  return core::history_merge_bars(it->second, candles, now_sec);
}

// Returns what the store's merge reports, or 0 when there are no candles, the source text is
// unknown or the store is poisoned.
uint64_t history_candles_to_market(const core::SharedMarketStore& store, uint64_t now_sec, const HKey& key,
                                   const std::vector<core::Candle>& candles) {
  if (candles.empty()) return 0;
  auto src = history_load::source_of_text(key.source);
  if (!src) return 0;
  std::vector<core::Bar> bars;
  bars.reserve(candles.size());
  for (const auto& c : candles) bars.push_back({c.time, c.open, c.high, c.low, c.close, c.volume, c.trades});
  // The bars are converted before this point, so the write lock covers just the merge.
  auto m = store->write();
  if (m.poisoned()) return 0;
  return core::market_store_merge_bars(*m, *src, key.symbol, key.interval_sec, bars, now_sec);
}

// Writes on the calling thread and does nothing without a root or a held series. A failed write is
// logged and the series stays in memory.
void chart_series_save(kit::UiContext& ui, HistoryPumpState& h, const HKey& key) {
  auto it = h.chart_series.find(key);
  if (!h.history_root || it == h.chart_series.end()) return;
  Instant t0 = ui.time_source().now();
  Status st = core::history_segment_write(*h.history_root, key.source, key.symbol, it->second);
  auto label = history_load::history_tf_label(key.interval_sec);
  if (st) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ui.time_source().now() - t0).count();
    hlog().info("chart history: {} {} store saved ({} candle(s), venue {}) in {} ms", key.symbol, label,
                it->second.candles.size(), key.source, ms);
  } else {
    hlog().warn("chart history: {} {} container save failed: {}", key.symbol, label, st.error().message);
  }
}

// ---- earlier pages ----

bool chart_page_request(kit::UiContext& ui, HistoryPumpState& h, HKey key, uint8_t market,
                        history_load::InstrumentRef instrument, uint64_t end_sec) {
  // Loads and pages share candle_jobs, so a series has at most one of either running. The false
  // return tells the caller that nothing was started.
  if (h.candle_jobs.count(key) || !h.history_tx) return false;
  h.candle_jobs.insert(key);
  h.page_states[key] = PageState::InFlight;
  history_load::JobChartPage job;
  job.end_sec = end_sec;
  // The interval is read before the key is moved into the job on the next line.
  job.interval_sec = key.interval_sec;
  job.key = std::move(key);
  job.instrument = std::move(instrument);
  job.market = market;
  h.spawn(ui, h, std::move(job), *h.history_tx);
  return true;
}

// The earlier of the held series' first candle and the chart's first loaded bar: 5000 and 4000
// give 4000, so the page does not repeat bars already present. With neither there is no point to
// page back from, and none is returned.
std::optional<uint64_t> chart_page_end(kit::UiContext& ui, const HistoryPumpState& h, const HKey& key,
                                       uint64_t panel_id) {
  std::optional<uint64_t> a, b;
  if (auto s = h.chart_series.find(key); s != h.chart_series.end() && !s->second.candles.empty())
    a = s->second.candles.front().time;
  if (h.chart_view.first_loaded_bar) b = h.chart_view.first_loaded_bar(ui, panel_id);
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

// Venue 0 gives none here, so chart_load_earlier does nothing for it.
std::optional<uint8_t> binance_market_of_venue(uint8_t venue) {
  if (venue == 1) return history_load::kMarketFutures;
  if (venue == 2) return history_load::kMarketSpot;
  return std::nullopt;
}

namespace {

// Key, market byte, instrument and end of the page before a chart's oldest candle.
struct PageAsk {
  HKey key;
  uint8_t market;
  history_load::InstrumentRef inst;
  uint64_t end;
};
// Any missing part gives none. key_out is filled before the later checks, so a caller can learn
// the key even when no page can be asked.
std::optional<PageAsk> page_ask_for(kit::UiContext& ui, const HistoryPumpState& h, uint64_t panel_id, std::optional<HKey>* key_out = nullptr) {
  auto key = connection_data_source_keys(ui, panel_id);
  if (key_out) *key_out = key;
  if (!key) return std::nullopt;
  auto market = binance_market_of_venue(history_panel_venue(ui, panel_id));
  if (!market) return std::nullopt;
  auto src = history_load::source_of_text(key->source);
  if (!src) return std::nullopt;
  auto inst = history_instrument_ref(ui, *src, key->symbol);
  if (!inst) return std::nullopt;
  auto end = chart_page_end(ui, h, *key, panel_id);
  if (!end) return std::nullopt;
  return PageAsk{*key, *market, std::move(*inst), *end};
}
}  // namespace

// Does not look at page_states, unlike the automatic path in serve_loaded_series, so a series
// marked Exhausted is asked again. A job already running for the key still blocks it.
void chart_load_earlier(kit::UiContext& ui, HistoryPumpState& h, uint64_t panel_id) {
  if (auto ask = page_ask_for(ui, h, panel_id))
    chart_page_request(ui, h, std::move(ask->key), ask->market, std::move(ask->inst), ask->end);
}

// ---- chart series history requests ----

namespace {

// What one chart series needs: the span of bars the store holds, whether the view wants more
// before them, and the venue's market byte (none: no history for that venue).
struct SeriesNeed {
  std::optional<uint64_t> newest, oldest;
  HKey key;
  bool need_more = false;
  std::optional<uint8_t> market;
};

// The venue of the panel's trading account, as the store files its instrument.
uint8_t panel_account_venue(kit::UiContext& ui, uint64_t id) {
  uint8_t account = kit::kNoVenue;
  auto s = ui.shared_handles().settings->read();
  auto ws = ui.shared_handles().workspace->read();
  if (!s.poisoned() && !ws.poisoned()) {
    if (const model::PanelState* p = model::workspace_panel(*ws, id)) account = kit::account_venue(s->connection.items, *p);
  }
  return account;
}

SeriesNeed series_need(kit::UiContext& ui, const HistoryPumpState& h, uint64_t id, const std::string& symbol,
                       const HKey& key) {
  settings::ChartSettings cs = chart_settings_of(ui, id);
  SeriesNeed n;
  n.key = key;
  // Used when the chart view gives no figures of its own; values from the hook replace these
  // unclamped.
  uint64_t visible = std::clamp<uint64_t>(cs.visible_candles, 8, 600), offset = 0;
  if (auto vo = h.chart_view.visible_and_offset ? h.chart_view.visible_and_offset(ui, id, cs) : std::nullopt) {
    visible = vo->first;
    offset = vo->second;
  }
  const uint8_t account = panel_account_venue(ui, id);
  {
    auto m = ui.shared_handles().market_store->read();
    if (!m.poisoned()) {
      const core::MarketState* st = kit::instrument_for_panel_locked(*m, account, symbol);
      const core::BarSeries* bs = st ? bars_of(*st, key.interval_sec) : nullptr;
      if (bs && (!bs->closed.empty() || bs->current)) {
        // The forming bar sets the span only when there is no closed bar.
        n.newest = bs->closed.empty() ? bs->current->time : bs->closed.back().time;
        n.oldest = bs->closed.empty() ? bs->current->time : bs->closed.front().time;
        uint64_t count = bs->closed.size() + (bs->current ? 1 : 0);
        // The guard above makes count at least 1, so the subtraction cannot wrap. With 150 bars
        // and 100 visible, an offset of 49 is still enough (149 < 149 fails) and 50 asks for more.
        n.need_more = count - 1 < offset + visible;
      }
    }
  }
  uint8_t venue = history_panel_venue(ui, id);
  if (venue == 1) n.market = history_load::kMarketFutures;
  else if (venue == 2) n.market = history_load::kMarketSpot;
  else if (venue == 0) n.market = history_load::kMarketQuik;
  return n;
}

// One need per series key, in the order of the chart panels.
std::vector<SeriesNeed> series_needs(kit::UiContext& ui, const HistoryPumpState& h) {
  std::vector<SeriesNeed> needs;
  for (const auto& [id, symbol] : chart_history_panels(ui)) {
    if (symbol.empty()) continue;
    auto key = connection_data_source_keys(ui, id);
    if (!key) continue;
    // When charts share a key, the first panel's view decides whether more bars are wanted.
    if (std::any_of(needs.begin(), needs.end(), [&](const SeriesNeed& n) { return n.key == *key; })) continue;
    needs.push_back(series_need(ui, h, id, symbol, *key));
  }
  return needs;
}

// The store's closed bars merged into the held series once they run 100 bars past it, and
// saved when that changed it.
bool top_up_series(kit::UiContext& ui, HistoryPumpState& h, const SeriesNeed& n,
                   std::map<HKey, core::CandleSeries>::iterator held, const std::optional<core::MarketSource>& src) {
  const HKey& key = n.key;
  bool top_up = n.newest && held != h.chart_series.end() && src;
  if (top_up && !held->second.candles.empty()) {
    uint64_t last = held->second.candles.back().time;
    // The first comparison keeps the subtraction from wrapping. At 60 s bars the gap must reach
    // 6000 s, so a series ending at 10000 is topped up once the store reaches 16000. An empty held
    // series skips this test.
    top_up = *n.newest > last && *n.newest - last >= sat_mul(100, std::max<uint64_t>(key.interval_sec, 1));
  }
  if (!top_up) return false;
  // Bars are copied under the read lock, and the merge and the disk write happen after it is
  // released.
  std::vector<core::Candle> bars;
  {
    auto m = ui.shared_handles().market_store->read();
    if (!m.poisoned()) {
      if (const core::MarketState* st = core::market_store_find(*m, *src, key.symbol)) {
        if (const core::BarSeries* bs = bars_of(*st, key.interval_sec))
          for (const auto& b : bs->closed) bars.push_back(candle_of(b));
      }
    }
  }
  if (bars.empty()) return false;
  core::MergeStats ms = core::history_merge_bars(held->second, bars, ui.tick_unix_seconds());
  // A merge that altered nothing skips the save, which would otherwise rewrite the same data.
  if (ms.inserted + ms.replaced + ms.trimmed == 0) return false;
  chart_series_save(ui, h, key);
  return true;
}

// A loaded series: topped up from the store, then (venues with pages) the page before its
// oldest bar asked for when the view wants more; QUIK series have no earlier pages.
bool serve_loaded_series(kit::UiContext& ui, HistoryPumpState& h, const SeriesNeed& n) {
  const HKey& key = n.key;
  auto held = h.chart_series.find(key);
  auto src = history_load::source_of_text(key.source);
  bool changed = top_up_series(ui, h, n, held, src);
  if (*n.market == history_load::kMarketQuik) {
    // Turns the InFlight mark set by start_series_load into Exhausted. Only that step counts as a
    // change, so later passes do not report one for it.
    auto& st = h.page_states[key];
    if (st != PageState::Exhausted) {
      st = PageState::Exhausted;
      changed = true;
    }
    return changed;
  }
  // A series seen for the first time starts as Idle. InFlight and Exhausted both end here, which
  // keeps each pass from asking for the same page again.
  PageState st = h.page_states.try_emplace(key, PageState::Idle).first->second;
  if (!n.need_more || (st != PageState::Idle && st != PageState::More)) return changed;
  std::optional<history_load::InstrumentRef> inst;
  if (src) inst = history_instrument_ref(ui, *src, key.symbol);
  if (!inst) {
    // The insert succeeds once per key, so the warning is not repeated on every pass. The mark is
    // cleared when the instrument appears, and a later loss warns again.
    if (h.chart_waiting_warned.insert(key).second)
      hlog().warn("chart history: {} {} — no {} record yet, waiting for the connection", key.symbol,
                  history_load::history_tf_label(key.interval_sec), key.source);
    return changed;
  }
  h.chart_waiting_warned.erase(key);
  std::optional<uint64_t> before;
  if (held != h.chart_series.end() && !held->second.candles.empty()) {
    before = held->second.candles.front().time;
    // The store may hold older bars than the series, so the page ends at the earlier of the two
    // starts.
    if (n.oldest) before = std::min(*before, *n.oldest);
  } else {
    before = n.oldest;
  }
  if (!before) return changed;
  if (chart_page_request(ui, h, key, *n.market, std::move(*inst), *before)) changed = true;
  return changed;
}

// A series not loaded yet: its stored container read on the history worker (none to read:
// taken as loaded).
void start_series_load(kit::UiContext& ui, HistoryPumpState& h, const SeriesNeed& n) {
  const HKey& key = n.key;
  // The read is still running; a second one would be started on each pass without this check.
  if (h.candle_jobs.count(key)) return;
  if (*n.market == history_load::kMarketQuik) h.page_states.try_emplace(key, PageState::InFlight);
  // With nothing to read, the key is marked loaded and the next pass goes on to
  // serve_loaded_series. There the store's oldest bar is the starting point for pages.
  if (!h.history_root || !h.history_tx) {
    h.loaded_keys.insert(key);
    return;
  }
  h.candle_jobs.insert(key);
  history_load::JobHydrate job{key, key.interval_sec, *h.history_root};
  h.spawn(ui, h, std::move(job), *h.history_tx);
}

}  // namespace

// Returns true when a series was topped up, a page was asked or a page state changed. Starting a
// load does not count.
bool chart_series_requests(kit::UiContext& ui, HistoryPumpState& h) {
  bool changed = false;
  for (const SeriesNeed& n : series_needs(ui, h)) {
    // The helpers below dereference the market without a test, so needs without one must be
    // skipped here.
    if (!n.market) continue;
    if (h.loaded_keys.count(n.key)) {
      if (serve_loaded_series(ui, h, n)) changed = true;
    } else {
      start_series_load(ui, h, n);
    }
  }
  return changed;
}

// ---- the pump ----

bool history_pump(kit::UiContext& ui, HistoryPumpState& h, uint64_t now_secs) {
  // Repeats on each pass until startup_check_done is set.
  if (!h.startup_check_done) history_startup_check(ui, h);
  footprint_window_requests(ui, h);
  candle_channel_subscriptions(ui, h);
  // Polled before the series requests, so whatever the results change in h is already seen when
  // this pass works out what each chart needs.
  bool took = history_poll_results(ui, h, now_secs);
  bool changed = false;
  if (h.history_root || h.history_tx) changed = chart_series_requests(ui, h);
  // Both steps have run by now; joining them earlier with a short-circuit would skip the series
  // requests whenever results came in.
  return took || changed;
}

}  // namespace korvid::ui::history
