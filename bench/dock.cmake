korvid_bench(bench_dock
  SOURCES bench_dock.cpp
  DEPS korvid_ui_app korvid_dock)
