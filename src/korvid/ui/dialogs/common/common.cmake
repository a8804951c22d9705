# What every dialog room shares: the dialog frame and connection form geometry (pure, no
# window), then the drawing pieces, the panel lookups and the connection commands both
# connection windows send (pushes and the room contract only; no GL).
korvid_library(korvid_dialog_layout
  SOURCES dialog_layout.cpp
  DEPS korvid_connection_form korvid_render_model korvid_settings korvid_util)

korvid_library(korvid_dialogs_common
  SOURCES draw.cpp dialog_panel.cpp connection_ops.cpp a11y_controls.cpp
  DEPS korvid_a11y korvid_dialog_layout korvid_instrument_picker korvid_kit korvid_render_model korvid_workspace korvid_adapters korvid_keys korvid_common
       korvid_settings korvid_texts korvid_util
  PRIVATE_DEPS fmt::fmt)
