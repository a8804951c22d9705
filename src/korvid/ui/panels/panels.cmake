# The DOM ladder and heatmap panel bodies: pure layouts, drawing that only pushes into the
# frame's lists, hits on the same layouts. No application object here.
# What a panel keeps between frames: settings fingerprints, the DOM room's per-panel state.
korvid_library(korvid_panel_state
  SOURCES fingerprint.cpp
  DEPS korvid_dom_model korvid_core korvid_settings korvid_util)

korvid_library(korvid_panels
  SOURCES common.cpp common/order_bands.cpp common/header_items.cpp
          common/ladder_layout.cpp dom/ladder.cpp common/dom_row.cpp dom/header.cpp dom/clear_bar.cpp dom/panel.cpp
          heatmap/raster.cpp heatmap/dispatch.cpp
  DEPS korvid_panel_state korvid_heatmap_model korvid_kit korvid_core korvid_settings korvid_texts korvid_render_model
       korvid_util
  PRIVATE_DEPS fmt::fmt)

# The DOM's, tape's and heatmap's own input and live state: the wheel, the heatmap's presses,
# drags and crosshair, the DOM's period-column buckets, its hovered row and ladder anchors.
korvid_library(korvid_market_panels_input
  SOURCES dom/col_buckets.cpp dom/wheel.cpp dom/ladder_rows.cpp tape/wheel.cpp heatmap/input.cpp
  DEPS korvid_tape_panel korvid_panels korvid_ui_input korvid_kit_venue korvid_effective_settings korvid_kit korvid_core korvid_settings korvid_workspace
       korvid_texts korvid_util
  PRIVATE_DEPS korvid_render fmt::fmt)

# The DOM's price notes and marks: the note editor, the double click, the market changes.
korvid_library(korvid_dom_price_notes
  SOURCES dom/price_note.cpp
  DEPS korvid_panels korvid_ui_input korvid_kit korvid_core korvid_settings korvid_util)

# The measures of the panels over a window's text layer (kept apart: the panels themselves need
# no fonts).
korvid_library(korvid_panels_text
  SOURCES text_measure.cpp
  DEPS korvid_panels korvid_text_common)

# The bubble DOM's routines on its settings record (the volume choice, order profiles, the side
# ladder), its print merge and its interactive view state: settings only, for headless tests.
korvid_library(korvid_bubble_support
  SOURCES bubble/bubble_support.cpp bubble/bubble_view.cpp
  DEPS korvid_settings korvid_util)

# The bubble DOM's frame model: core and settings only, for headless tests.
korvid_library(korvid_bubble_model
  SOURCES bubble/model.cpp
  DEPS korvid_core korvid_settings korvid_util)

# The bubble DOM's geometry and hit tests (pure), its frame dispatch and drawing (pushes only),
# and its per-panel state (the drawn rows' prices, the input state).
korvid_library(korvid_bubble_panel
  SOURCES bubble/layout.cpp bubble/render.cpp bubble/dispatch.cpp bubble/views.cpp
  DEPS korvid_bubble_model korvid_bubble_support korvid_panels korvid_kit korvid_render_model korvid_settings korvid_texts
  PRIVATE_DEPS fmt::fmt)
