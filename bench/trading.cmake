korvid_bench(bench_trading
  SOURCES bench_trading.cpp
  DEPS korvid_trading_state korvid_trading_panel_draw)
