korvid_bench(bench_notes
  SOURCES bench_notes.cpp
  DEPS korvid_notes_book korvid_notes_layout tomlplusplus::tomlplusplus)
