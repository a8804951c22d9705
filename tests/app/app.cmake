korvid_test(test_app SOURCES runtime_test.cpp DEPS korvid_app)
