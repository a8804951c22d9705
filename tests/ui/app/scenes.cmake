# The notes, info and dialogs scenes of tools/screenshot.sh --scene, in one program (each
# program linking the App costs half a gigabyte). Each scene is also a ctest test
# "Scene.<name>" with the label `journey` (under an Xvfb of its own, about 5 to 20 s); its
# files land in build/scenes/<name>/. Not run in the sanitizer builds (software GL under them
# is slow and its allocations fail LeakSanitizer's check), as the journeys.
korvid_executable(korvid_app_scenes
  SOURCES scenes_main.cpp notes_scene.cpp info_scene.cpp dialogs_scene.cpp ../../support/sdl_events.cpp
    ../render/lsan_suppressions.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2 Boost::json)
korvid_app_objects(korvid_app_scenes)
korvid_unity(korvid_app_scenes BATCH 2)
target_include_directories(korvid_app_scenes PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(korvid_app_scenes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
if(NOT (KORVID_SANITIZE OR KORVID_TSAN))
  foreach(scene IN ITEMS notes info dialogs)
    add_test(NAME Scene.${scene}
      COMMAND env -u DISPLAY KORVID_LOG_STYLE=never $<TARGET_FILE:korvid_app_scenes> ${scene}
              ${PROJECT_BINARY_DIR}/scenes/${scene})
    set_tests_properties(Scene.${scene} PROPERTIES LABELS journey TIMEOUT 90 PROCESSORS 1)
  endforeach()
endif()
