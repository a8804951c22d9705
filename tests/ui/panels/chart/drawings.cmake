korvid_test(test_chart_drawings
  SOURCES drawings_file_test.cpp indicators_test.cpp drawing_geometry_test.cpp drawing_state_test.cpp
  DEPS korvid_chart_drawings)

korvid_test(test_chart_drawing_ui
  SOURCES drawings_render_test.cpp drawing_controls_test.cpp ../../render/lsan_suppressions.cpp
  DEPS korvid_chart_drawing_ui korvid_texts)
