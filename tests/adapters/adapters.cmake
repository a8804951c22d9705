korvid_test(test_adapters SOURCES supervisor_test.cpp DEPS korvid_adapters)
