# Every test that drives an App through the real event loop (a private Xvfb when DISPLAY is
# unset), in one program: the input handlers, the menus and order form, the dialog windows, the
# bubble DOM, the journal, clock and timer, the chart and its drawings, the notes, the dock drag.
korvid_test(test_ui_loop APP
  SOURCES input_loop_test.cpp menus_loop_test.cpp menu_openers_test.cpp dialog_windows_test.cpp bubble_loop_test.cpp
    info_panels_loop_test.cpp chart_loop_test.cpp drawings_loop_test.cpp notes_loop_test.cpp
    ../dock/dock_drag_sdl_test.cpp ../render/lsan_suppressions.cpp trees_read.cpp ../../support/sdl_events.cpp
    x11_errors_test.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2 X11::X11
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
target_include_directories(test_ui_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)

# Developer tool: the trade scene of tools/screenshot.sh --scene trade.
korvid_executable(korvid_trade_scene
  SOURCES trade_scene_main.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2 Boost::json)
korvid_app_objects(korvid_trade_scene)
target_include_directories(korvid_trade_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(korvid_trade_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

korvid_unity(test_ui_loop BATCH 2)
# Xlib's macros (None, Status) stay out of its neighbours.
korvid_unity_apart(x11_errors_test.cpp)
