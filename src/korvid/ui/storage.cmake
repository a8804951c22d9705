# The diagnostic model dump and the panel templates: settings storage that needs the live workspace.
korvid_library(korvid_storage
  SOURCES settings_files_dump.cpp model/templates.cpp
  DEPS korvid_util korvid_common korvid_settings_storage korvid_settings korvid_workspace
  PRIVATE_DEPS tomlplusplus::tomlplusplus fmt::fmt Boost::json)
