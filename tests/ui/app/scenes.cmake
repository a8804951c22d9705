# The notes, info, dialogs, settings and drawings scenes of tools/screenshot.sh --scene, in one program (each
# program linking the App costs half a gigabyte). Each scene is also a ctest test
# "Scene.<name>" with the label `journey` (under an Xvfb of its own, about 5 to 20 s); its
# files land in build/scenes/<name>/. Not run in the sanitizer builds (software GL under them
# is slow and its allocations fail LeakSanitizer's check), as the journeys.
korvid_executable(korvid_app_scenes
  SOURCES scenes_main.cpp notes_scene.cpp info_scene.cpp dialogs_scene.cpp settings_scene.cpp drawings_scene.cpp
    ../../support/sdl_events.cpp
    ../render/lsan_suppressions.cpp
  DEPS korvid_ui_app korvid_render_testkit korvid_render SDL2::SDL2 Boost::json)
korvid_app_objects(korvid_app_scenes)
korvid_unity(korvid_app_scenes BATCH 2)
# Its own helpers (a file-wide `using namespace`, a `Scene` class) stay out of the others' batch.
korvid_unity_apart(settings_scene.cpp drawings_scene.cpp)
target_include_directories(korvid_app_scenes PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(korvid_app_scenes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
if(NOT (KORVID_SANITIZE OR KORVID_TSAN))
  foreach(scene IN ITEMS notes info dialogs settings drawings)
    add_test(NAME Scene.${scene}
      COMMAND env -u DISPLAY KORVID_LOG_STYLE=never $<TARGET_FILE:korvid_app_scenes> ${scene}
              ${PROJECT_BINARY_DIR}/scenes/${scene})
    set_tests_properties(Scene.${scene} PROPERTIES LABELS journey TIMEOUT 90 PROCESSORS 1)
  endforeach()
  # The scenes of programs of their own, run as tools/screenshot.sh runs them (files under
  # build/scenes/<name>/): each exits non-zero naming what did not hold, so a scene the docs name
  # cannot break unseen. The launcher's is its journey, the bubble DOM's Scene.bubble.
  function(korvid_own_scene_test name target)
    add_test(NAME Scene.${name}
      COMMAND sh -c "mkdir -p \"$1\" && shift && exec env -u DISPLAY KORVID_LOG_STYLE=never \"$@\""
              scene ${PROJECT_BINARY_DIR}/scenes/${name} $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(Scene.${name} PROPERTIES LABELS journey TIMEOUT 90 PROCESSORS 1)
  endfunction()
  korvid_own_scene_test(demo korvid_screenshot ${PROJECT_BINARY_DIR}/scenes/demo/demo.png)
  korvid_own_scene_test(kit korvid_screenshot --scene kit ${PROJECT_BINARY_DIR}/scenes/kit/kit.png)
  korvid_own_scene_test(windows korvid_windows_scene ${PROJECT_BINARY_DIR}/scenes/windows)
  korvid_own_scene_test(dock korvid_dock_scene ${PROJECT_BINARY_DIR}/scenes/dock/dock.png)
  korvid_own_scene_test(trade korvid_trade_scene ${PROJECT_BINARY_DIR}/scenes/trade)
  korvid_own_scene_test(connections korvid_connections_scene ${PROJECT_BINARY_DIR}/scenes/connections)
endif()
