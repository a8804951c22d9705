korvid_test(test_settings_kit SOURCES kit_test.cpp DEPS korvid_settings)
korvid_test(test_settings_record SOURCES settings_test.cpp DEPS korvid_settings)
korvid_test(test_settings_enums SOURCES enums_test.cpp DEPS korvid_settings)
korvid_test(test_settings_records SOURCES records_test.cpp DEPS korvid_settings)
korvid_test(test_settings_connections SOURCES connections_test.cpp DEPS korvid_settings)
korvid_fuzz(fuzz_settings_file SOURCES fuzz_settings_file.cpp DEPS korvid_settings)
korvid_fuzz(fuzz_key_blanking SOURCES fuzz_key_blanking.cpp DEPS korvid_settings_storage korvid_settings)
korvid_test(test_settings_storage
  SOURCES settings_files_test.cpp factory_test.cpp settings_io_test.cpp loader_test.cpp
  DEPS korvid_settings_storage korvid_settings fmt::fmt)
