// The archive reader (rows, bounds, entry choice) and the archive import into the bars and
// the print store, over zips made at test time.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "korvid/history_load/archive_reader.h"
#include "korvid/history_load/window_state.h"
#include "korvid/core/print_store.h"
#include "support/fake_archive.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

namespace h = korvid::history_load;
using korvid::testing::day_rows;
using korvid::testing::kDay0;
using korvid::test::CsvTrade;

namespace {

struct CollectSink : h::ArchiveRowSink {
  std::vector<h::TradeLine> rows;
  size_t cancel_after = SIZE_MAX;
  bool cancelled() const override { return rows.size() >= cancel_after; }
  korvid::Status row(const h::TradeLine& t) override {
    rows.push_back(t);
    return {};
  }
};

korvid::Result<h::ArchiveReadSummary> read_zip(const std::string& zip, CollectSink& sink, uint8_t market = 0) {
  return h::read_archive_trades_bytes(zip, h::archive_columns_of(market), sink, nullptr);
}

}  // namespace

TEST(ArchiveImport, SplitTradeLine) {
  const auto fut = h::archive_columns_of(0);
  const auto spot = h::archive_columns_of(1);
  struct Case {
    const char* line;
    bool spot;
    std::optional<h::TradeLine> row;
  };
  const Case cases[] = {
      {"1,42000.5,0.010,420.005,1704153600123,true\r\n", false, h::TradeLine{1704153600123, 42000.5, 0.01, 1}},
      {"1,42000.5,0.010,420.005,1704153600123,False\n", false, h::TradeLine{1704153600123, 42000.5, 0.01, 0}},
      {"1,42000.5,0.010,420.005,1704153600123,TRUE\n", false, std::nullopt},
      {"1,42000.5,0.010,420.005,1704153600123,\n", false, std::nullopt},
      {"1,42000.5,0.010,420.005,1704153600123", false, std::nullopt},
      {"1,nan,0.010,420.005,1704153600123,true\n", false, std::nullopt},
      {"1,42000.5,0.010,420.005,-5,true\n", false, std::nullopt},
      {"id,price,qty,quote_qty,time,is_buyer_maker\n", false, std::nullopt},
      {"1,42000.5,0.01\n", false, std::nullopt},
      // Spot: milliseconds before 2025, microseconds after; the unit comes from the value.
      {"7,3.5,2,7,9,1704153600123,True,True\n", true, h::TradeLine{1704153600123, 3.5, 2, 1}},
      {"7,3.5,2,7,9,1735689600123456,False,True\n", true, h::TradeLine{1735689600123, 3.5, 2, 0}},
      // Fields off the plain digit form still parse, as they did before the fast path.
      {"1, +42000.5 ,0.010,420.005, 1704153600123 , true \n", false, h::TradeLine{1704153600123, 42000.5, 0.01, 1}},
      {"1,4.2e4,1.,420.005,1704153600123,true\n", false, h::TradeLine{1704153600123, 42000, 1, 1}},
      {"1,42000.5,.,420.005,1704153600123,true\n", false, std::nullopt},
      {"1,42000.5,0.010,420.005,99999999999999999999,true\n", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(h::split_trade_line(c.line, 0, c.spot ? spot : fut), c.row) << c.line;
  // Plain decimals give exactly what a correctly rounded parse gives, down to the last bit.
  const char* plain[] = {"0.1", "0.3", "42000.5", "0.001", "12345.678901234", "9007199254740993", "3.14159265358979",
                         "0.0000000000000000001", "65000.00", "7"};
  for (const char* v : plain) {
    const std::string line = fmt::format("1,{},{},0,1704153600123,true\n", v, v);
    double want = 0;
    std::from_chars(v, v + std::strlen(v), want);
    auto row = h::split_trade_line(line, 0, fut);
    ASSERT_TRUE(row) << v;
    EXPECT_EQ(row->price, want) << v;
    EXPECT_EQ(row->qty, want) << v;
  }
}

// The one-pass reading of plain rows against the field-by-field split, on the lines where
// they could part ways. `fast`: the plain form, which the one pass must take itself.
TEST(ArchiveImport, FastRowsMatchTheGeneralSplit) {
  const auto fut = h::archive_columns_of(0);
  const auto spot = h::archive_columns_of(1);
  struct Case {
    std::string line;
    bool spot = false;
    bool fast = false;
  };
  const std::string long_spot = "1234567890,42000.12000000,0.00100000,3456789012,3456789013,1735689600123456,True,True\n";
  const Case cases[] = {
      {"3000000001,42000.5,0.012,504.006,1704153600123,true\n", false, true},
      {"3000000001,42000.5,0.012,504.006,1704153600123,false\r\n", false, true},
      {"1,7,1,1,1704153600123,False", false, true},                 // no line end
      {"1,42000.5,0.012,504.006,1704153600123,True,\n", false, true},  // trailing separator
      {"1,42000.5,0.012,504.006,1704153600123,true,,,x\n", false, true},
      {"1,00042000.50,0.0000000000001,0,1704153600123,true\n", false, true},  // leading zeros, 16 chars
      {"1,9007199254740992,1,0,1,true\n", false, true},                       // 2^53 exactly
      {"1,9007199254740993,1,0,1,true\n", false, false},                      // past 2^53: rounded by the parser
      {"1,1234567890.12345678,1,0,1,true\n", false, false},                   // 19 chars
      {"1,12345678901234567890123.5,1,0,1,true\n", false, false},
      {"1,42000.5,0.012,0,9999999999999999,true\n", false, true},
      {"1,42000.5,0.012,0,1234567890123456789,true\n", false, false},  // 19 digits
      {"1,42000.5,0.012,0,99999999999999999999,true\n", false, false},  // past 64 bits
      {"1,4.2e4,1e-3,0,1704153600123,true\n", false, false},
      {"1,42000.5,1E2,0,1704153600123,true\n", false, false},
      {"1,42000.,0.5,0,1704153600123,true\n", false, false},
      {"1,.5,0.5,0,1704153600123,true\n", false, false},
      {"1,4.2.1,0.5,0,1704153600123,true\n", false, false},
      {"1, 42000.5,+0.5,0,1704153600123, true \n", false, false},
      {"1,-42000.5,0.5,0,1704153600123,true\n", false, false},
      {"1,,0.5,0,1704153600123,true\n", false, false},
      {"1,42000.5,0.5,0,,true\n", false, false},
      {"1,42000.5,0.5,0,1704153600.5,true\n", false, false},
      {"1,42000.5,0.5,0,17041.53600123,true\n", false, false},
      {"1,42000.5,0.5,0,1704153600123,\n", false, false},
      {"1,42000.5,0.5,0,1704153600123\n", false, false},
      {"1,42000.5,0.01\n", false, false},
      {"1,42000.5,0.5,0,1704153600123,true\r\r\n", false, false},
      {"1,42000.5,0.5,0,1704153600123,true \n", false, false},
      {"1,42000.5,0.5,0,1704153600123,TRUE\n", false, false},
      {"1,42000.5,0.5,0,1704153600123,truex\n", false, false},
      {"1,42000.5,0.5,0,1704153600123,true\nx", false, false},
      {std::string("1,42000.5,0.5,0,17041536\0" "00123,true\n", 36), false, false},
      {"1,42000.5,0.5,0,1704153600123,\xd0\xb4\n", false, false},
      {"id,price,qty,quote_qty,time,is_buyer_maker\n", false, false},
      {"\n", false, false},
      {"", false, false},
      // Spot: the time unit by value, and a row whose fields run past the first 64 bytes.
      {"7,3.5,2,7,9,1704153600123,True,True\n", true, true},
      {"7,3.5,2,7,9,1735689600123456,False,True\r\n", true, true},
      {long_spot, true, true},
      {"7,3.5,2,7,9,1704153600123\n", true, false},
  };
  for (const auto& c : cases) {
    const auto& cols = c.spot ? spot : fut;
    const auto general = h::split_trade_line_general(c.line, cols);
    EXPECT_EQ(h::split_trade_line(c.line, 0, cols), general) << c.line;
    // Where nothing past the line may be read, and where whole words past it may.
    std::string padded = c.line + std::string(64, '7');
    for (size_t after : {size_t{0}, size_t{64}}) {
      h::TradeLine row;
      const bool took = h::split_trade_line_fast(std::string_view(padded).substr(0, c.line.size()), after, cols, row);
      EXPECT_EQ(took, c.fast) << c.line << " (" << after << " readable after)";
      if (took) {
        EXPECT_EQ(std::optional<h::TradeLine>(row), general) << c.line;
      }
    }
  }
  // Plain numbers of every length, bit for bit.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 4000; ++i) {
    auto digits = [&](size_t n) {
      std::string d;
      for (size_t j = 0; j < n; ++j) d += static_cast<char>('0' + rng() % 10);
      return d;
    };
    const size_t int_len = 1 + rng() % 12;
    const size_t frac_len = rng() % (16 - int_len);
    std::string price = digits(int_len);
    if (frac_len > 0) price += "." + digits(frac_len);
    const std::string line = fmt::format("{},{},{},{},{},{}\n", digits(1 + rng() % 12), price, digits(1 + rng() % 15),
                                         digits(1 + rng() % 10), digits(1 + rng() % 16), (i & 1) ? "true" : "false");
    const std::string padded = line + std::string(64, ',');
    h::TradeLine row;
    const auto general = h::split_trade_line_general(line, fut);
    ASSERT_TRUE(general) << line;
    ASSERT_TRUE(h::split_trade_line_fast(std::string_view(padded).substr(0, line.size()), 64, fut, row) ||
                int_len + frac_len + 1 > 16)
        << line;
    if (h::split_trade_line_fast(line, 0, fut, row)) {
      EXPECT_EQ(std::optional<h::TradeLine>(row), general) << line;
    }
    if (h::split_trade_line_fast(std::string_view(padded).substr(0, line.size()), 64, fut, row)) {
      EXPECT_EQ(std::optional<h::TradeLine>(row), general) << line;
    }
  }
}

// The reader gives per line what the general split gives, wherever the lines fall in its
// read steps (a line across two steps, the last line without its line end). Prices run on
// for a few rows and times share their leading digits, as in real files, among fields of
// other lengths that begin with the same bytes.
TEST(ArchiveImport, ReaderRowsMatchTheGeneralSplit) {
  std::vector<std::string> lines = {"id,price,qty,quote_qty,time,is_buyer_maker\n"};
  std::mt19937_64 rng(5);
  const char* odd[] = {"1,4.2e4,1,0,1704153600123,true\n", "1, 42000.5,1,0,1704153600123,true\n",
                       "1,42000.5,1,0,1704153600123,True\r\n", "1,42000.5,1,0,1704153600123,true,\n"};
  const char* prices[] = {"42000.5", "42000.55", "4200.5", "42000", "420000.5", "42000.123456", "9", "0.5"};
  const char* times[] = {"17041536{:05}", "17041536{:08}", "1704153{:01}", "{:01}"};
  std::string price = prices[0];
  uint64_t tick = 0;
  size_t bytes = lines[0].size();
  while (bytes < 3 * h::kArchiveReadStep) {
    if (rng() % 4 == 0) price = prices[rng() % 8];
    tick += rng() % 50;
    const std::string time = fmt::format(fmt::runtime(times[rng() % 16 == 0 ? rng() % 4 : 0]), tick % 100000);
    std::string l = (rng() % 50 == 0) ? odd[rng() % 4]
                                      : fmt::format("{},{},0.{:03},1,{},{}\n", rng() % 100000, price, rng() % 1000, time,
                                                    (rng() & 1) ? "true" : "false");
    bytes += l.size();
    lines.push_back(std::move(l));
  }
  lines.push_back("1,42000.5,0.5,0,1704153600999,false");
  std::string csv;
  std::vector<h::TradeLine> want;
  for (const auto& l : lines) {
    csv += l;
    if (auto row = h::split_trade_line_general(l, h::archive_columns_of(0))) want.push_back(*row);
  }
  CollectSink sink;
  auto s = read_zip(korvid::test::make_zip({{"a.csv", csv}}), sink);
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_TRUE(s->header_seen);
  EXPECT_EQ(s->bad_rows, 0u);
  ASSERT_EQ(sink.rows.size(), want.size());
  size_t with_digits = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const h::TradeLine& r = sink.rows[i];
    ASSERT_EQ(r, want[i]) << i;
    // Digits the sink may scale instead of the doubles.
    if (r.price_decimals != h::kDecimalsUnknown) {
      ++with_digits;
      ASSERT_EQ(static_cast<double>(r.price_digits) / std::pow(10.0, r.price_decimals), r.price) << i;
      ASSERT_EQ(static_cast<double>(r.qty_digits) / std::pow(10.0, r.qty_decimals), r.qty) << i;
    }
  }
  EXPECT_GT(with_digits, want.size() / 2);
}

