korvid_library(korvid_storage
  SOURCES settings_files.cpp settings_files_dump.cpp settings_loader.cpp model/templates.cpp
  DEPS korvid_util korvid_common korvid_keys korvid_settings korvid_workspace
  PRIVATE_DEPS tomlplusplus::tomlplusplus fmt::fmt Boost::json)
