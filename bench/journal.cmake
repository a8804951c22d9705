korvid_bench(bench_journal
  SOURCES bench_journal.cpp
  DEPS korvid_journal)
