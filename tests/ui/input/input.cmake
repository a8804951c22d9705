korvid_test(test_ui_input
  SOURCES keys_test.cpp pointer_test.cpp text_edit_test.cpp
  DEPS korvid_ui_input korvid_settings SDL2::SDL2)

# Another program's clipboard for the journeys: owns the X CLIPBOARD with a file's text and
# sends a large one in parts.
find_package(X11 REQUIRED)
korvid_executable(x_clipboard_owner
  SOURCES ../../support/x_clipboard_owner.cpp
  DEPS X11::X11)
set_target_properties(x_clipboard_owner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
