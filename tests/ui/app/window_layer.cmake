# Developer tool: the windows scene of tools/screenshot.sh --scene windows.
korvid_executable(korvid_windows_scene
  SOURCES windows_scene_main.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2)
korvid_app_objects(korvid_windows_scene)
target_include_directories(korvid_windows_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
set_target_properties(korvid_windows_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
