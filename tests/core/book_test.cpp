/*
 * Depth diffs and snapshots are fed to a fresh MarketState, and its sequence state, books and
 * level history are checked against hand-worked or simulated results. The first groups script runs
 * of steps, each carrying the state expected after it, so a failing trace names the case and the
 * step. A simulated exchange then produces random streams whose final book must equal the one
 * rebuilt from a snapshot plus diffs. The later tests rely on one invariant of the level history:
 * the base levels with the recorded changes applied in order give the current levels.
 */
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "korvid/core/market.h"

namespace korvid::core {
namespace {

// ---- full book synchronisation ---------------------------------------------------------------

enum class Step { Snapshot, Diff };
// Gap means that the diff is rejected and also raises book_gap. Unchanged covers stale, repeated
// and ignored diffs, which return false as well but leave the gap flag as it was.
enum class Want { Changed, Unchanged, Gap };

struct SyncStep {
  Step kind;
  uint64_t id_or_u;    // snapshot: lastUpdateId; diff: u
  uint64_t first = 0;  // U
  uint64_t prev = 0;   // pu
  Want want = Want::Unchanged;
  // Expected last_diff_id once the step is done. Empty means that no diff has been accepted since
  // the last load, which differs from an id of 0.
  std::optional<uint64_t> last_diff_after;
};

struct SyncCase {
  const char* name;
  std::vector<SyncStep> steps;
};

// Spot diffs carry pu = U - 1 (0 when U is 0).
SyncStep spot(uint64_t first, uint64_t u, Want w, std::optional<uint64_t> last) {
  // Without the test for 0, the subtraction would wrap round to the largest uint64_t.
  return {Step::Diff, u, first, first == 0 ? 0 : first - 1, w, last};
}
// Futures ids may skip values between diffs, so pu has to be given: 200..210 with pu 105 follows a
// diff that ended at 105.
SyncStep fut(uint64_t first, uint64_t u, uint64_t pu, Want w, std::optional<uint64_t> last) {
  return {Step::Diff, u, first, pu, w, last};
}
// A loaded snapshot forgets the last diff id, hence the empty default. A snapshot arriving while
// the book is in sync is passed the old id instead, since it must change nothing.
SyncStep snap(uint64_t id, std::optional<uint64_t> last = std::nullopt) {
  return {Step::Snapshot, id, 0, 0, Want::Unchanged, last};
}

TEST(DepthSync, SequenceStateMachine) {
  // After snapshot 100 the first diff has to cover update 101: 95..105 does, 90..100 is stale, and
  // 102..110 leaves 101 missing. From then on pu decides. In the futures break, 106 directly
  // follows 105, yet pu 104 does not match the held 105, so it is a gap.
  const SyncCase cases[] = {
      {"no snapshot: diffs ignored", {fut(1, 5, 0, Want::Unchanged, std::nullopt)}},
      {"stale diffs before the first",
       {snap(100), fut(90, 100, 89, Want::Unchanged, std::nullopt), fut(95, 105, 94, Want::Changed, 105)}},
      {"first diff beyond the snapshot is a gap", {snap(100), fut(102, 110, 101, Want::Gap, std::nullopt)}},
      {"futures continuity by pu",
       {snap(100), fut(95, 105, 94, Want::Changed, 105), fut(200, 210, 105, Want::Changed, 210)}},
      {"futures break", {snap(100), fut(95, 105, 94, Want::Changed, 105), fut(106, 110, 104, Want::Gap, 105)}},
      {"spot continuity", {snap(100), spot(95, 105, Want::Changed, 105), spot(106, 110, Want::Changed, 110)}},
      {"spot break", {snap(100), spot(95, 105, Want::Changed, 105), spot(108, 112, Want::Gap, 105)}},
      {"repeat is ignored without a gap",
       {snap(100), spot(95, 105, Want::Changed, 105), spot(95, 105, Want::Unchanged, 105),
        spot(106, 107, Want::Changed, 107)}},
      {"gap holds until a snapshot, then resyncs",
       {snap(100), spot(102, 110, Want::Gap, std::nullopt), spot(101, 111, Want::Unchanged, std::nullopt),
        snap(200, std::nullopt), spot(150, 205, Want::Changed, 205), spot(206, 208, Want::Changed, 208)}},
      {"snapshot in sync is not loaded",
       {snap(100), spot(95, 105, Want::Changed, 105), snap(300, 105), spot(106, 107, Want::Changed, 107)}},
  };
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketState m;
    uint64_t price = 1;
    // Running expectation: a Gap step raises it and a snapshot step lowers it, so the steps in
    // between must still report the gap even when they expect Unchanged themselves.
    bool gap = false;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const SyncStep& s = c.steps[i];
      if (s.kind == Step::Snapshot) {
        const std::vector<DepthLevel> bids = {{10.0, 1}}, asks = {{11.0, 1}};
        // The step index doubles as the time, so times never run backwards and no snapshot is
        // turned away as older than the one before.
        market_record_depth_snapshot(m, bids, asks, i);
        market_load_depth_snapshot(m, bids, asks, i, s.id_or_u);
        gap = false;
      } else {
        // A fresh price every diff, so an accepted diff always changes the book.
        const uint64_t rev = m.revision;
        const bool changed = book_apply_depth_diff(m, s.first, s.id_or_u, s.prev, {{10.0 + price++ * 0.01, 2}}, {}, i);
        EXPECT_EQ(changed, s.want == Want::Changed);
        // The revision moves by exactly one for a diff that changes the book and stays put for an
        // ignored or rejected one.
        EXPECT_EQ(m.revision, rev + (changed ? 1 : 0));
        if (s.want == Want::Gap) gap = true;
        if (changed) {
          EXPECT_EQ(m.full_book.update_id, s.id_or_u);
        }
      }
      EXPECT_EQ(m.book_gap, gap);
      EXPECT_EQ(m.last_diff_id, s.last_diff_after);
    }
  }
}