TEST(ArchiveImport, ReaderRowsHeaderAndBadRows) {
  std::string csv = korvid::test::futures_trades_csv(day_rows(kDay0, 3));
  csv += "garbage,line\n";
  std::string noise(h::kArchiveLineMax + 10, ' ');
  uint32_t x = 1;
  for (auto& c : noise) c = static_cast<char>('!' + (x = x * 1103515245 + 12345) % 90);
  csv += noise + "\n";  // over 1 MiB: a bad row, reading goes on
  csv += korvid::test::futures_trades_csv(day_rows(kDay0 + 3600, 2), false);
  csv += "   \n";
  CollectSink sink;
  auto s = read_zip(korvid::test::make_zip({{"readme.txt", "x"}, {"BTCUSDT-TRADES-2024-01-02.CSV", csv}}), sink);
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_TRUE(s->header_seen);
  EXPECT_EQ(s->rows, 5u);
  EXPECT_EQ(s->bad_rows, 2u);
  EXPECT_EQ(sink.rows.size(), 5u);
  EXPECT_EQ(s->first_ms, sink.rows.front().time_ms);
  EXPECT_EQ(s->last_ms, sink.rows.back().time_ms);

  // A spot file of microseconds (no header) reads as milliseconds.
  CollectSink spot;
  auto sp = read_zip(korvid::test::make_zip({{"a.csv", korvid::test::spot_agg_trades_csv(day_rows(1735689600, 4), 1000000)}}),
                     spot, 1);
  ASSERT_TRUE(sp.ok());
  EXPECT_FALSE(sp->header_seen);
  EXPECT_EQ(spot.rows.size(), 4u);
  for (const auto& r : spot.rows) EXPECT_EQ(r.time_ms / 1000 / 86400, 1735689600u / 86400);
}

