# Developer tool: the notes, info and dialogs scenes of tools/screenshot.sh --scene; built on
# demand (each program linking the App costs half a gigabyte).
korvid_executable(korvid_app_scenes
  SOURCES scenes_main.cpp notes_scene.cpp info_scene.cpp dialogs_scene.cpp ../../support/sdl_events.cpp
    ../render/lsan_suppressions.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2 Boost::json)
target_include_directories(korvid_app_scenes PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(korvid_app_scenes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools
                      EXCLUDE_FROM_ALL TRUE)