TEST(DepthSync, LevelsAndUnchangedDiffs) {
  MarketState m;
  market_load_depth_snapshot(m, {{100.0, 5}, {99.0, 3}}, {{101.0, 7}}, 1, 10);
  // Quantity 0 at an absent price and a repeat of held quantities change nothing...
  EXPECT_FALSE(book_apply_depth_diff(m, 11, 11, 10, {{98.0, 0}, {100.0, 5}}, {{101.0, 7}}, 2));
  // ...but the diff was accepted.
  EXPECT_EQ(m.last_diff_id, 11u);
  // The ids and the time advance although no level did. Were they left behind, the next diff with
  // pu 11 would look like a break.
  EXPECT_EQ(m.full_book.update_id, 11u);
  EXPECT_EQ(m.full_book.time, 2u);
  // Quantity 0 at a price that is held removes the level, so this diff does count as a change.
  EXPECT_TRUE(book_apply_depth_diff(m, 12, 12, 11, {{99.0, 0}}, {}, 3));
  EXPECT_FALSE(m.full_book.bids.contains(price_key(99.0)));
  // Bad prices are skipped.
  EXPECT_FALSE(book_apply_depth_diff(m, 13, 13, 12, {{0.0, 1}, {-1.0, 1}, {std::nan(""), 1}, {INFINITY, 1}}, {}, 4));
  // Only 100.0 is left: 99.0 was removed above and none of the four bad prices made a level.
  EXPECT_EQ(m.full_book.bids.size(), 1u);
}

TEST(DepthSync, SnapshotLoadDoesNotFilterPrices) {
  MarketState m;
  // Unlike a diff, a snapshot load clamps odd prices to a key: -1.0 and NaN both become key 0,
  // where the later quantity 2 wins, and 1e30 becomes the largest key. The level at 5.0 has
  // quantity 0 and is not stored.
  market_load_depth_snapshot(m, {{-1.0, 1}, {std::nan(""), 2}, {1e30, 3}, {5.0, 0}}, {}, 1, 10);
  EXPECT_EQ(m.full_book.bids.size(), 2u);  // 0 (later replaces earlier) and the largest key
  EXPECT_EQ(m.full_book.bids.at(0), 2u);
  EXPECT_EQ(m.full_book.bids.at(UINT64_MAX), 3u);
  EXPECT_TRUE(m.full_book.asks.empty());
}

