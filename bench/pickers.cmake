korvid_bench(bench_pickers
  SOURCES bench_pickers.cpp
  DEPS korvid_instrument_picker fmt::fmt)
