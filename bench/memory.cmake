korvid_bench(bench_memory
  SOURCES bench_memory.cpp
  DEPS korvid_util)