TEST(DepthSync, DeepRangesFollowRecordedSnapshots) {
  MarketState m;
  // Each range is a pair of lowest and highest key on that side, whatever order the levels came
  // in.
  market_record_depth_snapshot(m, {{100.0, 1}, {98.0, 1}}, {{101.0, 1}, {103.0, 1}}, 10);
  EXPECT_EQ(m.level_history.deep_bid_range, std::make_pair(price_key(98.0), price_key(100.0)));
  EXPECT_EQ(m.level_history.deep_ask_range, std::make_pair(price_key(101.0), price_key(103.0)));
  // An empty ask side keeps the previous ask range.
  market_record_depth_snapshot(m, {{97.0, 1}}, {}, 11);
  // The new range replaces the old one instead of widening it. A single level gives a range whose
  // two ends are equal.
  EXPECT_EQ(m.level_history.deep_bid_range, std::make_pair(price_key(97.0), price_key(97.0)));
  EXPECT_EQ(m.level_history.deep_ask_range, std::make_pair(price_key(101.0), price_key(103.0)));
  // An older snapshot is not recorded and leaves the ranges.
  market_record_depth_snapshot(m, {{50.0, 1}}, {}, 5);
  EXPECT_EQ(m.level_history.deep_bid_range, std::make_pair(price_key(97.0), price_key(97.0)));
}

// ---- diffs buffered while the book waits for a snapshot ------------------------------------

struct BufferStep {
  Step kind;
  uint64_t id_or_u;  // snapshot: lastUpdateId; diff: u
  uint64_t first = 0;
  uint64_t prev = 0;
  // After the step:
  bool usable = false;
  // Stays empty after a load that replayed nothing, and otherwise holds the u of the last accepted
  // diff.
  std::optional<uint64_t> last_diff;
  // Number of diffs expected to be held for a later replay after this step.
  size_t buffered = 0;
  SnapshotLoad outcome = SnapshotLoad::Loaded;  // snapshots only
  size_t replayed = 0;                          // snapshots only
};

// Before any load the book is unusable and has no last diff id, so the count of held diffs is the
// one expectation that varies.
BufferStep bd(uint64_t first, uint64_t u, uint64_t pu, size_t buffered) {
  return {Step::Diff, u, first, pu, false, std::nullopt, buffered};
}
// A spot diff while waiting (pu = U - 1).
BufferStep bs(uint64_t first, uint64_t u, size_t buffered) { return bd(first, u, first - 1, buffered); }
// A diff once the book is loaded.
BufferStep live(uint64_t first, uint64_t u, uint64_t pu, std::optional<uint64_t> last) {
  // Expects an empty buffer, because a loaded book either applies a diff at once or drops it as
  // stale.
  return {Step::Diff, u, first, pu, true, last, 0};
}
// A diff that breaks the sequence: the book keeps its last diff id.
BufferStep gap(uint64_t first, uint64_t u, uint64_t pu, uint64_t last) {
  // Expects one held diff: the one that broke the sequence starts the new run, so a snapshot taken
  // inside its range can still be joined to it.
  return {Step::Diff, u, first, pu, false, last, 1};
}
// The buffer must be empty afterwards: diffs the snapshot already contains are discarded and the
// others are replayed.
BufferStep loads(uint64_t id, size_t replayed, std::optional<uint64_t> last) {
  return {Step::Snapshot, id, 0, 0, true, last, 0, SnapshotLoad::Loaded, replayed};
}
// A refused snapshot leaves the buffer as it was, so a later snapshot can still be joined to the
// same diffs.
BufferStep refused(uint64_t id, size_t buffered) {
  return {Step::Snapshot, id, 0, 0, false, std::nullopt, buffered, SnapshotLoad::Refused, 0};
}

struct BufferCase {
  const char* name;
  std::vector<BufferStep> steps;
  // Lowered by the overflow case so that a handful of diffs is enough to reach the bound.
  size_t max_events = kDiffBufferEvents;
};

