korvid_test(test_runtime SOURCES runtime_test.cpp DEPS korvid_runtime)
