// The result intake and its handlers, go-to-time and go-to-date, check, clear and repair of the
// stored data and the start-up data check.
#include <algorithm>

#include <fmt/format.h>

#include "korvid/core/history_container.h"
#include "korvid/core/history_paths.h"
#include "korvid/core/history_segment.h"
#include "korvid/history_load/archive_plan.h"
#include "korvid/ui/history/pump.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/kit/venue.h"
#include "korvid/ui/model/workspace.h"
#include "korvid/util/utf8.h"
#include "korvid/util/log.h"

namespace korvid::ui::history {

using HKey = history_load::SeriesKey;

namespace {

spdlog::logger& hlog() { return log::get("korvid::ui::render::app::history"); }
std::string_view tf(const HKey& k) { return history_load::history_tf_label(k.interval_sec); }
// Two seconds earlier, held at 0 so that small values do not wrap around.
uint64_t minus2(uint64_t t) { return t > 2 ? t - 2 : 0; }

constexpr uint64_t kRetryFirstMs = 60'000;
constexpr uint64_t kRetryMaxMs = 30 * 60'000;

}  // namespace

// ---- intake ----

bool history_poll_results(kit::UiContext& ui, HistoryPumpState& h, uint64_t now_secs) {
  if (!h.history_rx) return false;
  // The channel is drained into a batch before the first handler runs, so results that arrive
  // during the handling wait for the next call. The return value tells the caller whether anything
  // was taken.
  std::vector<history_load::HistoryResult> batch;
  while (auto r = h.history_rx->try_recv()) batch.push_back(std::move(*r));
  if (batch.empty()) return false;
  for (auto& r : batch) {
    std::visit(
        [&](auto&& m) {
          using T = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<T, history_load::Hydrated>) take_hydrated(ui, h, std::move(m));
          else if constexpr (std::is_same_v<T, history_load::ChartPageResult>) take_chart_page(ui, h, std::move(m), now_secs);
          else if constexpr (std::is_same_v<T, history_load::CheckVerdict>) take_check_verdict(h, std::move(m));
          else if constexpr (std::is_same_v<T, history_load::StartupCheckResult>)
            take_startup_check(ui, h, std::move(m), now_secs);
          else if constexpr (std::is_same_v<T, history_load::RepairPlan>) take_repair_plan(ui, h, std::move(m));
          else if constexpr (std::is_same_v<T, history_load::FootprintPartial>) take_footprint_partial(ui, h, std::move(m));
          else take_footprint_window(ui, h, std::move(m), now_secs);
        },
        r);
  }
  // Runs once per batch, after the page states are up to date: a pending go-to then sees the pages
  // just merged and either scrolls or asks for the next one.
  continue_go_to(ui, h);
  return true;
}

// ---- candle results ----

void take_hydrated(kit::UiContext& ui, HistoryPumpState& h, history_load::Hydrated msg) {
  // The key leaves the job set on every outcome; a key left behind would make the start-up check
  // skip it as already in work.
  h.candle_jobs.erase(msg.key);
  const auto& c = msg.series.candles;
  hlog().info("chart history: {} {} hydrated {} candle(s) ({}..{}) in {} ms", msg.key.symbol, tf(msg.key), c.size(),
              c.empty() ? 0 : c.front().time, c.empty() ? 0 : c.back().time, msg.ms);
  chart_series_store(ui, h, msg.key, std::move(msg.series));
}

void take_chart_page(kit::UiContext& ui, HistoryPumpState& h, history_load::ChartPageResult msg, uint64_t now_secs) {
  h.candle_jobs.erase(msg.key);
  if (msg.error) {
    hlog().warn("chart history: {} {} page failed: {} ({} ms)", msg.key.symbol, tf(msg.key), *msg.error, msg.ms);
    // A failed page is remembered as a state, not retried here; a go-to waiting on this key gives
    // up when it reads it.
    h.page_states[msg.key] = PageState::Failed;
    return;
  }
  size_t n = msg.candles.size();
  core::MergeStats ms = chart_series_merge_page(h, msg.key, msg.candles, now_secs);
  uint64_t taken = history_candles_to_market(ui.shared_handles().market_store, ui.tick_unix_seconds(), msg.key, msg.candles);
  // A page shorter than a full one means the source has nothing earlier, and a trimmed merge means
  // the series has no room for more. Either way paging back ends for this key.
  bool last = n < history_load::kChartPageCandles || ms.trimmed > 0;
  hlog().info("chart history: {} {} {} page: {} candle(s), +{} inserted, {} live dropped, {} trimmed, {} ms",
              msg.key.symbol, tf(msg.key), last ? "last" : "earlier", n, taken, ms.live_dropped, ms.trimmed, msg.ms);
  // An empty page that changed nothing is not written to the store again.
  if (n > 0 || ms.inserted + ms.replaced + ms.trimmed > 0) chart_series_save(ui, h, msg.key);
  h.page_states[msg.key] = last ? PageState::Exhausted : PageState::More;
}

