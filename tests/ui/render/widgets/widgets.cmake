# The example table panel, shared by its test, the kit benchmark and the kit screenshot.
korvid_library(korvid_kit_example
  SOURCES panel_kit_example.cpp kit_scene.cpp
  DEPS korvid_kit korvid_tape_panel korvid_panels korvid_texts)

korvid_test(test_kit_example
  SOURCES panel_kit_example_test.cpp ../lsan_suppressions.cpp
  DEPS korvid_kit_example)
