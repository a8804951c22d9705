# Developer tool: the settings scene of tools/screenshot.sh --scene settings (outside `all`).
korvid_executable(korvid_settings_scene
  SOURCES settings_scene_main.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2)
korvid_app_objects(korvid_settings_scene)
target_include_directories(korvid_settings_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/ui/render)
set_target_properties(korvid_settings_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools
                      EXCLUDE_FROM_ALL TRUE)
