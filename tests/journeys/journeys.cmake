# The user journeys: the built Korvid in an Xvfb of its own against the fake exchange
# (panels_feed) and the bridge simulator, driven by real X input (xdotool). Each is a ctest
# test "Journey.<name>" with the label `journey`; its files land in build/journeys/<name>/.
# Not in the sanitizer builds: a whole Korvid on software GL under them misses the journeys'
# deadlines, and the GL driver's own allocations fail LeakSanitizer's check at exit.
if(KORVID_SANITIZE OR KORVID_TSAN)
  return()
endif()
find_program(KORVID_PYTHON3 python3 REQUIRED)
# One journey a file, NAME.py with its `journey(j)`: a new file is a new test.
file(GLOB KORVID_JOURNEY_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/[A-Z]*.py)
set(KORVID_JOURNEYS)
foreach(file IN LISTS KORVID_JOURNEY_FILES)
  get_filename_component(name ${file} NAME_WE)
  list(APPEND KORVID_JOURNEYS ${name})
endforeach()
foreach(name IN LISTS KORVID_JOURNEYS)
  add_test(NAME Journey.${name}
    COMMAND ${KORVID_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/journeys.py ${name} --build ${PROJECT_BINARY_DIR})
  # A journey holds a whole Korvid with software GL but waits on it about half the time: on two
  # cores two journeys side by side keep their deadlines and finish in about two thirds of the time.
  set_tests_properties(Journey.${name} PROPERTIES LABELS journey TIMEOUT 150 PROCESSORS 1)
endforeach()
# The bubble scene of tools/screenshot.sh --scene bubble runs on the same driver; its files land
# in build/scenes/bubble/.
add_test(NAME Scene.bubble
  COMMAND ${KORVID_PYTHON3} ${PROJECT_SOURCE_DIR}/tools/bubble_scene.py ${PROJECT_BINARY_DIR}/scenes/bubble
          ${PROJECT_BINARY_DIR})
set_tests_properties(Scene.bubble PROPERTIES LABELS journey TIMEOUT 150 PROCESSORS 1)
# The chart scene of tools/screenshot.sh --chart: it fails unless its JSON names a candle chart
# and a footprint chart; its files land in build/scenes/chart/.
add_test(NAME Scene.chart
  COMMAND sh -c "mkdir -p \"$1\" && exec bash \"$2\" --chart \"$1/chart.png\" \"$3\""
          scene ${PROJECT_BINARY_DIR}/scenes/chart ${PROJECT_SOURCE_DIR}/tools/screenshot.sh ${PROJECT_BINARY_DIR})
set_tests_properties(Scene.chart PROPERTIES LABELS journey TIMEOUT 150 PROCESSORS 1)