TEST(DepthSyncBuffer, StepSequences) {
  // A snapshot loads when the held diffs can carry on from it. In the overflow case the bound of 3
  // leaves 21..50, so snapshot 15 is refused because update 16 is gone, while snapshot 30 replays
  // 31..40 and 41..50. In the futures cases, 15..20 with pu 10 continues snapshot 10 but not
  // snapshot 12, which lies between the two ranges.
  const BufferCase cases[] = {
      {"snapshot level with the newest diff",
       {bs(1, 10, 1), bs(11, 20, 2), loads(20, 0, std::nullopt), live(21, 30, 20, 30)}},
      {"snapshot one diff behind",
       {bs(1, 10, 1), bs(11, 20, 2), bs(21, 30, 3), loads(20, 1, 30), live(31, 35, 30, 35)}},
      {"snapshot five diffs behind",
       {bs(1, 10, 1), bs(11, 20, 2), bs(21, 30, 3), bs(31, 40, 4), bs(41, 50, 5), bs(51, 60, 6), bs(61, 70, 7),
        loads(20, 5, 70)}},
      {"snapshot inside a diff's range", {bs(1, 10, 1), bs(11, 20, 2), loads(15, 1, 20)}},
      {"snapshot ahead of every buffered diff; stale diffs then ignored",
       {bs(1, 10, 1), bs(11, 20, 2), loads(50, 0, std::nullopt), live(21, 30, 20, std::nullopt), live(41, 60, 40, 60)}},
      {"snapshot older than the whole buffer waits for the next",
       {bs(21, 30, 1), bs(31, 40, 2), refused(10, 2), bs(41, 50, 3), loads(35, 2, 50)}},
      {"futures: the diff after one ending at the snapshot continues it by pu",
       {bd(3, 10, 0, 1), bd(15, 20, 10, 2), bd(25, 30, 20, 3), loads(10, 2, 30)}},
      {"futures: a snapshot between two diffs' ranges is refused",
       {bd(3, 10, 0, 1), bd(15, 20, 10, 2), refused(12, 2)}},
      {"a repeated diff is held once", {bs(1, 10, 1), bs(1, 10, 1), bs(11, 20, 2), loads(5, 2, 20)}},
      {"a break in the buffered run starts a new one",
       {bs(1, 10, 1), bs(11, 20, 2), bs(31, 40, 1), refused(15, 1), loads(35, 1, 40)}},
      {"a gap buffers the diff that broke the sequence",
       {loads(10, 0, std::nullopt), live(5, 15, 4, 15), gap(20, 25, 19, 15), loads(22, 1, 25), live(26, 27, 25, 27)}},
      {"overflow drops the oldest: a snapshot before them is refused",
       {bs(1, 10, 1), bs(11, 20, 2), bs(21, 30, 3), bs(31, 40, 3), bs(41, 50, 3), refused(15, 3), loads(30, 2, 50)},
       3},
  };
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketState m;
    // Set before the first step so that the bound already holds while the first diffs are being
    // buffered.
    m.pending_diffs.max_events = c.max_events;
    uint64_t price = 1;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const BufferStep& s = c.steps[i];
      if (s.kind == Step::Snapshot) {
        const SnapshotLoadResult r = market_load_depth_snapshot(m, {{10.0, 1}}, {{11.0, 1}}, i, s.id_or_u);
        EXPECT_EQ(r.outcome, s.outcome);
        EXPECT_EQ(r.replayed, s.replayed);
        // The changed flag speaks of the replay and not of the load: it is false when a snapshot
        // is loaded with nothing to replay.
        EXPECT_EQ(r.changed, s.replayed > 0);
      } else {
        // The return value is not checked here, since the usable flag, the last id and the buffer
        // size below tell the outcomes apart.
        book_apply_depth_diff(m, s.first, s.id_or_u, s.prev, {{10.0 + price++ * 0.01, 2}}, {}, i);
      }
      EXPECT_EQ(market_full_book_usable(m), s.usable);
      EXPECT_EQ(m.last_diff_id, s.last_diff);
      EXPECT_EQ(m.pending_diffs.diffs.size(), s.buffered);
    }
  }
}

