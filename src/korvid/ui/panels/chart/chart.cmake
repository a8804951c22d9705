# The chart panel's model and view state: bars in view, series at the chart interval, price
# range, footprint columns, zoom and scroll. GL-free and font-free (the chart room's table,
# views.h, holds it).
korvid_library(korvid_chart_model
  SOURCES model.cpp profiles.cpp
  DEPS korvid_chart_drawings korvid_core korvid_settings korvid_texts korvid_render_model korvid_util
  PRIVATE_DEPS fmt::fmt)

# The chart's layout, axes, frame, dispatch and input on that model: they only push into the
# frame's lists and answer hit tests.
korvid_library(korvid_chart
  SOURCES layout.cpp axes.cpp frame.cpp legend.cpp drag_view.cpp footprint_cells.cpp footprint_extras.cpp history_overlays.cpp volume_profile.cpp dispatch.cpp input.cpp
          drawing_input.cpp indicators_frame.cpp
  DEPS korvid_chart_model korvid_chart_drawing_ui korvid_panels korvid_kit korvid_render_model korvid_texts korvid_settings korvid_util
  PRIVATE_DEPS korvid_ui_input fmt::fmt spdlog::spdlog)
# Compiled alone: helpers of the same name as a neighbour's (set_clip; positive_finite).
korvid_library_apart(indicators_frame.cpp drag_view.cpp)

# The chart's two popup menus, their hit and the copied price's text.
korvid_library(korvid_chart_menus
  SOURCES chart_menus.cpp
  DEPS korvid_render_model korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)

# The chart's links to the application through the room contract: presses, drags, the wheel,
# keys, toolbar and menu commands, accessibility nodes.
korvid_library(korvid_chart_links
  SOURCES links.cpp a11y.cpp history_view.cpp
  DEPS korvid_chart korvid_chart_menus korvid_ui_history korvid_dock korvid_a11y korvid_effective_settings korvid_kit_venue korvid_kit
       korvid_workspace korvid_settings korvid_util
  PRIVATE_DEPS korvid_ui_input fmt::fmt spdlog::spdlog)

# The chart room's body, over its dispatch and what the history loading holds (the room's hooks).
korvid_library(korvid_chart_body
  SOURCES body.cpp
  DEPS korvid_chart korvid_ui_history korvid_history_load korvid_panels_text korvid_panels korvid_kit_venue korvid_kit
       korvid_effective_settings korvid_workspace korvid_settings korvid_core korvid_texts korvid_util)
