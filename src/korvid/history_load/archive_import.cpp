// The archive loop of a footprint window: each period's file is brought to disk, read row by
// row into the footprint bars and written into the print store day by day.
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

// A downloaded file of the scratch directory lives as long as its period.
class ScratchFile {
 public:
  explicit ScratchFile(stdfs::path p) : path_(std::move(p)) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() {
    std::error_code ec;
    if (!stdfs::remove(path_, ec) && ec && ec != std::errc::no_such_file_or_directory) {
      net_log().warn("archive: cannot remove scratch {}: {}", path_.string(), ec.message());
    }
  }

 private:
  stdfs::path path_;
};

// Scaling a row's digits gives what rounding its double gives, while the result stays far
// below 2^52 (the double is the digits' value correctly rounded; one more rounding cannot
// move it by half a unit there).
constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr uint8_t kKeyDecimals = 5;  // price_key is the price x 10^5
constexpr uint8_t kQtyDecimalsMax = 9;
constexpr uint64_t kPriceDigitsMax[] = {
    (uint64_t{1} << 50) / kPow10[0], (uint64_t{1} << 50) / kPow10[1], (uint64_t{1} << 50) / kPow10[2],
    (uint64_t{1} << 50) / kPow10[3], (uint64_t{1} << 50) / kPow10[4], (uint64_t{1} << 50) / kPow10[5]};
constexpr uint64_t kQtyDigitsMax[] = {UINT32_MAX / kPow10[0], UINT32_MAX / kPow10[1], UINT32_MAX / kPow10[2],
                                      UINT32_MAX / kPow10[3], UINT32_MAX / kPow10[4], UINT32_MAX / kPow10[5],
                                      UINT32_MAX / kPow10[6], UINT32_MAX / kPow10[7], UINT32_MAX / kPow10[8],
                                      UINT32_MAX / kPow10[9]};

// Rows of one archive file: kept prints go to the bars and, day by day, to the store. The
// day in work is written in batches; its cover waits for the end of the file, since a zip's
// CRC is checked only there: a file that does not read to its end leaves nothing in the
// store (discard). A row of an earlier day or outside the file's period means the file is
// damaged. One buffer serves both: the bars
// take its newest rows every kFootprintBatch (while they are in cache), the store the whole
// batch.
class ImportSink final : public ArchiveRowSink {
 public:
  ImportSink(WindowWork& work, std::optional<TimeSpan> range, std::string_view period)
      : work_(work), range_(range), period_(period) {
    scale_ = std::pow(10.0, work.in.instrument.qty_decimals);
    if (work.in.instrument.qty_decimals <= kQtyDecimalsMax) exact_qty_decimals_ = work.in.instrument.qty_decimals;
    batch_.resize(work.in.store_dir ? kStoreBatch : kFootprintBatch);
  }

  bool cancelled() const override { return work_.cancelled(); }

  // The flag once for the batch: it is a few hundred rows. The common rows take the short
  // path; any other goes through row().
  Status rows(std::span<const TradeLine> lines) override {
    if (cancelled()) return cancelled_error();
    while (!lines.empty()) {
      Status st;
      lines = lines.subspan(take_plain(lines, st));
      if (!st) return st;
      if (lines.empty()) break;
      if (st = row(lines.front()); !st) return st;
      lines = lines.subspan(1);
    }
    return {};
  }

  // What row() does for a row of the day in work inside the window whose quantity and price
  // scale exactly from their digits, with the sink's state held in locals. It stops at the
  // first row that is not such a row: the count of rows it took or dropped.
  size_t take_plain(std::span<const TradeLine> lines, Status& status) {
    const uint64_t from = keep_from_, len = keep_len_;
    const int qty_decimals = exact_qty_decimals_;
    core::Print* const out = batch_.data();
    size_t count = count_;
    size_t stop = std::min(batch_.size(), fed_ + kFootprintBatch);
    uint64_t earliest = earliest_, kept = 0;
    size_t i = 0;
    for (; i < lines.size(); ++i) {
      const TradeLine& t = lines[i];
      const uint64_t sec = t.time_ms / 1000;
      uint32_t qty = 0;
      uint64_t key = 0;
      if (sec - from >= len || !exact_qty(t, qty_decimals, qty) || !exact_key(t, key)) break;
      if (qty == 0) continue;
      ++kept;
      earliest = std::min(earliest, sec);
      out[count++] = core::Print{static_cast<int64_t>(sec), static_cast<int64_t>(key), qty,
                                 static_cast<uint8_t>(1 - t.buyer_maker)};
      if (count == stop) {
        count_ = count;
        earliest_ = earliest;
        count_kept(kept);
        kept = 0;
        if (status = after_add(); !status) return i + 1;
        count = count_;
        stop = std::min(batch_.size(), fed_ + kFootprintBatch);
      }
    }
    count_ = count;
    earliest_ = earliest;
    count_kept(kept);
    return i;
  }

