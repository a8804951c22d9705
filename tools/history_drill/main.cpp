// history_drill DIR --source binance:futures --symbol BTCUSDT --from YYYY-MM-DD --to YYYY-MM-DD
//               --bucket 60 --tick 0.1 --qty-decimals 3
//
// Runs one footprint window job over [from, to) (UTC midnights, to exclusive) with the print
// store in DIR/history and downloads in DIR/cache/archive, as the terminal would, and exits
// 0 once its result came. Archive and REST hosts come from the usual environment variables.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <thread>

#include "korvid/history_load/archive_plan.h"
#include "korvid/history_load/jobs.h"
#include "korvid/core/history_paths.h"
#include "korvid/util/log.h"

namespace h = korvid::history_load;

namespace {

int usage(const char* why) {
  std::fprintf(stderr,
               "history_drill: %s\nusage: history_drill DIR --source binance:futures|binance:spot --symbol SYM "
               "--from YYYY-MM-DD --to YYYY-MM-DD [--bucket 60] [--tick 0.1] [--qty-decimals 3]\n",
               why);
  return 2;
}

template <class T>
bool number(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
  korvid::log::init();
  if (argc < 2) return usage("no directory");
  const std::filesystem::path dir = argv[1];
  std::map<std::string, std::string> opt{{"--bucket", "60"}, {"--tick", "0.1"}, {"--qty-decimals", "3"}};
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return usage("an option without its value");
    opt[argv[i]] = argv[i + 1];
  }
  for (const char* need : {"--source", "--symbol", "--from", "--to"}) {
    if (!opt.count(need)) return usage("missing option");
  }
  auto market = h::history_market_of_text(opt["--source"]);
  if (!market || *market == h::kMarketQuik) return usage("--source must be binance:futures or binance:spot");
  auto from = h::period_range(opt["--from"]);
  auto to = h::period_range(opt["--to"]);
  if (!from || !to || opt["--from"].size() != 10 || opt["--to"].size() != 10) return usage("dates are YYYY-MM-DD");
  uint64_t bucket = 0;
  unsigned qty_decimals = 0;
  double tick = 0;
  if (!number(opt["--bucket"], bucket) || !number(opt["--qty-decimals"], qty_decimals) || qty_decimals > 18 ||
      !number(opt["--tick"], tick) || !(tick > 0)) {
    return usage("bad --bucket, --tick or --qty-decimals");
  }

  h::JobFootprintWindow job;
  job.key = h::series_key_new(opt["--source"], opt["--symbol"], bucket);
  job.interval_sec = job.key.interval_sec;
  job.instrument.venue_symbol = opt["--symbol"];
  job.instrument.tick_size = tick;
  job.instrument.qty_decimals = static_cast<uint8_t>(qty_decimals);
  job.print_root = dir / "history";
  job.scratch_dir = dir / "cache" / "archive";
  job.from_sec = from->start;
  job.to_sec = to->start;
  job.now_sec = korvid::unix_seconds_now();
  job.market = *market;

  auto [tx, rx] = h::history_channel();
  korvid::ThreadGroup threads;  // joins the job on the way out of main
  h::spawn_history_job(std::move(job), std::move(tx), threads);
  for (;;) {
    while (auto r = rx.try_recv()) {
      if (std::holds_alternative<h::FootprintWindowResult>(*r)) return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
