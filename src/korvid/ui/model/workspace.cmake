# The live workspace of windows, dock trees and panels, and its construction from the settings.
korvid_library(korvid_workspace
  SOURCES workspace.cpp workspace_ops.cpp workspace_ctor.cpp
  DEPS korvid_dock_model korvid_ui_input korvid_notes_rich korvid_settings korvid_util)