  Status row(const TradeLine& t) override {
    const uint64_t sec = t.time_ms / 1000;
    // A row of the day in work inside the file's period passes this one test.
    if (sec - open_from_ >= open_len_) [[unlikely]] {
      if (Status st = enter(sec); !st) return st;
    }
    uint32_t qty = 0;
    if (exact_qty(t, exact_qty_decimals_, qty)) {
      // The rounding below gives exactly this, and its check passes.
      if (qty == 0) return {};
    } else {
      // Rounded half away from zero and clamped to 32 bits: nothing, a negative or NaN gives 0.
      qty = saturating_round<uint32_t>(t.qty * scale_);
      if (qty == 0) return {};
      if (std::abs(static_cast<double>(qty) / scale_ - t.qty) > std::max(std::abs(t.qty), 1.0) * 1e-9) return {};
    }
    if (sec < work_.in.from || sec >= work_.in.to) return {};
    count_kept(1);
    earliest_ = std::min(earliest_, sec);
    const uint8_t side = static_cast<uint8_t>(1 - t.buyer_maker);
    // One key for the store and the bars; price_key of the price, taken from its digits
    // where they give it exactly.
    uint64_t key = 0;
    if (!exact_key(t, key)) key = core::price_key(t.price);
    batch_[count_++] = core::Print{static_cast<int64_t>(sec), static_cast<int64_t>(std::min<uint64_t>(key, INT64_MAX)),
                                   qty, side};
    if (key > INT64_MAX) [[unlikely]] add_wide(core::FootprintKeyedPrint{sec, key, qty, side});
    return after_add();
  }

  // The quantity in the instrument's units (`decimals` of them, -1: none) straight from the
  // row's digits, where they give it exactly.
  static bool exact_qty(const TradeLine& t, int decimals, uint32_t& qty) {
    if (t.qty_decimals > decimals) return false;
    const size_t shift = static_cast<size_t>(decimals - t.qty_decimals);
    if (t.qty_digits > kQtyDigitsMax[shift]) return false;
    qty = static_cast<uint32_t>(t.qty_digits * kPow10[shift]);
    return true;
  }

  // price_key of the price straight from the row's digits, where they give it exactly.
  static bool exact_key(const TradeLine& t, uint64_t& key) {
    if (t.price_decimals > kKeyDecimals) return false;
    const size_t shift = kKeyDecimals - t.price_decimals;
    if (t.price_digits > kPriceDigitsMax[shift]) return false;
    key = t.price_digits * kPow10[shift];
    return true;
  }

  // After a row is buffered: the bars take their share, and a full buffer goes to the store
  // (without one, it is only emptied).
  Status after_add() {
    if (count_ - fed_ >= kFootprintBatch) feed_bars();
    if (count_ == batch_.size()) return write_batch();
    return {};
  }

  // The store's key of the print just buffered is clamped; the bars take it with its own.
  [[gnu::noinline]] void add_wide(const core::FootprintKeyedPrint& wide) {
    core::footprint_add_store_prints(work_.acc, rows_buffered().subspan(fed_, count_ - 1 - fed_));
    core::footprint_add_keyed_prints(work_.acc, std::span<const core::FootprintKeyedPrint>(&wide, 1));
    fed_ = count_;
  }

  std::span<const core::Print> rows_buffered() const { return std::span<const core::Print>(batch_.data(), count_); }

  // The rows of the buffer not yet in the bars go there (the rows read before a break count
  // in the bars too).
  void feed_bars() {
    core::footprint_add_store_prints(work_.acc, rows_buffered().subspan(fed_));
    fed_ = count_;
    if (earliest_ != UINT64_MAX) work_.note_earliest(earliest_);
  }

  // The last day of a file read to its end.
  Status finish() { return finish_day(); }

  // The file read to its end: the days it stored are covered.
  void commit() {
    if (earned_.empty() || !work_.in.store_dir) return;
    auto w = core::print_store_write(*work_.in.store_dir, work_.in.source, work_.in.symbol, work_.price_step, {},
                                     earned_);
    if (!w) {
      (void)store_failed(w.error());
    } else {
      covered_days += earned_.size();
    }
    earned_.clear();
  }

