korvid_test(test_notes_book
  SOURCES book_test.cpp scan_test.cpp legacy_test.cpp edit_test.cpp pages_test.cpp draw_test.cpp ../../render/lsan_suppressions.cpp
  DEPS korvid_notes_book korvid_notes_layout korvid_notes_draw korvid_text_common korvid_theme_values)
korvid_unity_apart(draw_test.cpp)
