korvid_bench(bench_quik
  SOURCES bench_quik.cpp
  DEPS korvid_quik)
