/*
 * An order book made of random levels is kept in memory and written out as JSON snapshots, partial
 * books, diffs and trades. Prices are whole ticks of 0.1 and quantities whole thousandths, so the
 * maps compare exactly and text is made only on output. The diff methods change the book first,
 * then advance last_id_ and print the change, so each diff follows on from the snapshot or diff
 * before it. Snapshots, partial books and trades leave the levels and last_id_ alone. TradePace
 * stands apart and turns a fractional rate into whole counts per tick.
 */
#include "feed_book.h"

#include <fmt/format.h>

#include <iterator>

namespace korvid::feed {

namespace {
constexpr int64_t kMidTicks = 500000;  // 50000.0

std::string price_text(int64_t ticks) { return fmt::format("{}.{}", ticks / 10, ticks % 10); }
// The padding matters: 50 gives "0.050", where plain digits would give "0.50".
std::string qty_text(uint32_t milli) { return fmt::format("{}.{:03}", milli / 1000, milli % 1000); }

// Levels come out in iterator order, so bids are passed reversed to put the highest price first.
// An empty side gives "[]".
template <class It>
void append_levels(std::string& out, It first, It last, size_t at_most) {
  out += '[';
  size_t n = 0;
  for (It it = first; it != last && n < at_most; ++it, ++n) {
    if (n) out += ',';
    out += fmt::format(R"(["{}","{}"])", price_text(it->first), qty_text(it->second));
  }
  out += ']';
}
}  // namespace

FeedBook::FeedBook(uint64_t seed, int levels) : rng_(seed) {
  // Both sides start without gaps and one tick apart: two levels give bids 499999 and 499998, asks
  // 500000 and 500001.
  for (int i = 0; i < levels; ++i) {
    bids_[kMidTicks - 1 - i] = random_qty();
    asks_[kMidTicks + i] = random_qty();
  }
}

uint32_t FeedBook::random_qty() {
  // Mostly small, now and then a wall.
  std::uniform_int_distribution<uint32_t> small(1, 3000);
  // The result is never 0, which the diffs use to mean that a level is removed.
  return rng_() % 23 == 0 ? small(rng_) * 20 : small(rng_);
}

int64_t FeedBook::best_bid_ticks() const { return bids_.empty() ? kMidTicks - 1 : bids_.rbegin()->first; }
int64_t FeedBook::best_ask_ticks() const { return asks_.empty() ? kMidTicks : asks_.begin()->first; }

std::string FeedBook::snapshot_json() const {
  std::string out = fmt::format(R"({{"lastUpdateId":{},"E":0,"T":0,"bids":)", last_id_);
  append_levels(out, bids_.rbegin(), bids_.rend(), bids_.size());
  out += R"(,"asks":)";
  append_levels(out, asks_.begin(), asks_.end(), asks_.size());
  out += '}';
  return out;
}

std::string FeedBook::partial_book_json(uint64_t event_ms) const {
  std::string out = fmt::format(
      R"({{"stream":"btcusdt@depth20@100ms","data":{{"e":"depthUpdate","E":{},"T":{},"s":"BTCUSDT","U":{},"u":{},"pu":{},"b":)",
      event_ms, event_ms, last_id_, last_id_, last_id_ - 1);
  append_levels(out, bids_.rbegin(), bids_.rend(), 20);
  out += R"(,"a":)";
  append_levels(out, asks_.begin(), asks_.end(), 20);
  // This text is appended without formatting, so both braces appear: one closes "data", the other
  // the outer object.
  out += "}}";
  return out;
}

// Call this after last_id_ has moved, since it is printed as the diff's last id. Going from 10 to
// 13 with first at 11 prints U 11, u 13 and pu 10.
std::string FeedBook::diff_text(const std::map<int64_t, uint32_t>& bids, const std::map<int64_t, uint32_t>& asks,
                                uint64_t first, uint64_t event_ms) {
  std::string out = fmt::format(
      R"({{"stream":"btcusdt@depth@100ms","data":{{"e":"depthUpdate","E":{},"T":{},"s":"BTCUSDT","U":{},"u":{},"pu":{},"b":)",
      event_ms, event_ms, first, last_id_, first - 1);
  append_levels(out, bids.rbegin(), bids.rend(), bids.size());
  out += R"(,"a":)";
  append_levels(out, asks.begin(), asks.end(), asks.size());
  out += "}}";
  return out;
}

std::string FeedBook::next_diff(uint64_t event_ms, int changes) {
  std::map<int64_t, uint32_t> db, da;
  // A zero erases the level from the book but stays in the delta, so the reader of the diff learns
  // of the removal. A second change to the same price replaces the first, leaving the delta with
  // the final quantity.
  auto set = [](std::map<int64_t, uint32_t>& side, std::map<int64_t, uint32_t>& delta, int64_t p, uint32_t q) {
    if (q == 0) side.erase(p);
    else side[p] = q;
    delta[p] = q;
  };
  const int64_t bb = best_bid_ticks(), ba = best_ask_ticks();
  if (++diffs_ % 25 == 0) {
    // The touch moves one tick: the far side's best level is taken and reappears on our side.
    if (rng_() % 2) {
      set(asks_, da, ba, 0);
      set(bids_, db, ba, random_qty());
      // Earlier random changes may have removed the next ask. Filling it keeps the spread at one
      // tick: from 499999/500000 the touch becomes 500000/500001.
      if (asks_.empty() || asks_.begin()->first > ba + 1) set(asks_, da, ba + 1, random_qty());
    } else {
      set(bids_, db, bb, 0);
      set(asks_, da, bb, random_qty());
      if (bids_.empty() || bids_.rbegin()->first < bb - 1) set(bids_, db, bb - 1, random_qty());
    }
  }
  std::uniform_int_distribution<int64_t> depth(0, 30);
  for (int i = 0; i < changes; ++i) {
    const bool bid = rng_() % 2 == 0;
    // Offsets lead away from the touch, bids down and asks up, so these changes cannot cross the
    // book. The touch is read again on each pass.
    const int64_t p = bid ? best_bid_ticks() - depth(rng_) : best_ask_ticks() + depth(rng_);
    const bool touch = bid ? p == best_bid_ticks() : p == best_ask_ticks();
    // The best level is never removed here, only given a new quantity. A removal may hit a price
    // with no level; the diff then still lists it with 0.
    const uint32_t q = (!touch && rng_() % 12 == 0) ? 0 : random_qty();
    if (bid) set(bids_, db, p, q);
    else set(asks_, da, p, q);
  }
  const uint64_t first = last_id_ + 1;
  // The id moves by 1 to 3, so one diff can span several ids.
  last_id_ += 1 + rng_() % 3;
  return diff_text(db, da, first, event_ms);
}

std::string FeedBook::still_diff(uint64_t event_ms) {
  // The deepest bid again at its own quantity: a diff the stream carries that changes nothing.
  std::map<int64_t, uint32_t> db;
  if (!bids_.empty()) db.insert(*bids_.begin());
  const uint64_t first = last_id_ + 1;
  last_id_ += 1;
  return diff_text(db, {}, first, event_ms);
}

// The price is used as given, with no check against the other side; the caller keeps the book
// uncrossed.
std::string FeedBook::set_level_diff(bool bid, int64_t price_ticks, uint32_t qty_milli, uint64_t event_ms) {
  std::map<int64_t, uint32_t> db, da;
  auto& side = bid ? bids_ : asks_;
  if (qty_milli == 0) side.erase(price_ticks);
  else side[price_ticks] = qty_milli;
  (bid ? db : da)[price_ticks] = qty_milli;
  const uint64_t first = last_id_ + 1;
  last_id_ += 1;
  return diff_text(db, da, first, event_ms);
}

std::string FeedBook::next_trade(uint64_t trade_ms) {
  const bool buy = rng_() % 2 == 0;
  const int64_t p = buy ? best_ask_ticks() : best_bid_ticks();
  // Mostly small prints, one in seven at or above the tape's default large-trade mark (0.050).
  std::uniform_int_distribution<uint32_t> q = rng_() % 7 == 0 ? std::uniform_int_distribution<uint32_t>(50, 800)
                                                                : std::uniform_int_distribution<uint32_t>(1, 45);
  // A buy takes the best ask, so the buyer is not the maker and "m" is false. The print does not
  // reduce the level it trades at.
  return fmt::format(
      R"({{"stream":"btcusdt@trade","data":{{"e":"trade","E":{},"T":{},"s":"BTCUSDT","t":{},"p":"{}","q":"{}","m":{}}}}})",
      trade_ms, trade_ms, trade_id_++, price_text(p), qty_text(q(rng_)), buy ? "false" : "true");
}

// The count comes from the running total, not from rounding each tick, so fractions never add up
// to drift: 2.5 a tick gives 2, 3, 2, 3.
int TradePace::next_tick() {
  ++ticks_;
  // A hair over, so that 20/3 a second at 50 ms is one on every third tick, not the fourth.
  const auto due = static_cast<uint64_t>(per_tick_ * static_cast<double>(ticks_) + 1e-9);
  const uint64_t now = due > sent_ ? due - sent_ : 0;
  sent_ += now;
  return static_cast<int>(now);
}

}  // namespace korvid::feed
