# The chart room's drawings and indicators model: the drawing record and its file, and the
# indicator calculations. GL-free (no SDL, no GL), so tests and benchmarks use it headless.
korvid_library(korvid_chart_drawings
  SOURCES drawings.cpp drawings_io.cpp indicators.cpp
  DEPS korvid_render_model korvid_settings korvid_settings_storage korvid_history korvid_common korvid_core korvid_util
  PRIVATE_DEPS fmt::fmt spdlog::spdlog)