  // The file did not read to its end (a failed CRC, a damaged row, a cancel): every stretch
  // it wrote is taken out of the store again and no cover claims it, so a later window
  // fetches it anew. The bars keep the rows read.
  void discard() {
    writer_.reset();
    clear_batch();
    earned_.clear();
    if (written_.empty() || !work_.in.store_dir) return;
    const auto& dir = *work_.in.store_dir;
    for (const TimeSpan& span : written_) {
      if (Status st = print_store_clear_span(dir, work_.in.source, work_.in.symbol, work_.price_step, span); !st) {
        net_log().warn("print store: {} {} {}: cannot take out [{}..{}): {}", work_.in.source, work_.in.symbol, period_,
                       span.start, span.end, st.error().message);
      }
    }
    if (Status st = core::cut_covers(dir, written_); !st) {
      net_log().warn("print store: {} {} {}: cannot cut covers: {}", work_.in.source, work_.in.symbol, period_,
                     st.error().message);
    }
    written_.clear();
  }

  uint64_t covered_days = 0;

 private:
  // The first row of a day, or one that is refused: out of the row's path.
  [[gnu::noinline]] Status enter(uint64_t sec) {
    if (range_ && (sec < range_->start || sec >= range_->end)) {
      return Error(ErrorKind::Invalid, fmt::format("a row at {} lies outside the file's period {}", sec, period_));
    }
    const uint64_t day = sec - sec % kDay;
    if (day_ && day < *day_) {
      return Error(ErrorKind::Invalid,
                   fmt::format("a row of {} after rows of {}", day_text(day), day_text(*day_)));
    }
    if (!day_ || day > *day_) {
      if (Status st = finish_day(); !st) return st;
      day_ = day;
      uint64_t lo = day, hi = day + kDay;
      if (range_) {
        lo = std::max(lo, range_->start);
        hi = std::min(hi, range_->end);
      }
      set_open(lo, hi);
    }
    return {};
  }

  // The day's open stretch [lo, hi), and the part of it inside the window.
  void set_open(uint64_t lo, uint64_t hi) {
    open_from_ = lo;
    open_len_ = hi > lo ? hi - lo : 0;
    keep_from_ = std::max(lo, work_.in.from);
    const uint64_t keep_to = std::min(hi, work_.in.to);
    keep_len_ = keep_to > keep_from_ ? keep_to - keep_from_ : 0;
  }

  void count_kept(uint64_t n) {
    work_.prints += n;
    day_kept_ += n;
  }

  // The stretch of the day in work that this file vouches for.
  TimeSpan day_span() const {
    uint64_t lo = std::max(*day_, work_.in.from);
    uint64_t hi = std::min(*day_ + kDay, work_.effective_end);
    if (range_) {
      lo = std::max(lo, range_->start);
      hi = std::min(hi, range_->end);
    }
    return {lo, std::max(lo, hi)};
  }

  // The buffer is emptied only once the bars have all of it.
  void clear_batch() {
    feed_bars();
    count_ = 0;
    fed_ = 0;
  }

  // The day in work is held open from its first batch to its cover, and synced once.
  Status write_batch() {
    if (store_failed_ || !work_.in.store_dir) {
      clear_batch();
      return {};
    }
    const auto& dir = *work_.in.store_dir;
    if (!writer_) {
      // Stored prints here that no cover vouches for are replaced, never added to.
      if (Status st = print_store_clear_span(dir, work_.in.source, work_.in.symbol, work_.price_step, day_span()); !st) {
        return store_failed(st.error());
      }
      written_.push_back(day_span());
      writer_.emplace(dir, work_.in.source, work_.in.symbol, work_.price_step, *day_);
    }
    Status st = writer_->add(rows_buffered());
    clear_batch();
    if (!st) return store_failed(st.error());
    return {};
  }

  Status finish_day() {
    set_open(0, 0);
    if (!day_) return {};
    Status result;
    if (work_.in.store_dir && !store_failed_) {
      if (count_ > 0) result = write_batch();
      if (result.ok() && writer_ && !store_failed_) {
        if (auto done = writer_->finish(); !done) (void)store_failed(done.error());
      }
      const TimeSpan span = day_span();
      // Covers only over prints that were stored and synced, once the file proves whole.
      if (result.ok() && !store_failed_ && day_kept_ > 0 && span.start < span.end) earned_.push_back(span);
    }
    clear_batch();
    writer_.reset();
    day_kept_ = 0;
    day_.reset();
    return {};
  }

  // A failed store write leaves the bars complete and the store without the range.
  Status store_failed(const Error& e) {
    if (!store_failed_) {
      net_log().warn("print store: {} {} {}: cannot write: {}", work_.in.source, work_.in.symbol, period_, e.message);
    }
    store_failed_ = true;
    clear_batch();
    writer_.reset();
    return {};
  }

