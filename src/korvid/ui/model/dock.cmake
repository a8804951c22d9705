# The dock tree model of the workspace windows.
korvid_library(korvid_dock
  SOURCES dock.cpp
  DEPS korvid_util)
