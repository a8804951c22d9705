korvid_bench(bench_clock
  SOURCES bench_clock.cpp
  DEPS korvid_clock_panel korvid_text_common korvid_theme_values)
