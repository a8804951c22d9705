# The bridge from the stored theme to the renderer's theme values.
korvid_library(korvid_theme_values
  SOURCES theme_values.cpp
  DEPS korvid_settings korvid_render_model)
