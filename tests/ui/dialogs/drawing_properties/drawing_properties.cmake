korvid_test(test_drawing_properties SOURCES properties_test.cpp ../../render/lsan_suppressions.cpp DEPS korvid_drawing_properties)
