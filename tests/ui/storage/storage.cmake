korvid_test(test_storage
  SOURCES settings_files_test.cpp factory_test.cpp model_dump_test.cpp templates_test.cpp settings_io_test.cpp loader_test.cpp
  DEPS korvid_storage korvid_settings korvid_workspace fmt::fmt)
