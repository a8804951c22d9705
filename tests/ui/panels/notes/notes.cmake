korvid_test(test_notes_book
  SOURCES book_test.cpp legacy_test.cpp
  DEPS korvid_notes_book)
