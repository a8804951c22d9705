korvid_test(test_global_settings SOURCES model_test.cpp draw_test.cpp ../../render/lsan_suppressions.cpp DEPS korvid_global_settings korvid_text_common)
