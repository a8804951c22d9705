korvid_bench(bench_binance
  SOURCES bench_binance.cpp
  DEPS korvid_binance simdjson::simdjson)
