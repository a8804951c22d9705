korvid_test(test_ui_dock
  SOURCES ../render/lsan_suppressions.cpp popup_test.cpp hit_test.cpp header_layout_test.cpp title_bar_test.cpp header_draw_test.cpp tooltip_test.cpp menus_test.cpp chart_menus_test.cpp
  DEPS korvid_dock korvid_chart_menus)

# Developer tool: the dock scene of tools/screenshot.sh --scene dock.
korvid_executable(korvid_dock_scene
  SOURCES dock_scene_main.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2)
korvid_app_objects(korvid_dock_scene)
target_include_directories(korvid_dock_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
set_target_properties(korvid_dock_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
korvid_unity_apart(header_draw_test.cpp menus_test.cpp title_bar_test.cpp)