void take_startup_check(kit::UiContext& ui, HistoryPumpState& h, history_load::StartupCheckResult msg, uint64_t now_secs) {
  h.candle_jobs.erase(msg.key);
  if (msg.error) {
    hlog().warn("startup data check: {} {} failed: {} ({} ms)", msg.key.symbol, tf(msg.key), *msg.error, msg.ms);
    return;
  }
  // Read before the series is moved into the store below; the fetched page is compared with this
  // time.
  uint64_t newest = msg.series.candles.empty() ? 0 : msg.series.candles.back().time;
  uint64_t step = std::max<uint64_t>(msg.key.interval_sec, 1);
  std::vector<core::Candle> fresh;
  for (const auto& c : msg.page) {
    // The end of a candle saturates at the largest value, so a huge start time cannot wrap round
    // and pass as closed.
    uint64_t end = c.time > UINT64_MAX - step ? UINT64_MAX : c.time + step;
    // Takes only candles newer than the stored ones and already closed. With step 60, newest 600
    // and now 725, the candle at 660 ends at 720 and is taken, while the one at 720 ends at 780
    // and is left out.
    if (c.time > newest && end <= now_secs) fresh.push_back(c);
  }
  // The stored series goes in first, so that the fresh candles are merged onto it and the save
  // below writes both.
  chart_series_store(ui, h, msg.key, std::move(msg.series));
  if (!fresh.empty()) {
    chart_series_merge_page(h, msg.key, fresh, now_secs);
    history_candles_to_market(ui.shared_handles().market_store, ui.tick_unix_seconds(), msg.key, fresh);
    chart_series_save(ui, h, msg.key);
    hlog().info("startup data check: {} {} — +{} new candle(s) ({} ms)", msg.key.symbol, tf(msg.key), fresh.size(),
                msg.ms);
  } else {
    hlog().info("startup data check: {} {} — up to date ({} ms)", msg.key.symbol, tf(msg.key), msg.ms);
  }
}

// ---- check verdicts ----

