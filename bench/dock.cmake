korvid_bench(bench_dock
  SOURCES bench_dock.cpp ../tests/ui/app/fixture.cpp
  DEPS korvid_ui_app korvid_dock)
