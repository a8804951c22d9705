#include "korvid/core/history_store_io.h"

#include "korvid/core/history_container.h"
#include "korvid/core/history_paths.h"
#include "korvid/core/history_segment.h"

namespace korvid::core {

CandleSeries history_read_candles(const stdfs::path& root, std::string_view source, std::string_view symbol,
                                  uint64_t interval_sec, uint64_t max_len) {
  history_migrate_legacy(root, source, symbol);
  const stdfs::path dir = history_instrument_dir(root, source, symbol);
  CandleSeries series = candle_series_new(std::string(symbol), interval_sec, max_len);
  // Blocks are merged one at a time; the series stays bounded by max_len meanwhile.
  segment_for_each_block(dir, SegmentKind::Candles, [&](SegmentBlock&& b) {
    if (b.tag != interval_sec) return;
    auto candles = decode_candle_payload(b.payload);
    if (candles) merge_closed_candles(series, *candles);
  });
  return series;
}

SegmentScanTotals history_scan_segments(const stdfs::path& root) {
  SegmentScanTotals t;
  DirListing sources(root);
  while (auto src = sources.next()) {
    std::error_code ec;
    if (!src->is_directory(ec) || src->is_symlink(ec) || !history_walk_name_passes(src->path().filename().string())) {
      continue;
    }
    DirListing instruments(src->path());
    while (auto inst = instruments.next()) {
      if (!inst->is_directory(ec) || inst->is_symlink(ec) ||
          !history_walk_name_passes(inst->path().filename().string())) {
        continue;
      }
      ++t.stores;
      for (SegmentKind k : {SegmentKind::Candles, SegmentKind::Trades, SegmentKind::Depth}) {
        for (const SegmentFileStats& s : segment_file_stats(inst->path(), k)) {
          t.blocks += s.entries;
          t.unreadable += s.unreadable;
          if (k != SegmentKind::Candles && s.unreadable != 0) ++t.damaged_days;
        }
      }
    }
  }
  return t;
}

}  // namespace korvid::core
