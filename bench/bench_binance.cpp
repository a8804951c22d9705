// stream_text_event over a recorded-format corpus of depth diffs, trades and klines, against a
// bare simdjson DOM parse of the same messages in the same run (counter "ratio", goal <= 2).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <string>
#include <vector>

#include "korvid/adapters/binance/stream.h"

namespace kb = korvid::adapters::binance;
using korvid::adapters::BinanceMarket;

namespace {

// Builds 900 messages in a fixed repeating order: diff, trade, kline. BM_stream_text_event_kind
// picks one kind by stepping through them in threes, so a fourth kind or another order needs its
// stride changed too.
std::vector<std::string> corpus() {
  std::vector<std::string> out;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    // The update ids chain from one diff to the next: message i has U = 1000 + 3i, u = 1002 + 3i
    // and pu = 999 + 3i, so i = 1 carries pu 1002, the u of i = 0.
    std::string diff = R"({"stream":"btcusdt@depth@100ms","data":{"e":"depthUpdate","E":17000000)" + n +
                       R"(,"T":17000000)" + n + R"(,"s":"BTCUSDT","U":)" + std::to_string(1000 + i * 3) + R"(,"u":)" +
                       std::to_string(1002 + i * 3) + R"(,"pu":)" + std::to_string(999 + i * 3) + R"(,"b":[["50000.)" +
                       n + R"(","1.250"],["49999.9","0.000"],["49999.5","3.101"],["49998.0","0.004"]],)" +
                       R"("a":[["50001.)" + n + R"(","0.750"],["50002.0","2.000"],["50003.3","0.000"]]}})";
    // With i below 300 the suffix of T runs from 100 to 399, so T keeps 13 digits, and q runs from
    // 0.010 to 0.089.
    std::string trade = R"({"stream":"btcusdt@trade","data":{"e":"trade","E":17000000)" + n + R"(,"T":1700000000)" +
                        std::to_string(100 + i % 900) + R"(,"s":"BTCUSDT","t":)" + std::to_string(5000000 + i) +
                        R"(,"p":"50000.)" + n + R"(","q":"0.0)" + std::to_string(10 + i % 80) +
                        R"(","X":"MARKET","m":)" + (i % 2 ? "true" : "false") + "}}";
    std::string kline =
        R"({"stream":"btcusdt@kline_1m","data":{"e":"kline","E":17000000)" + n +
        R"(,"s":"BTCUSDT","k":{"t":1700000040000,"T":1700000099999,"s":"BTCUSDT","i":"1m","f":100,"L":200,)"
        R"("o":"50000.0","c":"50010.)" +
        n + R"(","h":"50020.0","l":"49990.0","v":"12.345","n":)" + n +
        R"(,"x":false,"q":"617000.0","V":"6.0","Q":"300000.0","B":"0"}}})";
    out.push_back(std::move(diff));
    out.push_back(std::move(trade));
    out.push_back(std::move(kline));
  }
  return out;
}

const kb::BinanceInstrumentTable& table() {
  static const kb::BinanceInstrumentTable t =
      kb::build_instrument_table(BinanceMarket::Futures, {{"BTCUSDT", 0.1, 100, 1, 3}, {"ETHUSDT", 0.01, 20, 2, 3}});
  return t;
}

// Average over 50 passes, 45,000 parses for the whole corpus. One parser serves them all, so its
// buffers are reused, and parsing from a pointer and length includes simdjson's copy into padded
// memory.
double bare_ns_per_message(const std::vector<std::string>& msgs) {
  simdjson::dom::parser parser;
  size_t sink = 0;
  auto start = std::chrono::steady_clock::now();
  const int rounds = 50;
  for (int r = 0; r < rounds; ++r) {
    for (const auto& m : msgs) {
      simdjson::dom::element root;
      // The sum gives each parse a used result, so the work can't be optimised away.
      if (parser.parse(m.data(), m.size()).get(root) == simdjson::SUCCESS) sink += root.is_object();
    }
  }
  benchmark::DoNotOptimize(sink);
  auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  return ns / (rounds * static_cast<double>(msgs.size()));
}

// stream_text_event over msgs, one message per iteration, with the ratio of its time per
// message to the bare parse's; returns the number of events made.
size_t run_with_ratio(benchmark::State& state, const std::vector<std::string>& msgs) {
  // msgs must not be empty: the loop reads msgs[0] before it checks for the wrap.
  size_t events = 0;
  size_t i = 0;
  uint64_t n = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto ev = kb::stream_text_event(table(), BinanceMarket::Futures, msgs[i]);
    events += ev.has_value();
    benchmark::DoNotOptimize(ev);
    if (++i == msgs.size()) i = 0;
    ++n;
  }
  // The divisor falls back to 1 when no iteration ran.
  double ours = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(n ? n : 1);
  // Measured after the loop, so the baseline's passes stay out of the benchmark's own reported
  // time.
  double bare = bare_ns_per_message(msgs);
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
  return events;
}

void BM_stream_text_event(benchmark::State& state) {
  const size_t events = run_with_ratio(state, corpus());
  state.SetItemsProcessed(state.iterations());
  // A total over all iterations, to be read against the items processed: equal numbers mean that
  // each message gave an event.
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_stream_text_event);

// Parses one message per iteration in corpus order, as BM_stream_text_event does, so the two
// reported times compare directly.
void BM_bare_simdjson_parse(benchmark::State& state) {
  const auto msgs = corpus();
  simdjson::dom::parser parser;
  size_t i = 0;
  for (auto _ : state) {
    simdjson::dom::element root;
    auto err = parser.parse(msgs[i].data(), msgs[i].size()).get(root);
    benchmark::DoNotOptimize(err);
    if (++i == msgs.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_bare_simdjson_parse);

}  // namespace

namespace {
// One message kind at a time (0 diffs, 1 trades, 2 klines), with its own baseline ratio.
void BM_stream_text_event_kind(benchmark::State& state) {
  std::vector<std::string> msgs;
  const auto all = corpus();
  // Argument 1 takes indices 1, 4, ... 898, which are the 300 trades.
  for (size_t i = static_cast<size_t>(state.range(0)); i < all.size(); i += 3) msgs.push_back(all[i]);
  run_with_ratio(state, msgs);
}
BENCHMARK(BM_stream_text_event_kind)->Arg(0)->Arg(1)->Arg(2);
}  // namespace
