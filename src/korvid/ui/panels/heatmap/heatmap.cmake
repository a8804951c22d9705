# The heatmap room's body, over the heatmap drawing and its image cache.
korvid_library(korvid_heatmap_body
  SOURCES body.cpp
  DEPS korvid_panels_text korvid_panels korvid_kit_venue korvid_kit korvid_effective_settings korvid_workspace
       korvid_settings korvid_core korvid_util)