void take_check_verdict(HistoryPumpState& h, history_load::CheckVerdict msg) {
  // Guards the unsigned counter against wrapping when a verdict arrives with no check pending, for
  // instance one left over from an earlier check.
  if (h.check_pending > 0) --h.check_pending;
  if (msg.comparison && !msg.error) {
    using K = core::CandleComparison;
    // Only a match counts as good. Nothing stored, nothing comparable and a mismatch all count as
    // problems, and all three lead to the store being set aside.
    if (msg.comparison->kind == K::Matched) {
      ++h.check_ok;
      hlog().info("check data: {} {} — {} ({} ms)", msg.key.symbol, tf(msg.key), "совпадает", msg.ms);
    } else {
      ++h.check_problems;
      std::string_view text = msg.comparison->kind == K::NothingStored       ? "пусто"
                              : msg.comparison->kind == K::NothingComparable ? "нет пересечения"
                                                                             : "УСТАРЕЛО";
      hlog().warn("check data: {} {} — {} ({} ms), store set aside", msg.key.symbol, tf(msg.key), text, msg.ms);
      if (h.history_root) {
        // Three outcomes: an error is logged, true means the instrument's store was moved, and
        // false leads to the single timeframe file being tried instead.
        auto moved = core::history_store_set_aside(*h.history_root, msg.key.source, msg.key.symbol);
        if (!moved) {
          hlog().warn("check data: cannot set aside {} {}: {}", msg.key.source, msg.key.symbol, moved.error().message);
        } else if (!*moved) {
          std::filesystem::path p = core::history_timeframe_path(*h.history_root, msg.key.symbol, msg.key.interval_sec);
          std::error_code ec;
          // Only a file under the resolved root is moved.
          if (std::filesystem::status(p, ec).type() != std::filesystem::file_type::not_found && !ec &&
              p.parent_path().string().starts_with(h.history_root->string())) {
            std::filesystem::path q = p;
            // The file is renamed, not deleted, so its data stays on disk under the new extension.
            // A failed rename is only logged.
            q.replace_extension("stale");
            std::filesystem::rename(p, q, ec);
            if (ec) hlog().warn("check data: cannot set aside {}: {}", p.string(), ec.message());
            else hlog().warn("check data: set aside {} -> {}", p.string(), q.string());
          }
        }
      }
      // The in-memory series and its marks are dropped even when setting the files aside failed.
      h.loaded_keys.erase(msg.key);
      h.chart_series.erase(msg.key);
      h.page_states.erase(msg.key);
    }
  } else {
    // A failed fetch counts as a problem but leaves the store and the loaded series alone, since
    // it says nothing about the stored data.
    ++h.check_problems;
    hlog().warn("check data: {} {} — fetch failed: {}", msg.key.symbol, tf(msg.key),
                msg.error ? *msg.error : std::string("no page"));
  }
  if (h.check_pending == 0)
    hlog().info("check data: done — {} ok, {} problem(s)", h.check_ok, h.check_problems);
}

// ---- repair plan ----

void take_repair_plan(kit::UiContext& ui, HistoryPumpState& h, history_load::RepairPlan msg) {
  if (!h.history_root) return;
  for (auto& r : msg.ranges) {
    if (!r.candles) {
      hlog().warn("check data: {} {} {} {}..={} is named and not refilled (the book is never recorded, U-136)",
                  r.source, r.symbol, r.name, r.first, r.last);
      continue;
    }
    core::MarketSource src;
    uint8_t market;
    std::string_view text;
    // Both spellings of a source are accepted; the job gets the one constant text for it, along
    // with the matching market number.
    if (r.source == "binance:futures" || r.source == "binance_futures") {
      src = core::MarketSource::BinanceFutures, market = history_load::kMarketFutures, text = history_load::kSourceFutures;
    } else if (r.source == "binance:spot" || r.source == "binance_spot") {
      src = core::MarketSource::BinanceSpot, market = history_load::kMarketSpot, text = history_load::kSourceSpot;
    } else {
      hlog().warn("check data: {} {} — the venue has no REST history, its damage stays reported", r.source, r.symbol);
      continue;
    }
    auto inst = history_instrument_ref(ui, src, r.symbol);
    // Without an instrument reference no job can be built; the range is logged and the loop goes
    // on to the others.
    if (!inst) {
      hlog().warn("check data: {} has no meta yet — its damaged range {}..={} waits", r.symbol, r.first, r.last);
      continue;
    }
    // Tested inside the loop, so the warnings above are logged for every range even when there is
    // no channel to send results through.
    if (!h.history_tx) continue;
    history_load::JobRepairCandles job{*h.history_root, std::string(text), r.symbol, std::move(*inst), r.interval,
                                  r.first, r.last, market};
    h.spawn(ui, h, std::move(job), *h.history_tx);
  }
}

// ---- footprint lines ----

void footprint_release_handles(HistoryPumpState& h, const std::string& key) {
  h.footprint_progress.erase(key);
  h.footprint_cancel.erase(key);
}

