korvid_test(test_adapters SOURCES control_test.cpp registry_test.cpp supervisor_test.cpp DEPS korvid_adapter_control)
