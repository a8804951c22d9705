# The tape's rows as the panel shows them: the row cache's key, each cell's text and colour,
# the quantity bar's span. GL-free, for headless tests.
korvid_library(korvid_tape_model
  SOURCES rows.cpp
  DEPS korvid_core korvid_settings korvid_texts korvid_render_model korvid_util
  PRIVATE_DEPS fmt::fmt)

# The tape's geometry and drawing: layouts, hits and drawing that only pushes into the frame's
# lists; no window, no application object, so headless tests link it.
korvid_library(korvid_tape_panel
  SOURCES layout.cpp panel.cpp
  DEPS korvid_tape_model korvid_panels korvid_kit korvid_core korvid_settings korvid_render_model korvid_util)

# The tape room's body, over the tape drawing and the row caches.
korvid_library(korvid_tape_body
  SOURCES body.cpp
  DEPS korvid_tape_panel korvid_panels_text korvid_panels korvid_kit_venue korvid_kit korvid_effective_settings korvid_workspace
       korvid_settings korvid_core korvid_util)