namespace {

// Releases the job's handles once the line covers what the chart shows.
void release_when_covered(kit::UiContext& ui, HistoryPumpState& h, const std::string& k, const history_load::SeriesKey& key,
                          uint64_t bucket) {
  // The index operator would create a missing line; the caller stores the line under this key
  // first.
  const FootprintLine& line = h.footprint_lines[k];
  if (line.bars.empty()) return;
  for (const auto& n : footprint_needs(ui)) {
    if (n.source != key.source || n.symbol != key.symbol || n.bucket_sec != bucket) continue;
    uint64_t b = std::max<uint64_t>(bucket, 1);
    // The last bar covers time up to its start plus the bucket. With bucket 60 and bars 600..1140
    // the line ends at 1200, which covers a view of 600..1200.
    uint64_t end = line.bars.back().time > UINT64_MAX - b ? UINT64_MAX : line.bars.back().time + b;
    if (line.bars.front().time <= n.view_from_sec && end >= n.view_to_sec) footprint_release_handles(h, k);
    // The first need that matches source, symbol and bucket decides; later ones for the same key
    // are not looked at.
    return;
  }
}

// Splices an answer for [from, to) into a line: the line's bars before `from`, the answer's
// bars of its window, then the line's bars from `to` on.
void splice_bars(FootprintLine& l, std::vector<core::FootprintBar> bars, uint64_t from, uint64_t to) {
  std::vector<core::FootprintBar> out;
  // For example, line bars 0, 60, 120, 180 and an answer for [60, 180) holding 60 and 120 give 0,
  // the answer's 60 and 120, then 180. Old bars inside the window are dropped even where the
  // answer has none for them.
  out.reserve(l.bars.size() + bars.size());
  for (auto& b : l.bars)
    if (b.time < from) out.push_back(std::move(b));
  for (auto& b : bars)
    if (b.time >= from && b.time < to) out.push_back(std::move(b));
  // The second test matters when `to` lies before `from`: the first loop has already moved out the
  // bars before `from`, and they must not be pushed again as emptied values.
  for (auto& b : l.bars)
    if (b.time >= to && b.time >= from) out.push_back(std::move(b));
  l.bars = std::move(out);
  // The start only moves back, so an answer for a newer window does not shorten the range the line
  // covers.
  l.start_sec = std::min(from, l.start_sec);
}

}  // namespace

void take_footprint_partial(kit::UiContext& ui, HistoryPumpState& h, history_load::FootprintPartial msg) {
  // An empty partial changes nothing; the code below also relies on there being a first bar.
  if (msg.bars.empty()) return;
  uint64_t t = minus2(unix_seconds(ui.time_source().system_now()));
  hlog().info("footprint partial: {} {} — {} bar(s) ready", msg.key.source, msg.key.symbol, msg.bars.size());
  uint64_t bucket = msg.interval_sec;
  std::string k = footprint_key(msg.key.source, msg.key.symbol, bucket);
  auto it = h.footprint_lines.find(k);
  if (it == h.footprint_lines.end()) {
    FootprintLine l;
    // A new line starts at its first ready bar, because the rest of the window is still loading.
    // The final answer moves the start back to the window's own through the splice.
    l.start_sec = msg.bars.front().time;
    l.bars = std::move(msg.bars);
    l.updated_sec = t;
    h.footprint_lines.emplace(k, std::move(l));
  } else {
    FootprintLine& l = it->second;
    // A partial carries its window: it is spliced like the final answer, so a backward
    // extension's partial never wipes the newer bars of the line.
    uint64_t from = std::min(msg.from_sec, msg.bars.front().time);
    // The window's start is worked out in the statement before, since the bars are moved away
    // here.
    splice_bars(l, std::move(msg.bars), from, msg.to_sec);
    l.updated_sec = t;
    ++l.revision;
  }
  // Can free the job's progress and cancel entries before the final answer comes; the job itself
  // stays listed until then.
  release_when_covered(ui, h, k, msg.key, bucket);
}

