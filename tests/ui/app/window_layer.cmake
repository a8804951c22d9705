korvid_test(test_ui_windows
  SOURCES windows_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_ui_app korvid_a11y korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2)

# Developer tool: the windows scene of tools/screenshot.sh --scene windows.
korvid_executable(korvid_windows_scene
  SOURCES windows_scene_main.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2)
target_include_directories(korvid_windows_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
set_target_properties(korvid_windows_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

# Dialog windows opened and closed through the event loop leave the main window as it was
# (a private Xvfb when DISPLAY is unset).
korvid_test(test_ui_dialog_windows
  SOURCES dialog_windows_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_dialog_windows PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