TEST(ArchiveImport, ReaderRefusals) {
  const std::string csv = korvid::test::futures_trades_csv(day_rows(kDay0, 2000));
  const std::string good = korvid::test::make_zip({{"a.csv", csv}});
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"not a zip", "PK\x03\x04 nothing else", "zip: "},
      {"no csv entry", korvid::test::make_zip({{"a.txt", csv}}), "archive: no .csv entry"},
      {"truncated", good.substr(0, good.size() / 2), "zip: "},
      {"inflates over 64x", korvid::test::make_zip({{"a.csv", std::string(8 << 20, '0')}}), "over 64x"},
  };
  for (const auto& c : cases) {
    CollectSink sink;
    auto r = read_zip(c.bytes, sink);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error().message.find(c.error), std::string::npos) << c.name << ": " << r.error().message;
  }
  CollectSink stop;
  stop.cancel_after = 10;
  auto r = read_zip(good, stop);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(h::is_cancelled(r.error()));
  EXPECT_EQ(stop.rows.size(), 10u);
}

namespace {
struct ImportFixture : korvid::testing::WindowFixture {
  size_t stored(uint64_t from, uint64_t to) const { return WindowFixture::stored(from, to).size(); }
};
}  // namespace

TEST(ArchiveImport, CoversPerDayAndBars) {
  ImportFixture f;
  f.in.from = kDay0 + 3600;  // the first day is taken from 01:00
  f.in.to = kDay0 + 2 * 86400;
  f.in.now = kDay0 + 10 * 86400;
  auto rows = day_rows(kDay0, 3000, 2 * 86400);
  rows.push_back({(kDay0 + 100) * 1000, 42000.0, 0.0005, false});  // does not fit 3 decimals
  std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.time_ms < b.time_ms; });
  f.put("2024-01-02", {rows.begin(), rows.begin() + 1501});
  f.put("2024-01-03", {rows.begin() + 1501, rows.end()});
  h::WindowWork work(f.in);
  h::ArchivePlan plan;
  plan.days = {"2024-01-02", "2024-01-03"};
  h::import_archive_periods(work, plan);
  EXPECT_EQ(work.archive_files, 2u);
  EXPECT_EQ(work.failed_parts, 0u);
  size_t in_window = 0;
  for (const auto& r : rows) in_window += (r.time_ms / 1000 >= f.in.from && r.qty >= 0.001) ? 1 : 0;
  EXPECT_EQ(work.prints, in_window);
  EXPECT_EQ(f.stored(kDay0, kDay0 + 2 * 86400), in_window);
  auto covers = f.covers();
  ASSERT_EQ(covers.size(), 2u);
  EXPECT_EQ(covers[0], (korvid::core::CoverRange{kDay0 + 3600, kDay0 + 86400}));
  EXPECT_EQ(covers[1], (korvid::core::CoverRange{kDay0 + 86400, kDay0 + 2 * 86400}));
  EXPECT_EQ(f.partials.size(), 2u);
  EXPECT_EQ(f.progress.load(), 100);
  // The scratch files are gone once read.
  EXPECT_FALSE(std::filesystem::exists(h::archive_cache_path(f.in.scratch_dir, f.in.source, f.in.symbol, 0, "2024-01-02")));
  auto bars = korvid::core::footprint_finish(std::move(work.acc), 70);
  uint64_t total = 0;
  for (const auto& b : bars) total += b.trades;
  EXPECT_EQ(total, in_window);
}

