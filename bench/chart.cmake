korvid_bench(bench_chart
  SOURCES bench_chart.cpp
  DEPS korvid_chart korvid_panels_text korvid_theme_values korvid_core)
