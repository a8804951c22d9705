# The panel settings window. The model (tabs, drafts, row tables, edits, change detection,
# choices) links without GL; the window adds geometry, drawing, hits and the input links.
korvid_library(korvid_panel_settings_model
  SOURCES model.cpp draft_fields.cpp bubble_rows.cpp columns.cpp
  DEPS korvid_kit korvid_effective_settings korvid_workspace korvid_settings korvid_texts korvid_util korvid_render_model
  PRIVATE_DEPS fmt::fmt)
# Compiled alone: helpers of the same name as a neighbour's (kTypography, kStepRules, S, C) and a
# `using namespace detail`.
korvid_library_apart(model.cpp)
korvid_library(korvid_panel_settings
  SOURCES window.cpp columns_tab.cpp indicators_tab.cpp templates_tab.cpp
  DEPS korvid_dialog_layout korvid_panel_settings_model korvid_kit korvid_dock korvid_render_model korvid_text_common korvid_runtime korvid_storage
  PRIVATE_DEPS fmt::fmt)
# Compiled alone: helpers of the same name as each other's (kRow, log_click), and the
# `using namespace detail` of window.cpp and columns_tab.cpp would make their kRow ambiguous.
korvid_library_apart(indicators_tab.cpp templates_tab.cpp)
# Its room: opening, closing, the body, the input links, the accessibility items and trees (its
# own and the clock page's) over the room contract.
korvid_library(korvid_panel_settings_room
  SOURCES room.cpp a11y.cpp
  DEPS korvid_panel_settings korvid_dialogs_common korvid_a11y korvid_kit korvid_workspace korvid_settings korvid_util
  PRIVATE_DEPS fmt::fmt)
