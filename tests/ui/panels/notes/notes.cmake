korvid_test(test_notes_book
  SOURCES book_test.cpp legacy_test.cpp edit_test.cpp pages_test.cpp
  DEPS korvid_notes_book korvid_notes_layout)
