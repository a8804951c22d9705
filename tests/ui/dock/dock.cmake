korvid_test(test_ui_dock
  SOURCES ../render/lsan_suppressions.cpp popup_test.cpp hit_test.cpp header_layout_test.cpp title_bar_test.cpp header_draw_test.cpp tooltip_test.cpp menus_test.cpp chart_menus_test.cpp
  DEPS korvid_dock)

korvid_test(test_dock_frame
  SOURCES ../render/lsan_suppressions.cpp dock_frame_test.cpp header_press_test.cpp
  DEPS korvid_ui_app)