TEST(DepthSyncBuffer, BoundedByEventsAndBytes) {
  MarketState m;
  // The loop runs one time more than the bound. Every pu equals the previous u, so no break
  // empties the buffer, and just the oldest diff, 1..10, is dropped, leaving 11 at the front.
  for (uint64_t k = 0; k <= kDiffBufferEvents; ++k)
    book_apply_depth_diff(m, k * 10 + 1, k * 10 + 10, k * 10, {{1.0, 1}}, {}, 1);
  EXPECT_EQ(m.pending_diffs.diffs.size(), kDiffBufferEvents);
  EXPECT_EQ(m.pending_diffs.dropped, 1u);
  EXPECT_EQ(m.pending_diffs.diffs.front().first_id, 11u);

  // Three levels a diff: room for two by bytes.
  MarketState b;
  const std::vector<DepthLevel> three = {{1.0, 1}, {2.0, 1}, {3.0, 1}};
  // Size of one held diff as the buffer counts it: the struct itself plus its levels.
  const size_t one = sizeof(BufferedDiff) + 3 * sizeof(DepthLevel);
  b.pending_diffs.max_bytes = 2 * one;
  // Four diffs with room for two leave those ending at 3 and 4.
  for (uint64_t k = 0; k < 4; ++k) book_apply_depth_diff(b, k + 1, k + 1, k, three, {}, 1);
  EXPECT_EQ(b.pending_diffs.diffs.size(), 2u);
  EXPECT_EQ(b.pending_diffs.bytes, 2 * one);
  EXPECT_EQ(b.pending_diffs.diffs.front().final_id, 3u);
  // The newest is kept even when it alone is past the bound; a load empties the buffer.
  b.pending_diffs.max_bytes = 1;
  // Diff 5 pushes out both held diffs and stays alone, although its size is far above the bound of
  // 1.
  book_apply_depth_diff(b, 5, 5, 4, three, {}, 1);
  EXPECT_EQ(b.pending_diffs.diffs.size(), 1u);
  // Snapshot 4 is continued by the held diff through its pu of 4, so that one diff is replayed.
  EXPECT_EQ(market_load_depth_snapshot(b, {}, {}, 2, 4).replayed, 1u);
  EXPECT_EQ(b.pending_diffs.bytes, 0u);
  // The load also resets the count of dropped diffs, which the overflows above had raised.
  EXPECT_EQ(b.pending_diffs.dropped, 0u);
}

// An exchange that keeps a book with update ids and streams its changes as diffs (futures:
// ids skipped between diffs, pu the previous u; spot: ids contiguous, pu = U - 1). The
// snapshot is taken after some update, possibly inside a diff's range, and delivered a few
// diffs later (or earlier: the stream lagging behind the REST answer).
class FakeExchange {
 public:
  FakeExchange(bool futures, uint32_t seed) : futures_(futures), rng_(seed) {}

  struct Snapshot {
    std::vector<DepthLevel> bids, asks;
    uint64_t last_update_id = 0;
  };

  // One diff of 1-4 updates; `snapshot_after` (0-based update within it) copies the book.
  BufferedDiff next(std::optional<size_t> snapshot_after, Snapshot* snap) {
    // Skips 0 to 2 ids before a futures diff, so its U need not be pu + 1 and continuity can be
    // read from pu alone.
    if (futures_) id_ += rng_() % 3;
    BufferedDiff d;
    const size_t n = 1 + rng_() % 4;
    // Keyed by side and price index so that several updates of one price within a diff collapse
    // into the last quantity, as the diff reports final quantities and not steps.
    std::map<std::pair<bool, uint64_t>, uint32_t> touched;
    for (size_t i = 0; i < n; ++i) {
      ++id_;
      if (i == 0) d.first_id = id_;
      const bool bid = rng_() % 2 == 0;
      const uint64_t idx = rng_() % 10;
      // A draw of 0 removes the level. It still goes into touched, so the diff carries the
      // removal.
      const uint32_t qty = rng_() % 6;
      auto& side = bid ? bids_ : asks_;
      if (qty == 0) {
        side.erase(idx);
      } else {
        side[idx] = qty;
      }
      touched[{bid, idx}] = qty;
      // The copy is made between two updates, so its last id can fall inside U..u. An index past
      // the end is clamped to the last update. The caller must pass a valid snap whenever
      // snapshot_after is set.
      if (snapshot_after && i == std::min(*snapshot_after, n - 1)) *snap = snapshot();
    }
    d.final_id = id_;
    // Has to be read before last_u_ is overwritten below. The first futures diff gets pu 0.
    d.prev_final_id = futures_ ? last_u_ : d.first_id - 1;
    last_u_ = id_;
    for (const auto& [k, q] : touched) (k.first ? d.bids : d.asks).push_back({price(k.first, k.second), q});
    return d;
  }

  Snapshot snapshot() const {
    Snapshot s;
    for (const auto& [i, q] : bids_) s.bids.push_back({price(true, i), q});
    for (const auto& [i, q] : asks_) s.asks.push_back({price(false, i), q});
    s.last_update_id = id_;
    return s;
  }

  // With indexes 0 to 9, bids span 100.0 to 104.5 and asks 105.0 to 109.5, so the two sides never
  // cross.
  static double price(bool bid, uint64_t idx) { return (bid ? 100.0 : 105.0) + 0.5 * static_cast<double>(idx); }

