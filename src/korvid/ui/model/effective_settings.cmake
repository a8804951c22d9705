# A panel's effective settings record, from its own override or the global sections and theme.
korvid_library(korvid_effective_settings
  SOURCES effective_settings.cpp heatmap_resolution.cpp
  DEPS korvid_workspace korvid_settings)
