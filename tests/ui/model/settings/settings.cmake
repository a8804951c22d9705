korvid_test(test_settings_kit SOURCES kit_test.cpp DEPS korvid_settings)
