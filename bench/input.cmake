korvid_bench(bench_input
  SOURCES bench_input.cpp ../tests/ui/app/fixture.cpp
  DEPS korvid_ui_app)