void take_footprint_window(kit::UiContext& ui, HistoryPumpState& h, history_load::FootprintWindowResult msg,
                           uint64_t now_secs) {
  uint64_t bucket = msg.interval_sec;
  std::string k = footprint_key(msg.key.source, msg.key.symbol, bucket);
  auto& out = msg.outcome;
  // Ends the bookkeeping of this key: the job, its progress and cancel entries, and the ask. It
  // runs for stopped and finished windows alike, otherwise the key would look busy for good.
  auto free_key = [&] {
    h.footprint_jobs.erase(k);
    footprint_release_handles(h, k);
    h.footprint_asks.erase(k);
  };
  // A stopped window returns from this branch, so its bars are not spliced and the retry entry is
  // left as it was.
  if (out.stopped) {
    free_key();
    auto st = h.footprint_stops.find(k);
    if (st != h.footprint_stops.end() && st->second != msg.from_sec) h.footprint_stops.erase(st);
    else h.footprint_stops[k] = msg.from_sec;
    hlog().info("footprint window: {} {} {}s — stopped by the reader, the line keeps its bars", msg.key.source,
                msg.key.symbol, bucket);
    return;
  }
  if (out.live_day_cut)
    hlog().info("footprint window: {} {} — the live day was cut by the page budget, older bars stay muted",
                msg.key.source, msg.key.symbol);
  uint64_t u = minus2(now_secs);
  auto it = h.footprint_lines.find(k);
  if (it == h.footprint_lines.end()) {
    FootprintLine l;
    l.earliest_print = out.earliest;
    l.bars = std::move(out.bars);
    l.start_sec = msg.from_sec;
    l.updated_sec = u;
    l.source = static_cast<uint8_t>(out.source);
    h.footprint_lines.emplace(k, std::move(l));
  } else {
    FootprintLine& l = it->second;
    splice_bars(l, std::move(out.bars), msg.from_sec, msg.to_sec);
    // Keeps the earlier of the two times when both are known, or the only one there is; an answer
    // without one does not erase what the line knows.
    if (out.earliest) l.earliest_print = l.earliest_print ? std::min(*l.earliest_print, *out.earliest) : out.earliest;
    ++l.revision;
    l.updated_sec = u;
    // Answers from differing sources leave 3 here, and later answers do not turn it back.
    if (l.source != static_cast<uint8_t>(out.source)) l.source = 3;
  }
  free_key();
  // A window with failed parts is asked again after 60 s, then after twice as long, up to 30 min.
  if (out.failed_parts > 0) {
    uint64_t now_ms = unix_millis(ui.time_source().system_now());
    auto r = h.footprint_retry.find(k);
    // The delay doubles on each failure in a row: 60, 120, 240, 480, 960 and then 1800 seconds,
    // where the cap cuts 1920.
    uint64_t delay = r == h.footprint_retry.end() ? kRetryFirstMs : std::min(r->second.delay_ms * 2, kRetryMaxMs);
    h.footprint_retry[k] = {msg.from_sec, msg.to_sec, now_ms + delay, delay};
  } else {
    // A complete answer forgets the delay, so a later failure starts again from 60 s.
    h.footprint_retry.erase(k);
  }
}

// ---- go-to ----

bool chart_scroll_to_time(kit::UiContext& ui, uint64_t panel_id, uint64_t time_sec) {
  const auto& hook = ui.history_state().chart_view.scroll_to_time;
  // Returns false when no hook is set, which callers treat like a time that is not loaded yet.
  return hook != nullptr && hook(ui, panel_id, time_sec);
}

namespace {
void give_up_go_to(HistoryPumpState& h) {
  h.go_to.reset();
  // The not-found mark is set only while the input field is still open; after it was closed there
  // is nowhere to show it.
  if (h.go_to_input) h.go_to_not_found = true;
}
}  // namespace

void continue_go_to(kit::UiContext& ui, HistoryPumpState& h) {
  if (!h.go_to) return;
  GoToRequest& g = *h.go_to;
  HKey key = history_load::series_key_new(g.source, g.symbol, g.interval_sec);
  // Scrolling is tried before the page state is looked at, because the last page of a series may
  // be the very one that holds the wanted time.
  if (chart_scroll_to_time(ui, g.panel_id, g.anchor_sec)) {
    // This destroys the request that `g` refers to, so nothing may read `g` after it.
    h.go_to.reset();
    h.go_to_input.reset();
    return;
  }
  auto st = h.page_states.find(key);
  PageState s = st == h.page_states.end() ? PageState::Idle : st->second;
  // One page at a time: the request waits for the running page, whose result brings control back
  // here.
  if (s == PageState::InFlight) return;
  // The counter starts at 0 when Enter sends the first page. Requests follow here while it is 0 to
  // 19, so at most 20 more are made before the search gives up.
  if (s == PageState::Exhausted || s == PageState::Failed || g.attempts > 19) return give_up_go_to(h);
  auto market = binance_market_of_venue(history_panel_venue(ui, g.panel_id));
  // Unlike giving up, a plain return keeps the request, and the next batch of results tries it
  // again.
  if (!market) return;
  auto src = history_load::source_of_text(g.source);
  if (!src) return;
  auto inst = history_instrument_ref(ui, *src, g.symbol);
  if (!inst) return;
  auto end = chart_page_end(ui, h, key, g.panel_id);
  if (!end) return give_up_go_to(h);
  if (g.attempts < UINT32_MAX) ++g.attempts;
  chart_page_request(ui, h, key, *market, std::move(*inst), *end);
}

