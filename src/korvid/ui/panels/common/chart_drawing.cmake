# The chart drawing record and its kind tables, shared by the chart room and the drawing
# properties dialog. Plain data, GL-free.
korvid_library(korvid_chart_drawing_record
  SOURCES chart_drawing.cpp
  DEPS korvid_render_model korvid_settings)
