korvid_test(test_first_run SOURCES wizard_test.cpp DEPS korvid_first_run)