 private:
  bool futures_;
  std::mt19937 rng_;
  uint64_t id_ = 1000;
  uint64_t last_u_ = 0;
  std::map<uint64_t, uint32_t> bids_, asks_;
};

std::vector<std::pair<uint64_t, uint32_t>> side_of(const BookSide& s) { return {s.begin(), s.end()}; }

TEST(DepthSyncBuffer, ReplayMatchesTheExchangeBook) {
  constexpr size_t kDiffs = 40;
  for (const bool futures : {true, false}) {
    // Lag counts diffs from the one in which the snapshot is taken to the one after which it is
    // delivered. At -3 the snapshot is ahead of everything received, so the following diffs are
    // stale until one reaches past it.
    for (const int lag : {-3, 0, 1, 5}) {
      for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(testing::Message() << (futures ? "futures" : "spot") << " lag " << lag << " seed " << seed);
        FakeExchange ex(futures, seed);
        std::mt19937 pick(seed);
        const size_t taken_in = 5 + pick() % 20;  // the diff during which the snapshot is taken
        const size_t after_update = pick() % 4;   // past the diff's end: after its last update
        // taken_in is 5 to 24, so with these lags delivery falls after diff 2 to 29, well inside
        // the 40 of the stream.
        const size_t delivered_after = static_cast<size_t>(static_cast<int>(taken_in) + lag);
        std::vector<BufferedDiff> stream;
        FakeExchange::Snapshot snap;
        // The whole stream is produced first, because a negative lag delivers the snapshot before
        // the diff it was taken in.
        for (size_t k = 0; k < kDiffs; ++k)
          stream.push_back(ex.next(k == taken_in ? std::optional(after_update) : std::nullopt, &snap));

        MarketState m;
        bool delivered = false;
        for (size_t k = 0; k < stream.size(); ++k) {
          const BufferedDiff& d = stream[k];
          // The diff goes in before the snapshot is looked at, so with lag 0 the diff that
          // contains the snapshot is already buffered.
          book_apply_depth_diff(m, d.first_id, d.final_id, d.prev_final_id, d.bids, d.asks, 1);
          if (k == delivered_after) {
            EXPECT_EQ(market_load_depth_snapshot(m, snap.bids, snap.asks, 2, snap.last_update_id).outcome,
                      SnapshotLoad::Loaded);
            delivered = true;
          }
        }
        ASSERT_TRUE(delivered);
        const FakeExchange::Snapshot want = ex.snapshot();
        EXPECT_TRUE(market_full_book_usable(m));
        EXPECT_EQ(m.last_diff_id, want.last_update_id);
        MarketState ref;
        // The exchange's final book is put through the same conversion to keys as the book under
        // test, so the two sides can be compared entry by entry.
        book_replace_sides(ref.full_book, want.bids, want.asks, 0);
        EXPECT_EQ(side_of(m.full_book.bids), side_of(ref.full_book.bids));
        EXPECT_EQ(side_of(m.full_book.asks), side_of(ref.full_book.asks));
      }
    }
  }
}

// ---- partial book and level history ----------------------------------------------------------

LevelQtyMap replay(const LevelHistory& h) {
  // Starts from the base and applies the records from oldest to newest. A change holds both
  // quantities of its price, so it replaces the level whole, and a change with both at 0 removes
  // it.
  LevelQtyMap levels = h.base_levels;
  for (const BookRecord& r : h.records) {
    for (const LevelQty& c : r.changes) {
      if (c.bid == 0 && c.ask == 0) {
        levels.erase(c.price);
      } else {
        levels[c.price] = c;
      }
    }
  }
  return levels;
}

