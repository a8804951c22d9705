korvid_bench(bench_settings_window
  SOURCES bench_settings_window.cpp ../tests/ui/render/lsan_suppressions.cpp
  DEPS korvid_panel_settings korvid_theme_values korvid_text_common)
