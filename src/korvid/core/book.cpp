// Books: full-book synchronisation from snapshots and diffs, the partial book, and the level
// history with its per-second records.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "korvid/core/market.h"
#include "korvid/util/numeric.h"

namespace korvid::core {

// ---- books -----------------------------------------------------------------------------------

bool book_set_level(BookSide& side, double price, uint32_t qty) {
  // Prices that are not finite or not positive never become keys; they count as no change.
  if (!std::isfinite(price) || price <= 0) return false;
  const uint64_t key = price_key(price);
  if (qty > 0) {
    // try_emplace leaves an existing entry alone, so a new price, a repeated quantity and a real
    // change can be told apart. The result says whether the side now differs; a zero quantity for
    // a price not held gives false.
    auto [it, inserted] = side.try_emplace(key, qty);
    if (inserted) return true;
    if (it->second == qty) return false;
    it->second = qty;
    return true;
  }
  return side.erase(key) > 0;
}

// Zero quantities are skipped, and when a price is listed twice its last non-zero quantity wins.
// update_id is not touched, so a caller that tracks ids sets it itself.
void book_replace_sides(Book& book, const std::vector<DepthLevel>& bids, const std::vector<DepthLevel>& asks,
                        uint64_t time) {
  book.bids.clear();
  book.asks.clear();
  for (const DepthLevel& l : bids)
    if (l.qty != 0) book.bids.insert_or_assign(price_key(l.price), l.qty);
  for (const DepthLevel& l : asks)
    if (l.qty != 0) book.asks.insert_or_assign(price_key(l.price), l.qty);
  book.time = time;
}

namespace {

// Drops empty levels but keeps the order given, which level_history_record_snapshot relies on to
// find the best bid and ask.
std::vector<KeyLevel> to_key_levels(const std::vector<DepthLevel>& levels) {
  std::vector<KeyLevel> out;
  out.reserve(levels.size());
  for (const DepthLevel& l : levels)
    if (l.qty != 0) out.push_back({price_key(l.price), l.qty});
  return out;
}

// Lowest and highest key, in any input order; nullopt for an empty side lets the caller keep the
// range it had.
std::optional<std::pair<uint64_t, uint64_t>> key_range(const std::vector<KeyLevel>& levels) {
  if (levels.empty()) return std::nullopt;
  uint64_t lo = UINT64_MAX, hi = 0;
  for (const KeyLevel& l : levels) {
    lo = std::min(lo, l.key);
    hi = std::max(hi, l.key);
  }
  return std::make_pair(lo, hi);
}

}  // namespace

void market_record_depth_snapshot(MarketState& m, const std::vector<DepthLevel>& bids,
                                  const std::vector<DepthLevel>& asks, uint64_t time) {
  const std::vector<KeyLevel> b = to_key_levels(bids);
  const std::vector<KeyLevel> a = to_key_levels(asks);
  // A snapshot the history refuses (older than its last record, or without levels) must not move
  // the deep ranges either.
  if (!level_history_record_snapshot(m.level_history, b, a, time)) return;
  if (auto r = key_range(b)) m.level_history.deep_bid_range = r;
  if (auto r = key_range(a)) m.level_history.deep_ask_range = r;
}

namespace {

// The diff follows a book or a run whose last diff ended at `last`: futures by pu, spot (whose
// pu is U - 1) by U = last + 1.
bool continues_diff(uint64_t last, uint64_t first_id, uint64_t prev_final_id) {
  // With last = 100, a futures diff starting at 103 with pu 100 continues, and so does a spot diff
  // starting at 101 with pu 100; one starting at 103 with pu 102 is a gap. The saturating add
  // keeps the largest id from wrapping to 0.
  return prev_final_id == last ||
         (first_id == sat_add<uint64_t>(prev_final_id, 1) && first_id == sat_add<uint64_t>(last, 1));
}

// The first diff after a snapshot of `snap` (its u is past the snapshot) covers it: it starts
// at or before snap + 1, or (futures) its previous diff ended exactly at the snapshot.
bool continues_snapshot(uint64_t snap, uint64_t first_id, uint64_t prev_final_id) {
  // With snap = 100, a diff of 95 to 105 overlaps the snapshot and one starting at 101 follows it
  // directly. One starting at 102 passes only if its pu is 100.
  return first_id <= sat_add<uint64_t>(snap, 1) || prev_final_id == snap;
}

// Push and pop must both count with this formula, or the buffer's byte total drifts away from its
// contents.
size_t buffered_bytes(const BufferedDiff& d) {
  return sizeof(BufferedDiff) + (d.bids.size() + d.asks.size()) * sizeof(DepthLevel);
}

// The buffer must not be empty. The min keeps the unsigned byte total from wrapping below zero.
void diff_buffer_pop_front(DiffBuffer& buf) {
  buf.bytes -= std::min(buf.bytes, buffered_bytes(buf.diffs.front()));
  buf.diffs.pop_front();
}

// Keeps a single unbroken run of diffs, ascending by final id, for the next snapshot to be joined
// to.
void diff_buffer_push(DiffBuffer& buf, uint64_t first_id, uint64_t final_id, uint64_t prev_final_id,
                      const std::vector<DepthLevel>& bids, const std::vector<DepthLevel>& asks, uint64_t time) {
  if (!buf.diffs.empty()) {
    const BufferedDiff& newest = buf.diffs.back();
    if (final_id <= newest.final_id) return;  // a repeat or older than the run
    // After a gap the older run cannot lead up to the new diff, so it is discarded and counted in
    // dropped, and the new diff starts a fresh run.
    if (!continues_diff(newest.final_id, first_id, prev_final_id)) {
      buf.dropped += buf.diffs.size();
      buf.diffs.clear();
      buf.bytes = 0;
    }
  }
  buf.diffs.push_back(BufferedDiff{bids, asks, time, first_id, final_id, prev_final_id});
  buf.bytes += buffered_bytes(buf.diffs.back());
  // The newest is always kept, however large.
  while (buf.diffs.size() > 1 && (buf.diffs.size() > buf.max_events || buf.bytes > buf.max_bytes)) {
    // Removing from the front keeps the rest unbroken, but the run then starts at a later id, so
    // the snapshot has to be more recent to meet it.
    diff_buffer_pop_front(buf);
    ++buf.dropped;
  }
}

}  // namespace

SnapshotLoadResult market_load_depth_snapshot(MarketState& m, const std::vector<DepthLevel>& bids,
                                              const std::vector<DepthLevel>& asks, uint64_t time,
                                              uint64_t last_update_id) {
  SnapshotLoadResult r;
  // A book that is still in sync is not overwritten; the caller gets the default result.
  if (market_full_book_usable(m)) return r;
  DiffBuffer& buf = m.pending_diffs;
  // The run ascends by u: skip what the snapshot already holds.
  auto kept = std::find_if(buf.diffs.begin(), buf.diffs.end(),
                           [&](const BufferedDiff& d) { return d.final_id > last_update_id; });
  // With buffered diffs 101 to 110 and 111 to 120, a snapshot at 115 skips the first and joins the
  // second, since 111 <= 116. A snapshot at 90 leaves a hole before 101 and is refused unless that
  // diff's pu is 90; book and buffer stay as they were, so a later snapshot can still use the run.
  // If no diff is newer than the snapshot, it loads alone.
  if (kept != buf.diffs.end() && !continues_snapshot(last_update_id, kept->first_id, kept->prev_final_id)) {
    r.outcome = SnapshotLoad::Refused;
    r.first_kept = kept->first_id;
    return r;
  }
  book_replace_sides(m.full_book, bids, asks, time);
  m.full_book.update_id = last_update_id;
  // These ids and the gap flag are set before the replay, because book_apply_depth_diff reads the
  // snapshot id and only buffers while the book is not usable. Clearing last_diff_id makes the
  // first replayed diff be checked against the snapshot rather than an earlier sequence.
  m.snapshot_update_id = last_update_id;
  m.last_diff_id.reset();
  m.book_gap = false;
  // The kept diffs move to a local queue before the buffer is cleared: the replay may push into
  // pending_diffs again, which must not alter the container being walked.
  std::deque<BufferedDiff> run(std::make_move_iterator(kept), std::make_move_iterator(buf.diffs.end()));
  buf.diffs.clear();
  buf.bytes = 0;
  buf.dropped = 0;
  for (const BufferedDiff& d : run) {
    r.changed |= book_apply_depth_diff(m, d.first_id, d.final_id, d.prev_final_id, d.bids, d.asks, d.time);
    ++r.replayed;
  }
  m.full_book.time = std::max(m.full_book.time, time);  // the diffs were older than the snapshot's receipt
  r.outcome = SnapshotLoad::Loaded;
  return r;
}

// Quantities are absolute, so a level replaces what is held and zero removes it. The result is
// true only when some level really changed; buffered, repeated and out-of-sequence diffs all give
// false.
bool book_apply_depth_diff(MarketState& m, uint64_t first_id, uint64_t final_id, uint64_t prev_final_id,
                           const std::vector<DepthLevel>& bids, const std::vector<DepthLevel>& asks, uint64_t time) {
  if (!market_full_book_usable(m)) {
    diff_buffer_push(m.pending_diffs, first_id, final_id, prev_final_id, bids, asks, time);
    return false;
  }
  // Relies on a usable book having a snapshot id.
  const uint64_t snap = *m.snapshot_update_id;
  // A diff that ends at or before the snapshot, or before the last one applied, is old news and
  // not a gap.
  if (final_id <= snap) return false;
  if (m.last_diff_id && final_id <= *m.last_diff_id) return false;
  // Only the first diff after a snapshot may overlap it; later ones must join the previous diff
  // exactly.
  const bool continues = m.last_diff_id ? continues_diff(*m.last_diff_id, first_id, prev_final_id)
                                        : continues_snapshot(snap, first_id, prev_final_id);
  if (!continues) {
    m.book_gap = true;
    // The diff that broke the sequence opens the run the next snapshot may meet.
    diff_buffer_push(m.pending_diffs, first_id, final_id, prev_final_id, bids, asks, time);
    return false;
  }
  // The id advances even when no level changes, otherwise the next diff would look like a gap. The
  // revision rises only on a real change.
  m.last_diff_id = final_id;
  bool changed = false;
  for (const DepthLevel& l : bids) changed |= book_set_level(m.full_book.bids, l.price, l.qty);
  for (const DepthLevel& l : asks) changed |= book_set_level(m.full_book.asks, l.price, l.qty);
  m.full_book.update_id = final_id;
  m.full_book.time = time;
  if (changed) m.revision += 1;
  return changed;
}

// The stream that carried a book's diffs was lost: a synced book waits for a new snapshot, and
// a buffered run can no longer be continued by what the next connection sends.
bool book_diff_stream_lost(MarketState& m) {
  DiffBuffer& buf = m.pending_diffs;
  buf.diffs.clear();
  buf.bytes = 0;
  // A book that was not in sync loses only its buffered run. A synced one keeps its levels but is
  // marked with a gap, and the revision rises because its state changed.
  if (!market_full_book_usable(m)) return false;
  m.book_gap = true;
  ++m.revision;
  return true;
}

// ---- level history ---------------------------------------------------------------------------

namespace {

uint64_t side_qty(const LevelQty& q, BookSideKind side) { return side == BookSideKind::Bid ? q.bid : q.ask; }

void set_side_zero(LevelHistory& h, uint64_t key, BookSideKind side, LevelChangeSet& changes) {
  if (side == BookSideKind::Bid) {
    level_history_set(h, key, true, 0, false, 0, changes);
  } else {
    level_history_set(h, key, false, 0, true, 0, changes);
  }
}

}  // namespace

// Writes one or both sides of a price; a side whose flag is false keeps its quantity. `changes`
// receives the full state after the write, so (k, 0, 0) means the price is gone, and a later write
// to the same key replaces the earlier entry. Writes that alter nothing are not reported.
void level_history_set(LevelHistory& h, uint64_t key, bool set_bid, uint64_t bid, bool set_ask, uint64_t ask,
                       LevelChangeSet& changes) {
  auto [it, inserted] = h.levels.try_emplace(key, LevelQty{key, 0, 0});
  LevelQty& e = it->second;
  const uint64_t nb = set_bid ? bid : e.bid;
  const uint64_t na = set_ask ? ask : e.ask;
  if (nb == e.bid && na == e.ask) {
    if (inserted) h.levels.erase(it);  // a (0, 0) entry is never kept
    return;
  }
  e.bid = nb;
  e.ask = na;
  if (nb == 0 && na == 0) h.levels.erase(it);
  // Built from nb and na because e may refer to an entry just erased.
  changes.insert_or_assign(key, LevelQty{key, nb, na});
}

// A held price inside [lo, hi] that the snapshot does not list no longer rests there; outside that
// range the snapshot says nothing. With keys 100, 102 and 103, a held 101 is zeroed while a held
// 99 stays.
void level_history_clear_absent(LevelHistory& h, uint64_t lo, uint64_t hi, BookSideKind side,
                                const std::vector<uint64_t>& keys, LevelChangeSet& changes) {
  // A sorted copy instead of a linear search per held price.
  std::vector<uint64_t> given(keys);
  std::sort(given.begin(), given.end());
  // Collected first, since zeroing a side can erase the entry from the map being walked.
  std::vector<uint64_t> clear;
  for (const auto& [k, q] : h.levels) {
    if (k < lo || k > hi || side_qty(q, side) == 0) continue;
    if (!std::binary_search(given.begin(), given.end(), k)) clear.push_back(k);
  }
  for (uint64_t k : clear) set_side_zero(h, k, side, changes);
}

// Keeps the kLevelHistorySideKeep prices of one side that lie nearest to ref and zeroes that side
// of the others.
void level_history_trim_side(LevelHistory& h, uint64_t ref, BookSideKind side, LevelChangeSet& changes) {
  std::vector<uint64_t> held;
  for (const auto& [k, q] : h.levels)
    if (side_qty(q, side) != 0) held.push_back(k);
  if (held.size() <= kLevelHistorySideKeep) return;
  // Keys are unsigned, so the smaller is subtracted from the larger.
  auto dist = [ref](uint64_t k) { return k > ref ? k - ref : ref - k; };
  // Which of equally distant prices survives is arbitrary; a partial selection is enough.
  std::nth_element(held.begin(), held.begin() + kLevelHistorySideKeep, held.end(),
                   [&](uint64_t a, uint64_t b) { return dist(a) < dist(b); });
  for (size_t i = kLevelHistorySideKeep; i < held.size(); ++i) set_side_zero(h, held[i], side, changes);
}

// A record pushed out at the front is folded into base_levels, which thus holds the state just
// before the oldest kept record; applying the kept changes to it in order gives the later states.
// A (0, 0) change removes the price from the base.
uint64_t level_history_push_record(LevelHistory& h, BookRecord r) {
  h.records.push_back(std::move(r));
  while (h.records.size() > h.last_price_points_max) {
    for (const LevelQty& c : h.records.front().changes) {
      if (c.bid == 0 && c.ask == 0) {
        h.base_levels.erase(c.price);
      } else {
        h.base_levels.insert_or_assign(c.price, c);
      }
    }
    h.records.pop_front();
  }
  return h.records.size();
}

bool level_history_record_snapshot(LevelHistory& h, const std::vector<KeyLevel>& bids,
                                   const std::vector<KeyLevel>& asks, uint64_t time) {
  // Records stay in ascending time: an older snapshot is refused, and one of equal time is merged
  // into the last record below.
  if (!h.records.empty() && time < h.records.back().time) return false;
  std::vector<uint64_t> bid_keys, ask_keys;
  uint64_t bid_lo = UINT64_MAX, bid_hi = 0, ask_lo = UINT64_MAX, ask_hi = 0;
  std::optional<uint64_t> first_bid, first_ask;
  for (const KeyLevel& l : bids) {
    if (l.qty == 0) continue;
    // The first non-zero level is taken as the best, so both lists must come best price first.
    if (!first_bid) first_bid = l.key;
    bid_keys.push_back(l.key);
    bid_lo = std::min(bid_lo, l.key);
    bid_hi = std::max(bid_hi, l.key);
  }
  for (const KeyLevel& l : asks) {
    if (l.qty == 0) continue;
    if (!first_ask) first_ask = l.key;
    ask_keys.push_back(l.key);
    ask_lo = std::min(ask_lo, l.key);
    ask_hi = std::max(ask_hi, l.key);
  }
  if (!first_bid && !first_ask) return false;

  LevelChangeSet changes;
  // A price rests on one side only: writing a bid clears the ask there, and the reverse. Asks go
  // second, so a price given on both sides ends as an ask.
  for (const KeyLevel& l : bids)
    if (l.qty != 0) level_history_set(h, l.key, true, l.qty, true, 0, changes);
  for (const KeyLevel& l : asks)
    if (l.qty != 0) level_history_set(h, l.key, true, 0, true, l.qty, changes);
  // A side without levels has no range to judge by, so nothing is cleared for it.
  if (first_bid) level_history_clear_absent(h, bid_lo, bid_hi, BookSideKind::Bid, bid_keys, changes);
  if (first_ask) level_history_clear_absent(h, ask_lo, ask_hi, BookSideKind::Ask, ask_keys, changes);

  uint64_t ref = 0;
  if (first_bid) {
    ref = *first_bid;
  } else if (!h.levels.empty()) {
    ref = h.levels.begin()->first;
  }
  level_history_trim_side(h, ref, BookSideKind::Bid, changes);
  level_history_trim_side(h, ref, BookSideKind::Ask, changes);

  uint64_t total = 0;
  // Sums every level held, including those outside this snapshot's range.
  for (const auto& [k, q] : h.levels) total = sat_add(sat_add(total, q.bid), q.ask);
  h.resting_total = total;
  double mid;
  // Best prices of 100 and 102 give 101; with one side empty, the other side's best price stands
  // in.
  if (first_bid && first_ask) {
    mid = (key_price(*first_bid) + key_price(*first_ask)) / 2.0;
  } else if (first_bid) {
    mid = key_price(*first_bid);
  } else {
    mid = key_price(*first_ask);
  }
  h.mid_price = mid;

  // One record per time and one change per price: if the first snapshot left a bid of 5 at a price
  // and the second makes it 8, the record keeps only the 8.
  if (!h.records.empty() && h.records.back().time == time) {
    BookRecord& r = h.records.back();
    for (const auto& [key, c] : changes) {
      const uint64_t k = key;  // clang 14 cannot capture a structured binding
      auto it = std::find_if(r.changes.begin(), r.changes.end(), [k](const LevelQty& q) { return q.price == k; });
      if (it != r.changes.end()) {
        *it = c;
      } else {
        r.changes.push_back(c);
      }
    }
    r.mid = mid;
    r.resting_total = total;
  } else {
    BookRecord r;
    r.mid = mid;
    r.changes.reserve(changes.size());
    for (const auto& [k, c] : changes) r.changes.push_back(c);
    r.time = time;
    r.resting_total = total;
    level_history_push_record(h, std::move(r));
  }
  h.history_revision += 1;
  return true;
}

void market_apply_partial_book(MarketState& m, const std::vector<DepthLevel>& bids, const std::vector<DepthLevel>& asks,
                               uint64_t time) {
  book_replace_sides(m.partial_book, bids, asks, time);
  const auto& records = m.level_history.records;
  // The partial book is replaced whatever its time, but a book older than the last record stays
  // out of the history.
  if (records.empty() || time >= records.back().time)
    level_history_record_snapshot(m.level_history, to_key_levels(bids), to_key_levels(asks), time);
  m.revision += 1;
}

bool market_sample_book_ring(MarketState& m, uint64_t now) {
  const auto& records = m.level_history.records;
  // A time that already has a record is not sampled again.
  if (!records.empty() && records.back().time == now) return false;
  const Book& book = market_shown_book(m);
  if (book.bids.empty() && book.asks.empty()) return false;
  constexpr size_t kSampleDepth = 20;
  std::vector<KeyLevel> bids, asks;
  // Bids are walked from the highest key down and asks from the lowest up, giving the best-first
  // order the recorder needs.
  for (auto it = book.bids.rbegin(); it != book.bids.rend() && bids.size() < kSampleDepth; ++it)
    bids.push_back({it->first, it->second});
  for (auto it = book.asks.begin(); it != book.asks.end() && asks.size() < kSampleDepth; ++it)
    asks.push_back({it->first, it->second});
  level_history_record_snapshot(m.level_history, bids, asks, now);
  return true;
}

}  // namespace korvid::core
