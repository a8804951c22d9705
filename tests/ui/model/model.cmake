korvid_test(test_dock SOURCES dock_test.cpp DEPS korvid_dock)
