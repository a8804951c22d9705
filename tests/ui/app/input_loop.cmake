# The input handlers behind the real event loop (a private Xvfb when DISPLAY is unset).
korvid_test(test_ui_input_loop
  SOURCES input_loop_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_input_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)

# Developer tool: the trade scene of tools/screenshot.sh --scene trade.
korvid_executable(korvid_trade_scene
  SOURCES trade_scene_main.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2 Boost::json)
target_include_directories(korvid_trade_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(korvid_trade_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

# The menus, the title-bar entries and the order form through the loop's own passes.
korvid_test(test_ui_menus_loop
  SOURCES menus_loop_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_menus_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)

# The bubble DOM drawn, pressed, wheeled and hovered through the real loop.
korvid_test(test_ui_bubble_loop
  SOURCES bubble_loop_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_bubble_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)

# The journal, clock and timer panels through the loop's own passes.
korvid_test(test_ui_info_panels_loop
  SOURCES info_panels_loop_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_info_panels_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)

# The chart panel through the loop: wheel, drag, double press, toolbar, menu and hotkeys.
korvid_test(test_ui_chart_loop
  SOURCES chart_loop_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_chart_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)

# Chart drawings through the loop: placed, dragged, undone, their properties, their file.
korvid_test(test_ui_drawings_loop
  SOURCES drawings_loop_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_drawings_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)

# A notes panel typed into through the loop, and its autosave.
korvid_test(test_ui_notes_loop
  SOURCES notes_loop_test.cpp ../render/lsan_suppressions.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_ui_notes_loop PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
