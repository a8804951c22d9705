korvid_test(test_app SOURCES runtime_test.cpp startup_test.cpp DEPS korvid_app)
