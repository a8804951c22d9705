korvid_bench(bench_input
  SOURCES bench_input.cpp
  DEPS korvid_ui_app)