// Rows of the plain form are imported from their digits, others from their doubles: the
// same rows written both ways give the same prints and bars, at the edges of the exact scaling
// (a quantity at and past 32 bits, more decimals than the instrument's, prices near 2^50 and
// past the store's key range) and around the batch edges.
TEST(ArchiveImport, PlainAndGeneralRowsImportAlike) {
  std::vector<std::string> fields;  // price, qty
  for (int i = 0; i < 5000; ++i) fields.push_back(fmt::format("{}.{},{}.{:03}", 42000 + i % 7, i % 10, i % 3, i % 997));
  for (const char* edge : {"42000.5,0.0010", "42000.5,0.0015", "42000.5,4294967.295", "42000.5,4294967.296",
                           "42000.5,0", "0.000001,1", "9999999999.99999,1", "1125899906842624,1",
                           "2251799813685248,1", "100000000000000,1", "42000,12.5"}) {
    fields.insert(fields.begin() + 2000, edge);
  }
  auto import = [&](bool spaced) {
    std::string csv = "id,price,qty,quote_qty,time,is_buyer_maker\n";
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string row = fmt::format("{},{},1,{},{}\n", i, fields[i], (kDay0 + 3600) * 1000 + i * 5000,
                                    i % 3 ? "true" : "false");
      if (spaced) {
        for (size_t at = row.find(','); at != std::string::npos; at = row.find(',', at + 2)) row.insert(at + 1, " ");
      }
      csv += row;
    }
    auto f = std::make_unique<korvid::testing::WindowFixture>();
    f->in.from = kDay0;
    f->in.to = kDay0 + 86400;
    f->in.now = kDay0 + 10 * 86400;
    f->archive.put(korvid::test::archive_path(0, "BTCUSDT", "2024-01-02"),
                   korvid::test::make_zip({{"BTCUSDT-trades-2024-01-02.csv", csv}}));
    h::WindowWork work(f->in);
    h::ArchivePlan plan;
    plan.days = {"2024-01-02"};
    h::import_archive_periods(work, plan);
    EXPECT_EQ(work.failed_parts, 0u);
    // The first row has a zero size: the earliest print is the second row's.
    EXPECT_EQ(work.earliest, std::optional<uint64_t>(kDay0 + 3605));
    EXPECT_EQ(work.prints, fields.size() - 4);
    return std::make_pair(f->stored(kDay0, kDay0 + 86400), korvid::core::footprint_finish(std::move(work.acc), 70));
  };
  const auto plain = import(false);
  const auto general = import(true);
  EXPECT_EQ(plain.first.size(), fields.size() - 4);  // the two generated zero sizes, 0.0015 and 0 are not kept
  EXPECT_TRUE(plain.first == general.first);
  uint64_t trades = 0;
  for (const auto& b : plain.second) trades += b.trades;
  EXPECT_EQ(trades, plain.first.size());  // every kept row in the bars once
  ASSERT_EQ(plain.second.size(), general.second.size());
  for (size_t i = 0; i < plain.second.size(); ++i) {
    EXPECT_EQ(plain.second[i].cells, general.second[i].cells) << i;
    EXPECT_EQ(plain.second[i].total, general.second[i].total) << i;
  }
}

