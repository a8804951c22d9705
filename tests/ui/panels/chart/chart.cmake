korvid_test(test_chart_model SOURCES chart_model_test.cpp chart_profiles_test.cpp DEPS korvid_chart_model korvid_core)
korvid_test(test_chart SOURCES chart_layout_test.cpp chart_overlays_test.cpp chart_volume_profile_test.cpp indicators_frame_test.cpp
            drawing_input_test.cpp chart_frame_cache_test.cpp footprint_cells_test.cpp drag_view_test.cpp ../../render/lsan_suppressions.cpp
            DEPS korvid_chart korvid_panels_text korvid_theme_values korvid_text_common)
korvid_unity_apart(chart_layout_test.cpp drawings_render_test.cpp footprint_cells_test.cpp drawings_file_test.cpp indicators_frame_test.cpp)
