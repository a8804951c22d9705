korvid_test(test_dock SOURCES dock_test.cpp DEPS korvid_dock)
korvid_test(test_workspace SOURCES workspace_test.cpp DEPS korvid_workspace)
