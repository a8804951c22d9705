korvid_test(test_color_picker SOURCES picker_test.cpp ../../render/lsan_suppressions.cpp DEPS korvid_color_picker)
