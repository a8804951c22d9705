korvid_test(test_panel_settings_model SOURCES model_test.cpp columns_test.cpp DEPS korvid_panel_settings_model)
korvid_test(test_panel_settings_window SOURCES window_test.cpp indicators_tab_test.cpp templates_tab_test.cpp protection_test.cpp ../../render/lsan_suppressions.cpp
  DEPS korvid_panel_settings korvid_theme_values korvid_text_common)
korvid_unity_apart(indicators_tab_test.cpp templates_tab_test.cpp protection_test.cpp)
