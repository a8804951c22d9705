# Developer tool: the connections scene of tools/screenshot.sh --scene connections.
korvid_executable(korvid_connections_scene
  SOURCES connections_scene_main.cpp ../../support/sdl_events.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2)
korvid_app_objects(korvid_connections_scene)
target_include_directories(korvid_connections_scene PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/ui/render)
set_target_properties(korvid_connections_scene PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
