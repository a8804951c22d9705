# The chart room's drawings and indicators model: the drawing record and its file, drawing
# geometry and pick, and the indicator calculations. GL-free (no SDL, no GL), so tests and
# benchmarks use it headless.
korvid_library(korvid_chart_drawings
  SOURCES drawings_io.cpp indicators.cpp drawing_geometry.cpp drawing_pick.cpp drawing_state.cpp
  DEPS korvid_chart_drawing_record korvid_render_model korvid_settings korvid_settings_storage korvid_history korvid_common korvid_core korvid_util
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)

# What the drawings draw and how their controls are laid out and hit: they only push into the
# frame's draw lists and text queues (the kit's pieces), and answer hit tests.
korvid_library(korvid_chart_drawing_ui
  SOURCES drawings_render.cpp drawing_controls.cpp
  DEPS korvid_chart_drawings korvid_kit korvid_texts korvid_render_model korvid_settings
  PRIVATE_DEPS fmt::fmt date::date-tz)
# Compiled alone: helpers of the same name as a neighbour's (right, bottom, with_alpha).
korvid_library_apart(drawing_controls.cpp)