TEST(LevelHistory, BaseLevelsPlusChangesEqualLevels) {
  std::mt19937_64 rng(12345);
  for (int trial = 0; trial < 4; ++trial) {
    LevelHistory h;
    h.last_price_points_max = 20;  // keep the test short while still folding records into the base
    uint64_t t = 1000;
    for (int i = 0; i < 200; ++i) {
      std::vector<KeyLevel> bids, asks;
      const uint64_t mid = 1000 + rng() % 200;
      // The last trial offers up to 1200 prices a side instead of 30, to press on the limit of
      // 1024 levels checked below.
      const int depth = 1 + static_cast<int>(rng() % (trial == 3 ? 1200 : 30));
      for (int k = 0; k < depth; ++k) {
        // A quarter of the prices are left out and a fifth of the rest have quantity 0, so levels
        // have to vanish as well as appear.
        if (rng() % 4 != 0) bids.push_back({mid - 1 - k, static_cast<uint32_t>(rng() % 5)});
        if (rng() % 4 != 0) asks.push_back({mid + 1 + k, static_cast<uint32_t>(rng() % 5)});
      }
      if (rng() % 5 == 0) bids.push_back({mid + 2, 9});  // a price on both sides
      t += rng() % 3;                                    // several snapshots share a second
      level_history_record_snapshot(h, bids, asks, t);
      // Checked after every snapshot, and fatal, so that the message names the first step that
      // broke the invariant.
      ASSERT_EQ(replay(h), h.levels) << "trial " << trial << " step " << i;
      uint64_t bid_count = 0, ask_count = 0, total = 0;
      for (const auto& [k, q] : h.levels) {
        EXPECT_TRUE(q.bid != 0 || q.ask != 0);
        bid_count += q.bid != 0;
        ask_count += q.ask != 0;
        total += q.bid + q.ask;
      }
      EXPECT_LE(bid_count, 1024u);
      EXPECT_LE(ask_count, 1024u);
      EXPECT_EQ(total, h.resting_total);
      EXPECT_LE(h.records.size(), 20u);
    }
  }
}

TEST(LevelHistory, DeepSnapshotMergesIntoABusySecond) {
  LevelHistory h;
  std::vector<KeyLevel> a, b;
  for (uint64_t k = 0; k < 300; ++k) a.push_back({100000 - k, 1});
  // Every second key, so 150 of these prices are also in the first snapshot. The merge has to
  // overwrite those entries instead of adding a second one.
  for (uint64_t k = 0; k < 300; ++k) b.push_back({100000 - 2 * k, 2});
  level_history_record_snapshot(h, a, {}, 7);
  level_history_record_snapshot(h, b, {}, 7);
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(replay(h), h.levels);
  size_t n = 0;
  for (const LevelQty& c : h.records[0].changes) n += c.price == 100000;
  EXPECT_EQ(n, 1u);  // one entry per price
}

TEST(LevelHistory, SameSecondMergesAndLaterQuantitiesWin) {
  MarketState m;
  market_apply_partial_book(m, {{100.0, 5}}, {{101.0, 5}}, 10);
  market_apply_partial_book(m, {{100.0, 7}}, {{101.0, 5}}, 10);
  ASSERT_EQ(m.level_history.records.size(), 1u);
  const auto& ch = m.level_history.records[0].changes;
  auto it = std::find_if(ch.begin(), ch.end(), [](const LevelQty& q) { return q.price == price_key(100.0); });
  ASSERT_NE(it, ch.end());
  EXPECT_EQ(it->bid, 7u);
  EXPECT_EQ(m.level_history.mid_price, 100.5);
  EXPECT_EQ(m.revision, 2u);
}

TEST(LevelHistory, OlderPartialBookReplacesBookOnly) {
  MarketState m;
  market_apply_partial_book(m, {{100.0, 5}}, {{101.0, 5}}, 10);
  const LevelQtyMap levels = m.level_history.levels;
  // Time 9 is older than the recorded 10: the partial book is replaced and the revision rises, but
  // the levels, the records and the mid price stay.
  market_apply_partial_book(m, {{90.0, 1}}, {{91.0, 1}}, 9);
  EXPECT_EQ(m.revision, 2u);
  EXPECT_TRUE(m.partial_book.bids.contains(price_key(90.0)));
  EXPECT_EQ(m.level_history.levels, levels);
  EXPECT_EQ(m.level_history.records.size(), 1u);
  EXPECT_EQ(m.level_history.mid_price, 100.5);
}

TEST(LevelHistory, ClearAbsentOnlyWithinTheSpan) {
  LevelHistory h;
  level_history_record_snapshot(h, {{10100, 1}, {10000, 4}, {9900, 1}, {9800, 2}}, {}, 1);
  // This snapshot spans 9900 to 10100 and says nothing about prices beyond its ends. That is why
  // 10000 is cleared and 9800 is not.
  level_history_record_snapshot(h, {{10100, 1}, {9900, 1}}, {}, 2);
  EXPECT_FALSE(h.levels.contains(10000));  // inside 99.00..101.00 and missing
  EXPECT_EQ(h.levels.at(9800).bid, 2u);    // outside the span: kept
}

