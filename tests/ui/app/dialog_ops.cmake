# The colour picker, global settings and first-run operations on a fixture App.
korvid_test(test_dialog_ops
  SOURCES ../render/lsan_suppressions.cpp dialog_ops_test.cpp
  DEPS korvid_ui_app korvid_render korvid_theme_values korvid_workspace korvid_settings korvid_core SDL2::SDL2)
