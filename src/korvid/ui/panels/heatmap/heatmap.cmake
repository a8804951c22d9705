# The heatmap model: columns of resting book quantity rebuilt from a level history, the level
# replay and the image's placement for the visible prices. GL-free, for headless tests.
korvid_library(korvid_heatmap_model
  SOURCES model.cpp levels.cpp
  DEPS korvid_effective_settings korvid_core korvid_settings korvid_render_model korvid_util)

# The heatmap room's body, over the heatmap drawing and its image cache.
korvid_library(korvid_heatmap_body
  SOURCES body.cpp
  DEPS korvid_panels_text korvid_panels korvid_kit_venue korvid_kit korvid_effective_settings korvid_workspace
       korvid_settings korvid_core korvid_util)