TEST(LevelHistory, SideSwitchNotesBoth) {
  LevelHistory h;
  level_history_record_snapshot(h, {{100, 3}}, {{101, 3}}, 1);
  // Price 100 turns from bid to ask. The old bid of 3 must go, and the change must carry the bid
  // of 0 too, since a replay replaces the whole level.
  level_history_record_snapshot(h, {{99, 3}}, {{100, 4}}, 2);
  EXPECT_EQ(h.levels.at(100), (LevelQty{100, 0, 4}));
  const auto& ch = h.records.back().changes;
  auto it = std::find_if(ch.begin(), ch.end(), [](const LevelQty& q) { return q.price == 100; });
  ASSERT_NE(it, ch.end());
  EXPECT_EQ(*it, (LevelQty{100, 0, 4}));
}

TEST(LevelHistory, TrimKeepsTheNearest1024) {
  std::vector<KeyLevel> bids;
  // Prices run from 100000 down to 98901. The highest 1024 bids, 98977 and up, are the ones that
  // stay.
  for (uint64_t k = 0; k < 1100; ++k) bids.push_back({100000 - k, 1});
  LevelHistory g;
  level_history_record_snapshot(g, bids, {}, 1);
  size_t held = 0;
  for (const auto& [k, q] : g.levels) {
    if (q.bid == 0) continue;
    ++held;
    EXPECT_GT(k, 100000u - 1024u);
  }
  EXPECT_EQ(held, 1024u);
}

TEST(LevelHistory, RecordsFoldIntoBase) {
  LevelHistory h;
  for (uint64_t t = 0; t < 300; ++t) level_history_record_snapshot(h, {{1000 + t, 1}}, {}, t);
  EXPECT_EQ(h.records.size(), 300u);
  EXPECT_TRUE(h.base_levels.empty());
  // The 301st record pushes the oldest out of the list and into the base.
  level_history_record_snapshot(h, {{5, 1}}, {}, 300);
  EXPECT_EQ(h.records.size(), 300u);
  EXPECT_EQ(h.base_levels.size(), 1u);  // record 0 set price 1000
  EXPECT_EQ(replay(h), h.levels);
  // Folding a change with both quantities 0 removes the price from the base.
  BookRecord r;
  r.time = 400;
  r.changes.push_back({1000, 0, 0});
  // Put in the oldest place by hand, so that the next push is the one that folds it.
  h.records.front() = r;
  level_history_push_record(h, BookRecord{{}, {}, 401, 0});
  EXPECT_FALSE(h.base_levels.contains(1000));
}

TEST(LevelHistory, AsksOnlyMid) {
  LevelHistory h;
  // A snapshot whose levels all have quantity 0 records nothing, and the same second remains open
  // for the next call.
  EXPECT_FALSE(level_history_record_snapshot(h, {{5, 0}}, {}, 1));
  EXPECT_TRUE(level_history_record_snapshot(h, {}, {{200000, 2}, {200100, 1}}, 1));
  // With no bids the mid is the best ask alone, key 200000, which is price 2.0.
  EXPECT_EQ(h.mid_price, 2.0);
}

TEST(BookRing, SamplesOncePerSecondFromTheUsableBook) {
  MarketState m;
  EXPECT_FALSE(market_sample_book_ring(m, 10));  // nothing to sample
  market_apply_partial_book(m, {{100.0, 1}}, {{101.0, 1}}, 5);
  EXPECT_TRUE(market_sample_book_ring(m, 10));
  EXPECT_FALSE(market_sample_book_ring(m, 10));
  // Once loaded, the full book is sampled in place of the partial one, so the bid at 50.0 turns up
  // in the levels.
  market_load_depth_snapshot(m, {{50.0, 9}}, {{51.0, 9}}, 11, 100);
  EXPECT_TRUE(market_sample_book_ring(m, 12));
  EXPECT_EQ(m.level_history.levels.at(price_key(50.0)).bid, 9u);
  // A gap makes the full book unusable. Sampling falls back to the partial book at 100 and 101,
  // hence the mid of 100.5.
  m.book_gap = true;
  EXPECT_TRUE(market_sample_book_ring(m, 13));
  EXPECT_EQ(m.level_history.mid_price, 100.5);
}

}  // namespace
}  // namespace korvid::core
