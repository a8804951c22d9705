korvid_bench(bench_settings_window
  SOURCES bench_settings_window.cpp
  DEPS korvid_panel_settings)
