korvid_test(test_ui_dock
  SOURCES popup_test.cpp
  DEPS korvid_dock)
