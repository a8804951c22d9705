// A fake public trade archive on loopback: zip files made at test time, their ".CHECKSUM"
// files (right, wrong or missing), Range answers and one-off drops; plus CSV day builders.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_binance.h"

namespace korvid::test {

// A zip holding the named entries (deflated), built in memory.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);
std::string sha256_hex(const std::string& bytes);
// A zip of one entry stored uncompressed with the CRC of `body` but holding `served` (of the
// same length) instead: its rows read as `served` says, and the read fails the CRC check at
// the end of the entry, as a file damaged on the way does.
std::string make_zip_with_wrong_crc(const std::string& name, const std::string& body, const std::string& served);

// Futures "trades" rows id,price,qty,quote_qty,time(ms),is_buyer_maker after a header.
struct CsvTrade {
  uint64_t time_ms = 0;
  double price = 0;
  double qty = 0;
  bool buyer_maker = false;
};
std::string futures_trades_csv(const std::vector<CsvTrade>& rows, bool header = true);
// Spot "aggTrades" rows (8 columns, no header); time in `time_unit_div` parts of a second
// (1000 for ms, 1000000 for µs).
std::string spot_agg_trades_csv(const std::vector<CsvTrade>& rows, uint64_t per_second);

enum class Checksum : uint8_t { Right, Wrong, Missing };

class FakeArchive {
 public:
  FakeArchive();
  std::string base() const { return server_.base(); }
  FakeHttpServer& server() { return server_; }

  // Serves `bytes` at `path` and "{path}.CHECKSUM".
  void put(const std::string& path, std::string bytes, Checksum checksum = Checksum::Right);
  // The next answer for the file sends only this many body bytes and drops the connection.
  void drop_next(const std::string& path, size_t after);
  // Answers every GET of the file with 200 and the whole body, ignoring Range.
  void ignore_range(const std::string& path);

  size_t gets(const std::string& path) const { return server_.count("GET", path); }

 private:
  struct File {
    std::string bytes;
    Checksum checksum = Checksum::Right;
    std::optional<size_t> drop;
    bool ignore_range = false;
  };
  FakeResponse answer(const FakeRequest& r);
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;  // guarded by mutex_
  FakeHttpServer server_;
};

// Aggregated-trade pages as the exchange answers them: the newest 1000 trades at or before
// endTime, oldest first. Serves both REST paths.
struct FakeAggTrade {
  uint64_t id = 0;
  uint64_t time_ms = 0;
  double price = 0;
  double qty = 0;
  bool buyer_maker = false;
};
void serve_agg_trades(FakeHttpServer& server, std::vector<FakeAggTrade> trades);

// The archive path of a file: "/data/futures/um/daily/trades/SYM/SYM-trades-2024-01-10.zip".
std::string archive_path(uint8_t market, const std::string& symbol, const std::string& period);

}  // namespace korvid::test
