# The dock tree model of the workspace windows.
korvid_library(korvid_dock_model
  SOURCES dock.cpp
  DEPS korvid_util korvid_settings
  PRIVATE_DEPS fmt::fmt)