bool go_to_date_key(kit::UiContext& ui, HistoryPumpState& h, const kit::KeyContext& k) {
  // The return value says whether the key was consumed. Releases, a closed field and a window
  // without the panel all return false and leave the key to others.
  if (!k.event || !k.event->pressed) return false;
  const bool escape = k.edit.escape, enter = k.edit.enter;
  if (!h.go_to_input) return false;
  auto wid = ui.window_lookup().workspace_window_of(k.window);
  if (!wid) return false;
  {
    // The read guard has its own block, so the workspace is released before the scrolling and page
    // calls below.
    auto ws = ui.shared_handles().workspace->read();
    if (ws.poisoned()) return false;
    auto w = std::find_if(ws->windows.begin(), ws->windows.end(), [&](const auto& x) { return x.id == *wid; });
    // The field belongs to one panel, so keys count only in the window that holds that panel.
    if (w == ws->windows.end() || !w->panels.count(h.go_to_panel)) return false;
  }
  if (escape) {
    h.go_to_input.reset();
    h.go_to.reset();
    return true;
  }
  if (enter) {
    auto t = history_load::chart_parse_date(h.go_to_input->text);
    if (!t) {
      // A date that cannot be parsed leaves the field open with its text, ready to be corrected.
      h.go_to_not_found = true;
      return true;
    }
    if (chart_scroll_to_time(ui, h.go_to_panel, *t)) {
      h.go_to_input.reset();
      h.go_to.reset();
      return true;
    }
    auto key = connection_data_source_keys(ui, h.go_to_panel);
    // Here and in the steps below, Enter is consumed even if no page can be asked for; the field
    // stays open and any earlier request is left unchanged.
    if (!key) return true;
    auto market = binance_market_of_venue(history_panel_venue(ui, h.go_to_panel));
    if (!market) return true;
    auto src = history_load::source_of_text(key->source);
    if (!src) return true;
    auto inst = history_instrument_ref(ui, *src, key->symbol);
    if (!inst) return true;
    auto end = chart_page_end(ui, h, *key, h.go_to_panel);
    if (!end) return true;
    // The request is recorded with the anchor time so that continue_go_to can take it up when the
    // page arrives.
    h.go_to = GoToRequest{key->source, key->symbol, key->interval_sec, h.go_to_panel, *t, 0};
    chart_page_request(ui, h, *key, *market, std::move(*inst), *end);
    return true;
  }
  // An edit clears the not-found mark. Keys the field does not use are consumed as well while it
  // is open.
  if (kit::field_key(*h.go_to_input, k.edit)) h.go_to_not_found = false;
  return true;
}

// ---- check and clear ----

void history_check_data(kit::UiContext& ui, HistoryPumpState& h) {
  if (!h.history_root) {
    hlog().warn("check data: no history root in the config dir");
    return;
  }
  std::filesystem::path root = *h.history_root;
  // The segment scan is started before the panels are looked at, so it runs even when no chart is
  // open.
  if (h.history_tx) h.spawn(ui, h, history_load::JobScanSegments{root}, *h.history_tx);
  auto panels = chart_history_panels(ui);
  if (panels.empty()) {
    hlog().info("check data: no chart panels to check");
    return;
  }
  std::vector<history_load::JobCheckKey> entries;
  for (const auto& [id, symbol] : panels) {
    auto key = connection_data_source_keys(ui, id);
    if (!key) continue;
    // Several panels can show the same series; one check per key is enough, and the pending count
    // must match the jobs.
    if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.key == *key; })) continue;
    auto market = binance_market_of_venue(history_panel_venue(ui, id));
    if (!market) continue;
    auto src = history_load::source_of_text(key->source);
    auto inst = src ? history_instrument_ref(ui, *src, key->symbol) : std::nullopt;
    if (!inst) continue;
    entries.push_back({*key, key->interval_sec, std::move(*inst), root, *market});
  }
  if (entries.empty()) {
    hlog().info("check data: no cached key with a history source");
    return;
  }
  // The counters are set before any job is spawned, because each verdict counts the pending number
  // down and the summary is logged at 0.
  h.check_pending = entries.size();
  h.check_ok = 0;
  h.check_problems = 0;
  hlog().info("check data: checking {} cached key(s)", entries.size());
  if (!h.history_tx) return;
  for (auto& e : entries) h.spawn(ui, h, std::move(e), *h.history_tx);
}