  WindowWork& work_;
  std::optional<TimeSpan> range_;
  std::string period_;
  double scale_ = 1;
  int exact_qty_decimals_ = -1;  // the instrument's, if quantities may be scaled exactly
  std::optional<uint64_t> day_;
  // Rows at [open_from_, open_from_ + open_len_) need no look at days and the period; of
  // them, those at [keep_from_, keep_from_ + keep_len_) are inside the window too.
  uint64_t open_from_ = 0;
  uint64_t open_len_ = 0;
  uint64_t keep_from_ = 0;
  uint64_t keep_len_ = 0;
  uint64_t day_kept_ = 0;
  bool store_failed_ = false;
  std::optional<core::PrintDayWriter> writer_;
  std::vector<TimeSpan> written_;          // the stretches this file wrote into the store
  std::vector<core::CoverRange> earned_;  // covers of its days stored whole, for commit()
  // The rows kept and not yet stored: the first count_ of batch_, of which fed_ are in the bars.
  std::vector<core::Print> batch_;
  size_t count_ = 0;
  size_t fed_ = 0;
  uint64_t earliest_ = UINT64_MAX;  // of the rows kept, noted in the work with the bars
};

void drop_unreadable_cache_file(const stdfs::path& path) {
  std::error_code ec;
  if (stdfs::remove(path, ec)) {
    net_log().warn("archive: dropped the unreadable cached file {}", path.string());
  } else if (ec && ec != std::errc::no_such_file_or_directory) {
    net_log().warn("archive: cannot remove cached {}: {}", path.string(), ec.message());
  }
}

void import_period(WindowWork& work, const std::string& period) {
  const WindowInputs& in = work.in;
  const stdfs::path base = in.cache_dir ? *in.cache_dir : in.scratch_dir;
  const stdfs::path path = archive_cache_path(base, in.source, in.symbol, in.market, period);
  const auto market = in.market == kMarketFutures ? adapters::BinanceMarket::Futures : adapters::BinanceMarket::Spot;
  const auto kind = in.market == kMarketFutures ? adapters::binance::ArchiveKind::Trades
                                                : adapters::binance::ArchiveKind::AggTrades;
  const std::vector<std::string> urls = adapters::binance::binance_archive_urls(in.endpoints, market, kind, in.symbol, period);
  std::error_code ec;
  const bool existed = in.cache_dir && stdfs::exists(path, ec);
  std::optional<ScratchFile> scratch;
  if (!in.cache_dir) scratch.emplace(path);
  const std::optional<TimeSpan> range = period_range(period);
  FileProgress fp{range, existed ? 0u : 50u, existed ? 100u : 50u, &work.progress};

  auto size = download_archive_file(path, in.cache_dir.has_value(), urls, fp);
  if (!size) {
    ++work.failed_parts;
    net_log().warn("window: {} {} {}: {}", in.source, in.symbol, period, size.error().message);
    progress_finish_period(work.progress, range);
    return;
  }
  ImportSink sink(work, range, period);
  auto summary = read_archive_trades(path, archive_columns_of(in.market), sink, &fp);
  if (summary) {
    if (Status st = sink.finish(); !st) summary = st.error();
  }
  sink.feed_bars();  // the rows read before a break count in the bars too
  if (summary) {
    sink.commit();
  } else {
    sink.discard();
  }
  if (summary) {
    ++work.archive_files;
    if (range) {
      const uint64_t lo = std::max(range->start, in.from);
      const uint64_t hi = std::min(range->end, work.effective_end);
      if (hi > lo) work.send_partial();
    }
    progress_finish_period(work.progress, range);
    return;
  }
  if (is_cancelled(summary.error())) {
    work.stopped = true;
    return;
  }
  ++work.failed_parts;
  if (in.cache_dir) drop_unreadable_cache_file(path);
  net_log().warn("window: {} {} {}: archive: {}", in.source, in.symbol, period, summary.error().message);
  progress_finish_period(work.progress, range);
}

}  // namespace

uint64_t store_price_step(double tick) {
  if (!(tick > 0)) return 0;
  return saturating_round<uint64_t>(tick * core::kPriceUnitsPerOne);
}

WindowWork::WindowWork(const WindowInputs& inputs, core::FootprintAccumulator* shared)
    : in(inputs), acc(shared ? *shared : own_acc) {
  effective_end = std::min(in.to, in.now);
  price_step = store_price_step(in.instrument.tick_size);
  progress = progress_start(in.from, std::max(in.from, effective_end), in.progress);
  if (!shared) own_acc = core::footprint_accumulator_new(in.from, in.bucket, in.instrument.tick_size);
}

void WindowWork::send_partial() const {
  if (in.on_partial) in.on_partial(core::footprint_snapshot(acc, kValueAreaPercent));
}

void import_archive_periods(WindowWork& work, const ArchivePlan& plan) {
  for (const auto* list : {&plan.months, &plan.days}) {
    for (const std::string& period : *list) {
      if (work.cancelled()) {
        work.stopped = true;
        return;
      }
      import_period(work, period);
      if (work.stopped) return;
    }
  }
}

}  // namespace korvid::history_load
