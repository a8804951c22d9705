korvid_bench(bench_trade_entry
  SOURCES bench_trade_entry.cpp
  DEPS korvid_ui_app korvid_render SDL2::SDL2)