void history_clear_data(HistoryPumpState& h) {
  if (h.history_root) {
    // The root was resolved beside the configuration directory; nothing else is removed.
    auto r = core::history_root_clear(*h.history_root);
    // A failed clearing is only logged; the in-memory state below is emptied regardless.
    if (!r) hlog().warn("clear data: cannot clear {}: {}", h.history_root->string(), r.error().message);
  }
  h.chart_series.clear();
  h.page_states.clear();
  h.loaded_keys.clear();
  h.candle_jobs.clear();
  h.chart_waiting_warned.clear();
  h.chart_series_order.clear();
  // The byte total belongs to the series map and must return to 0 together with it.
  h.chart_series_bytes = 0;
  h.footprint_asks.clear();
  h.footprint_progress.clear();
  h.footprint_cancel.clear();
  h.footprint_stops.clear();
  h.footprint_retry.clear();
  // Lets the maintenance jobs run once more after the clearing.
  h.history_maintenance_done = false;
  h.go_to_input.reset();
  h.go_to.reset();
}

// ---- start-up data check ----

namespace {

StartupSymbolScan scan_symbol(const std::filesystem::path& root, const std::string& symbol) {
  StartupSymbolScan s;
  // The legacy intervals are listed before the loop below migrates them, so they are known
  // whatever the migration changes.
  s.legacy = core::history_legacy_intervals(root, symbol);
  s.total = s.legacy.size();
  for (std::string_view source : {history_load::kSourceFutures, history_load::kSourceSpot}) {
    core::history_migrate_legacy(root, source, symbol);
    // The total may count an interval more than once; the start-up check only asks whether it is
    // zero.
    s.total += core::segment_candle_intervals(core::history_instrument_dir(root, source, symbol)).size();
    auto tfs = core::history_stored_timeframes(root, source, symbol);
    (source == history_load::kSourceFutures ? s.futures_tfs : s.spot_tfs) = std::move(tfs);
  }
  return s;
}

}  // namespace

