korvid_bench(bench_panels
  SOURCES bench_panels.cpp
  DEPS korvid_panels korvid_theme_values)
