// Starts one job of every kind on the real job threads over a small history root, then
// returns from main at once: every job must be stopped and joined before the statics (the
// loggers, the budgets) are torn down, or the exit crashes. Run by the exit test, many times.
#include <fstream>
#include <string>
#include <vector>

#include "korvid/history_load/jobs.h"

namespace h = korvid::history_load;
namespace stdfs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const stdfs::path base = argv[1];
  const stdfs::path root = base / "history";
  const stdfs::path scratch = base / "cache" / "archive";
  stdfs::create_directories(root / "binance:futures" / "BTCUSDT");
  stdfs::create_directories(scratch);
  std::ofstream(scratch / "BTCUSDT-aggTrades-2024-03-01.zip") << "zip";

  auto [tx, rx] = h::history_channel();
  korvid::ThreadGroup threads;  // stopped and joined on the way out of main
  h::JobEnv env;
  // A loopback port nobody listens on: every request fails at once.
  env.endpoints.spot_rest = env.endpoints.futures_rest = "http://127.0.0.1:1";
  env.endpoints.archive = env.endpoints.archive_mirror = "http://127.0.0.1:1";
  const auto key = h::series_key_new("binance:futures", "BTCUSDT", 60);
  h::InstrumentRef inst;
  inst.venue_symbol = "BTCUSDT";
  h::JobStartupCheck startup;
  startup.key = key;
  startup.instrument = inst;
  startup.history_root = root;
  h::JobFootprintWindow window;
  window.key = key;
  window.instrument = inst;
  window.scratch_dir = scratch;
  window.print_root = root;
  window.from_sec = 1709251200;
  window.to_sec = 1709251200 + 3600;
  window.now_sec = 1709251200 + 7200;
  std::vector<h::HistoryJob> jobs = {
      h::JobHydrate{key, 60, root},
      h::JobChartPage{std::nullopt, key, 60, inst, h::kMarketFutures},
      h::JobCheckKey{key, 60, inst, root, h::kMarketFutures},
      startup,
      h::JobSweepArchiveCache{scratch, 24},
      h::JobScanSegments{root},
      h::JobRepairCandles{root, "binance:futures", "BTCUSDT", inst, 60, 1709251200, 1709254800, h::kMarketFutures},
      window,
      h::JobPrunePrintStore{root, 1709251200, 90},
  };
  for (auto& job : jobs) h::spawn_history_job(std::move(job), tx, env, threads);
  return 0;
}