void history_startup_check(kit::UiContext& ui, HistoryPumpState& h) {
  // The check is spread over several calls: one starts the disk scan, later ones wait for its
  // result, and the call that finds every symbol scanned builds the jobs. The done flag ends the
  // sequence.
  if (h.startup_check_done) return;
  if (!h.history_root) {
    h.startup_check_done = true;
    return;
  }
  std::filesystem::path root = *h.history_root;
  std::vector<std::pair<uint64_t, std::string>> cands;
  {
    auto ws = ui.shared_handles().workspace->read();
    if (!ws.poisoned()) {
      for (const auto& w : ws->windows)
        for (const auto& [id, p] : w.panels)
          if (model::panel_kind_is_market(p.kind) && !p.symbol.empty()) cands.emplace_back(id, p.symbol);
    }
  }
  // The disk work (listings, migrations) runs off the UI thread; its answer is taken here.
  if (h.startup_scan) {
    std::lock_guard lock(h.startup_scan->mutex);
    // The scan is still running, so the box is kept and asked again on the next call.
    if (!h.startup_scan->result) return;
    for (auto& [sym, s] : *h.startup_scan->result) h.startup_scanned[sym] = std::move(s);
    h.startup_scan->result.reset();
  }
  // The box is dropped only after the block above has released its mutex; destroying a locked
  // mutex is undefined behaviour.
  h.startup_scan.reset();
  std::vector<std::string> missing;
  // Results are kept by symbol, so only symbols not scanned yet are collected, each once. A panel
  // added during a scan simply causes another one.
  for (const auto& [id, sym] : cands)
    if (!h.startup_scanned.count(sym) && std::find(missing.begin(), missing.end(), sym) == missing.end())
      missing.push_back(sym);
  if (!missing.empty()) {
    // Both the state and the task own the box, so the task can still write its result if the state
    // lets go of it first.
    auto box = std::make_shared<StartupScanBox>();
    h.startup_scan = box;
    h.run_off_ui(h, [box, root, missing] {
      std::map<std::string, StartupSymbolScan> out;
      // The disk work is done without the lock, which is held just for handing over the result;
      // the UI thread does not wait for a listing.
      for (const auto& sym : missing) out[sym] = scan_symbol(root, sym);
      std::lock_guard lock(box->mutex);
      box->result = std::move(out);
    });
    return;  // taken by a later call
  }
  uint64_t total = 0;
  std::vector<history_load::JobStartupCheck> keys;
  for (const auto& [id, sym] : cands) {
    const StartupSymbolScan& s = h.startup_scanned[sym];
    total += s.total;
    uint8_t venue = history_panel_venue(ui, id);
    auto market = binance_market_of_venue(venue);
    if (!market) continue;
    core::MarketSource src = venue == 1 ? core::MarketSource::BinanceFutures : core::MarketSource::BinanceSpot;
    std::string_view text = venue == 1 ? history_load::kSourceFutures : history_load::kSourceSpot;
    auto inst = history_instrument_ref(ui, src, sym);
    if (!inst) continue;
    std::vector<uint64_t> tfs = s.legacy;
    const auto& stored = venue == 1 ? s.futures_tfs : s.spot_tfs;
    tfs.insert(tfs.end(), stored.begin(), stored.end());
    std::sort(tfs.begin(), tfs.end());
    // Unique removes only neighbours, hence the sort first. Legacy 60, 300 and stored 60, 3600
    // become 60, 300, 3600.
    tfs.erase(std::unique(tfs.begin(), tfs.end()), tfs.end());
    for (uint64_t t : tfs) {
      t = std::max<uint64_t>(t, 1);
      HKey key{std::string(text), sym, t};
      // Two panels on the same symbol and venue would produce the same keys; the first one wins.
      if (std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.key == key; })) continue;
      history_load::JobStartupCheck job;
      job.key = key;
      job.interval_sec = t;
      job.instrument = *inst;
      job.history_root = root;
      job.market = *market;
      keys.push_back(std::move(job));
    }
  }
  if (total == 0) {
    h.startup_check_done = true;
    hlog().info("startup data check: no cached keys");
    return;
  }
  if (keys.empty()) {
    // Data exists but no job could be built yet, for example because instrument references are
    // missing. The next 600 calls may try again, using the scan results already kept, before the
    // check is given up.
    if (h.startup_check_attempts < 600) {
      ++h.startup_check_attempts;
      return;
    }
    h.startup_check_done = true;
    hlog().info("startup data check: no symbol meta, skipped");
    return;
  }
  h.startup_check_done = true;
  // At most 12 jobs are started, taken in panel order with the smaller timeframes of each panel
  // first.
  if (keys.size() > 12) keys.resize(12);
  hlog().info("startup data check: {} cached key(s)", keys.size());
  if (!h.history_tx) return;
  for (auto& k : keys) {
    // A key that already has a candle job is skipped; the insert marks the others as in work until
    // their result is taken.
    if (!h.candle_jobs.insert(k.key).second) continue;
    h.spawn(ui, h, std::move(k), *h.history_tx);
  }
}

// ---- maintenance ----

void history_maintenance(kit::UiContext& ui, HistoryPumpState& h) {
  // The flag is set only once a channel and a spawner exist, so calls made too early do not use up
  // the single run.
  if (h.history_maintenance_done || !h.history_tx || !h.spawn) return;
  h.history_maintenance_done = true;
  if (h.archive_scratch_dir) h.spawn(ui, h, history_load::JobSweepArchiveCache{*h.archive_scratch_dir, 24}, *h.history_tx);
  if (h.history_root) {
    h.spawn(ui, h, history_load::JobPrunePrintStore{*h.history_root, unix_seconds(ui.time_source().system_now()), 90},
            *h.history_tx);
  }
}

}  // namespace korvid::ui::history
