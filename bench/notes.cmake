korvid_bench(bench_notes
  SOURCES bench_notes.cpp
  DEPS korvid_notes_book korvid_notes_layout korvid_notes_draw korvid_text_common korvid_theme_values
       tomlplusplus::tomlplusplus)
