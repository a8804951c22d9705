korvid_test(test_settings_kit SOURCES kit_test.cpp DEPS korvid_settings)
korvid_test(test_settings_record SOURCES settings_test.cpp DEPS korvid_settings)
korvid_test(test_settings_enums SOURCES enums_test.cpp DEPS korvid_settings)
korvid_test(test_settings_records SOURCES records_test.cpp DEPS korvid_settings)
