/*
 * Keeps the buckets of period columns current for all DOM panels. Each refresh collects the panels
 * and their period keys, sums recent one-second slices into market snapshots, drops old snapshots,
 * copies out what the buckets need and then resets the buckets whose period has turned. The phases
 * run in that order because each uses the result of the one before. Every lock is confined to its
 * own phase, and the panel views are changed only after the last one is released.
 */
#include "korvid/ui/panels/dom/col_buckets.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "korvid/ui/kit/caches.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/effective_settings.h"
#include "korvid/util/log.h"

namespace korvid::ui::panels::dom {

namespace {
spdlog::logger& state_log() { return log::get("korvid::ui::render::app::state"); }

// Indexed by the enum's numeric value, so the names must stand in the order of the enum; a value
// past the end gives "?".
const char* column_kind_name(settings::DomColumnKind k) {
  static constexpr const char* names[] = {"Pnl",     "VolumeSession", "Delta",     "Price", "Bid",    "Ask",
                                          "BookQty", "TradesBid",     "TradesAsk", "Note",  "Marked", "Trades"};
  auto i = static_cast<size_t>(k);
  return i < std::size(names) ? names[i] : "?";
}

// Periods are aligned to the Unix epoch, not to when a column was added: now 10000 with period
// 3600 gives 7200. `period` must not be 0.
uint64_t period_start(uint64_t now, uint64_t period) { return now - now % period; }

// One DOM panel, copied out so the workspace lock can be released. `keys` is a set, so columns
// with equal keys share one bucket.
struct Record {
  std::string symbol;
  std::set<ColBucketKey> keys;
  uint64_t panel_id = 0;
};

// What step 5 needs of one symbol's market.
struct MarketCopy {
  ColVolumes totals;  // only when some bucket resets
  bool totals_copied = false;
  std::map<uint64_t, ColVolumes> snapshots;  // only the current starts of load_history keys
};

// The hint at the end suits input in ascending price; another order would cost time but not
// correctness.
ColVolumes without_counts(const std::vector<core::LevelVolume>& v) {
  ColVolumes out;
  for (const auto& l : v) out.emplace_hint(out.end(), l.price, ColVolume{l.total, l.sell, l.buy});
  return out;
}

// Has to agree with the test in step 5. If this returned false for a bucket that step 5 then
// resets, the totals might not have been copied and the baseline would be empty.
bool needs_reset(const DomViews& views, const Record& r, uint64_t now) {
  const DomPanelView* v = views.find(r.panel_id);
  for (const ColBucketKey& k : r.keys) {
    if (v == nullptr) return true;
    auto b = v->col_buckets.find(k);
    if (b == v->col_buckets.end() || b->second.bucket_start != period_start(now, k.period)) return true;
  }
  return false;
}
}  // namespace

std::vector<core::LevelVolume> slice_ring_sum(const core::SecondBucketRing& ring, uint64_t start, uint64_t end) {
  const kit::PriceWindowSums sums = kit::price_window_sums(ring.buckets, start, end);
  std::vector<core::LevelVolume> out;
  out.reserve(sums.size());
  for (const auto& [p, v] : sums) out.push_back(v);
  return out;
}

void refresh_col_buckets(kit::UiContext& ui, DomViews& views, uint64_t now) {
  kit::UiHandles& h = ui.shared_handles();
  // 1. The DOM panels and their period keys (workspace, then settings, both read).
  std::vector<Record> records;
  {
    auto ws = h.workspace->read();
    if (ws.poisoned()) return;
    auto s = h.settings->read();
    if (s.poisoned()) return;
    for (const auto& w : ws->windows) {
      for (const auto& [id, p] : w.panels) {
        if (p.kind != model::PanelKind::Dom) continue;
        Record r{p.symbol, {}, id};
        // A period of 0 is left out here, which keeps the modulo in period_start valid everywhere
        // below.
        for (const auto& c : model::effective_dom_settings(p, *s).dom.columns) {
          if (c.period_sec && *c.period_sec != 0) r.keys.insert(ColBucketKey{*c.period_sec, c.kind, c.load_history});
        }
        // A panel without period columns is recorded as well, so that step 5 can drop the buckets
        // of columns it used to have.
        records.push_back(std::move(r));
      }
    }
  }
  if (records.empty()) return;
  // The longest load_history period of each symbol: older snapshots serve no bucket.
  std::unordered_map<std::string, uint64_t> longest;
  // A symbol with no load_history column still gets an entry, with 0, which makes all its
  // snapshots up to now count as old.
  for (const Record& r : records) {
    uint64_t& l = longest[r.symbol];
    for (const auto& k : r.keys) {
      if (k.load_history) l = std::max(l, k.period);
    }
  }

  // 2. Sums since each load_history period's start, while the ring reaches back to it.
  std::map<std::pair<std::string, uint64_t>, std::vector<core::LevelVolume>> pending;
  std::set<std::string> stale;
  {
    auto m = h.market_store->read();
    if (m.poisoned()) return;
    for (const Record& r : records) {
      const core::MarketState* market = core::market_store_resolve(*m, r.symbol);
      if (!market) continue;
      const uint64_t keep = longest[r.symbol];
      // Looking at the smallest start is enough to know whether anything has expired. With a
      // longest period of 3600 and now 10000, a snapshot from 6400 goes and one from 7200 stays.
      if (!market->period_snapshots.empty() && market->period_snapshots.begin()->first + keep <= now)
        stale.insert(r.symbol);
      const auto& ring = market->second_buckets.buckets;
      for (const ColBucketKey& k : r.keys) {
        if (!k.load_history) continue;
        const uint64_t start = period_start(now, k.period);
        // A ring whose first slice is later than the start would give only part of the sum, so
        // nothing is queued and a snapshot stored earlier stays in use. Panels that share a symbol
        // and a start are summed once.
        if (start == 0 || pending.count({r.symbol, start}) || ring.empty() || ring.front().time > start) continue;
        pending[{r.symbol, start}] = slice_ring_sum(market->second_buckets, start, now);
      }
    }
  }

  // 3. Publish the sums and drop snapshots no period reaches any more.
  if (!pending.empty() || !stale.empty()) {
    // The read lock of step 2 has ended by now, and the write lock is taken only when there is
    // something to change. Markets are therefore resolved again and may no longer be found.
    auto m = h.market_store->write();
    if (!m.poisoned()) {
      // resolve gives the market of the write-locked store itself.
      auto find = [&](const std::string& sym) { return const_cast<core::MarketState*>(core::market_store_resolve(*m, sym)); };
      for (auto& [key, sums] : pending) {
        if (core::MarketState* market = find(key.first)) market->period_snapshots[key.second] = std::move(sums);
      }
      for (const std::string& sym : stale) {
        core::MarketState* market = find(sym);
        if (!market) continue;
        const uint64_t keep = longest[sym];
        std::erase_if(market->period_snapshots, [&](const auto& e) { return e.first + keep <= now; });
      }
    }
  }

  // 4. Copy what the buckets need: the totals only for a reset, one snapshot per start.
  std::unordered_map<std::string, MarketCopy> copies;
  {
    auto m = h.market_store->read();
    if (m.poisoned()) return;
    for (const Record& r : records) {
      const core::MarketState* market = core::market_store_resolve(*m, r.symbol);
      if (!market) continue;
      MarketCopy& c = copies[r.symbol];
      // One outdated bucket among the symbol's panels is enough to copy the totals, and they are
      // copied once for all of them.
      if (!c.totals_copied && needs_reset(views, r, now)) {
        c.totals_copied = true;
        for (const auto& [price, v] : market->traded_volumes) c.totals[price] = ColVolume{v.total, v.sell, v.buy};
      }
      for (const ColBucketKey& k : r.keys) {
        if (!k.load_history) continue;
        const uint64_t start = period_start(now, k.period);
        // Different periods can share a start: at 7250 both 3600 and 7200 begin at 7200, so one
        // copy serves both.
        if (c.snapshots.count(start)) continue;
        if (auto s = market->period_snapshots.find(start); s != market->period_snapshots.end())
          c.snapshots[start] = without_counts(s->second);
      }
    }
  }

  // 5. The buckets: stale or new ones reset, keys no column has any more dropped.
  for (const Record& r : records) {
    // Without a resolved market the panel's buckets stay as they are, old keys included.
    auto copy = copies.find(r.symbol);
    if (copy == copies.end()) continue;
    ColBuckets& buckets = views[r.panel_id].col_buckets;
    std::erase_if(buckets, [&](const auto& e) { return !r.keys.count(e.first); });
    for (const ColBucketKey& k : r.keys) {
      const uint64_t start = period_start(now, k.period);
      auto b = buckets.find(k);
      // A current bucket is not touched, which is what keeps its baseline, and any manual reset of
      // it, for the rest of the period.
      if (b != buckets.end() && b->second.bucket_start == start) continue;
      ColBucket fresh;
      // These are the totals at this refresh, which may come well after the period began. The seed
      // covers the earlier part when a snapshot exists and stays empty otherwise.
      fresh.baseline = copy->second.totals;
      fresh.bucket_start = start;
      if (k.load_history) {
        if (auto s = copy->second.snapshots.find(start); s != copy->second.snapshots.end()) fresh.seed = s->second;
      }
      // In this line `snap_keys` is the number of baseline prices and `ring_levels` the number of
      // seed prices.
      state_log().info(
          "col_bucket reset: panel={} sym={} kind={} period={} load_history={} bucket_start={} snap_keys={} "
          "ring_levels={}",
          r.panel_id, r.symbol, column_kind_name(k.kind), k.period, k.load_history ? "true" : "false", start,
          fresh.baseline.size(), fresh.seed.size());
      buckets[k] = std::move(fresh);
    }
  }
}

}  // namespace korvid::ui::panels::dom
