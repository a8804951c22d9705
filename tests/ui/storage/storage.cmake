korvid_test(test_storage
  SOURCES model_dump_test.cpp templates_test.cpp
  DEPS korvid_storage korvid_settings korvid_workspace fmt::fmt)
