korvid_test(test_ui_windows
  SOURCES windows_test.cpp
  DEPS korvid_ui_app korvid_a11y korvid_render korvid_workspace korvid_settings korvid_core SDL2::SDL2)
