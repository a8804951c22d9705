korvid_bench(bench_bubble_dom
  SOURCES bench_bubble_dom.cpp ../tests/ui/render/lsan_suppressions.cpp
  DEPS korvid_bubble_panel korvid_panels_text korvid_theme_values korvid_settings korvid_core)
