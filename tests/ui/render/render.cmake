korvid_test(test_render_model
  SOURCES draw_list_test.cpp text_model_test.cpp frame_misc_test.cpp
  DEPS korvid_render_model)
