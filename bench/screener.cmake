korvid_bench(bench_screener
  SOURCES bench_screener.cpp
  DEPS korvid_screener_panel korvid_text_common korvid_theme_values)
