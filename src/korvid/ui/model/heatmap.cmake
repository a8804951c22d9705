# The heatmap model: columns of resting book quantity rebuilt from a level history.
korvid_library(korvid_heatmap_model
  SOURCES heatmap.cpp
  DEPS korvid_core korvid_settings korvid_util)
