korvid_bench(bench_trading
  SOURCES bench_trading.cpp
  DEPS korvid_trading_state)
