korvid_test(test_texts
  SOURCES number_texts_test.cpp date_texts_test.cpp small_parsers_test.cpp bridge_lines_test.cpp kit_texts_test.cpp
  DEPS korvid_texts date::date date::date-tz)
