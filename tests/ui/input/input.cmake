korvid_test(test_ui_input
  SOURCES keys_test.cpp pointer_test.cpp text_edit_test.cpp
  DEPS korvid_ui_input korvid_settings SDL2::SDL2)