TEST(ArchiveImport, DamagedCacheFileDroppedAndNothingHalfImported) {
  ImportFixture f;
  korvid::testing::LogCapture log;
  f.in.cache_dir = f.dir.path() / "cache";
  f.in.from = kDay0;
  f.in.to = kDay0 + 31 * 86400;
  f.in.now = kDay0 + 60 * 86400;
  // A monthly file whose rows go back a day after the 3rd: the file is damaged, so neither
  // the 2nd, read whole before the break, nor the 3rd stays covered or stored.
  auto rows = day_rows(kDay0, 200, 86400);
  auto more = day_rows(kDay0 + 86400, 200, 86400);
  rows.insert(rows.end(), more.begin(), more.end());
  rows.push_back({(kDay0 + 50) * 1000, 42000.0, 0.01, true});
  f.put("2024-01", rows);
  h::WindowWork work(f.in);
  h::ArchivePlan plan;
  plan.months = {"2024-01"};
  h::import_archive_periods(work, plan);
  EXPECT_EQ(work.archive_files, 0u);
  EXPECT_EQ(work.failed_parts, 1u);
  const auto cached = h::archive_cache_path(*f.in.cache_dir, f.in.source, f.in.symbol, 0, "2024-01");
  EXPECT_FALSE(std::filesystem::exists(cached));
  EXPECT_TRUE(log.contains("archive: dropped the unreadable cached file " + cached.string()));
  EXPECT_TRUE(log.contains("window: binance:futures BTCUSDT 2024-01: archive: a row of 2024-01-02 after rows of 2024-01-03"));
  EXPECT_TRUE(f.covers().empty());
  EXPECT_EQ(korvid::core::print_store_gaps(*f.in.store_dir, kDay0, kDay0 + 2 * 86400),
            (std::vector<korvid::core::CoverRange>{{kDay0, kDay0 + 2 * 86400}}));
  EXPECT_EQ(f.stored(kDay0, kDay0 + 2 * 86400), 0u);

  // The mended file fills the gap: the day of the first try's uncovered prints holds each once.
  rows.pop_back();
  f.put("2024-01", rows);
  h::WindowWork again(f.in);
  h::import_archive_periods(again, plan);
  EXPECT_EQ(again.failed_parts, 0u);
  EXPECT_EQ(f.stored(kDay0, kDay0 + 2 * 86400), 400u);
}

