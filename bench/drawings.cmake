korvid_bench(bench_drawings
  SOURCES bench_drawings.cpp
  DEPS korvid_chart_drawing_ui korvid_chart_drawings korvid_text_common)
