korvid_library(korvid_ui_loop
  SOURCES routing/event_loop.cpp
  DEPS korvid_util
  PRIVATE_DEPS SDL2::SDL2)

# The application object, its handlers and the UI loop. Xlib: the windows' stacking order.
find_package(X11 REQUIRED)
korvid_library(korvid_ui_app
  SOURCES app.cpp app_context.cpp windows/window_registry.cpp roll/persistence.cpp roll/panel_ids.cpp frame/status_bar.cpp frame/pacing.cpp roll/subscriptions.cpp roll/roll.cpp
          frame/frame.cpp frame/frame_skip.cpp a11y_dialogs.cpp windows/window_close.cpp frame/a11y_dump.cpp frame/model_dump.cpp routing/routing.cpp frame/perf.cpp workspace_queries.cpp shell.cpp ui_run.cpp
          frame/dock_dispatch.cpp frame/dock_frame.cpp room_bindings.cpp routing/panel_header_actions.cpp routing/panel_header_press.cpp frame/dock_overlays.cpp
          windows/os_windows.cpp windows/window_geometry.cpp windows/chrome.cpp routing/dock_drag.cpp frame/notices.cpp
          panel_ops.cpp panel_zoom.cpp roll/roll_steps.cpp a11y_replay.cpp
           routing/input_handlers.cpp routing/x11_keys.cpp windows/x11_errors.cpp routing/window_drags.cpp routing/popups.cpp routing/chains.cpp roll/trading.cpp
          windows/dialog_windows.cpp
  DEPS korvid_ui_history korvid_kit_ladder korvid_trading_state korvid_trade_entry korvid_ui_loop korvid_ui_input
       korvid_connection_form korvid_instrument_picker korvid_keys korvid_common korvid_dock korvid_kit_venue
       korvid_a11y korvid_render korvid_text_common korvid_render_model korvid_effective_settings korvid_theme_values
       korvid_workspace korvid_settings korvid_settings_storage korvid_storage korvid_history korvid_history_load
       korvid_adapters korvid_core korvid_texts korvid_runtime korvid_util
  PRIVATE_DEPS SDL2::SDL2 X11::X11 fmt::fmt Boost::json
  # Most of its objects include the App's header, 8-10 s of parsing each.
  PCH app.h)
# Compiled alone: Xlib's macros (Status, None) would reach the neighbours of window_registry.cpp
# x11_keys.cpp and x11_errors.cpp;
# the others have helpers of the same name as a neighbour's (handlers_log, move_log, state_log).
korvid_library_apart(windows/window_registry.cpp routing/x11_keys.cpp windows/x11_errors.cpp a11y_replay.cpp routing/window_drags.cpp panel_ops.cpp)
# Every library of the rooms' folders (ui/panels, ui/dialogs), once every fragment has declared
# its own: a new room's folder is linked without a line here.
cmake_language(DEFER CALL korvid_link_rooms korvid_ui_app)