TEST(ArchiveImport, CancelAndFailedPeriods) {
  ImportFixture f;
  korvid::testing::LogCapture log;
  f.in.from = kDay0;
  f.in.to = kDay0 + 3 * 86400;
  f.in.now = kDay0 + 10 * 86400;
  f.put("2024-01-02", day_rows(kDay0, 50));
  f.put("2024-01-03", day_rows(kDay0 + 86400, 50), korvid::test::Checksum::Wrong);
  // 2024-01-04 is not in the archive.
  h::ArchivePlan plan;
  plan.days = {"2024-01-02", "2024-01-03", "2024-01-04"};
  h::WindowWork work(f.in);
  h::import_archive_periods(work, plan);
  EXPECT_EQ(work.archive_files, 1u);
  EXPECT_EQ(work.failed_parts, 2u);
  EXPECT_EQ(f.stored(kDay0, kDay0 + 3 * 86400), 50u);
  EXPECT_TRUE(log.contains("window: binance:futures BTCUSDT 2024-01-03: checksum mismatch (published "));
  EXPECT_EQ(f.progress.load(), 100);  // failed periods count as finished for progress

  f.cancel = true;
  h::WindowWork stopped(f.in);
  h::import_archive_periods(stopped, plan);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.archive_files + stopped.failed_parts, 0u);
}

TEST(ArchiveDownload, TruncatedZipAndUnpublishedDayInAWindow) {
  ImportFixture f;
  korvid::testing::LogCapture log;
  f.in.cache_dir = f.dir.path() / "cache";
  f.in.from = kDay0;
  f.in.to = kDay0 + 2 * 86400;
  f.in.now = kDay0 + 86400 + 3600;  // the second day is yesterday's file, not published yet
  const std::string zip =
      korvid::test::make_zip({{"BTCUSDT-trades-2024-01-02.csv", korvid::test::futures_trades_csv(day_rows(kDay0, 500))}});
  // A host that publishes the checksum of a cut file: the download is verified, the zip is not.
  f.archive.put(korvid::test::archive_path(0, "BTCUSDT", "2024-01-02"), zip.substr(0, zip.size() - 100));
  h::WindowWork work(f.in);
  h::ArchivePlan plan;
  plan.days = {"2024-01-02", "2024-01-03"};
  h::import_archive_periods(work, plan);
  EXPECT_EQ(work.archive_files, 0u);
  EXPECT_EQ(work.failed_parts, 2u);
  EXPECT_FALSE(std::filesystem::exists(h::archive_cache_path(*f.in.cache_dir, f.in.source, f.in.symbol, 0, "2024-01-02")));
  EXPECT_TRUE(log.contains("window: binance:futures BTCUSDT 2024-01-03: no published checksum: "));
  EXPECT_TRUE(f.covers().empty());  // both days stay gaps, asked again by a later window
  EXPECT_TRUE(f.rest.requests().empty());
}
