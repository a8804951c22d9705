korvid_test(test_render_model
  SOURCES draw_list_test.cpp text_model_test.cpp frame_misc_test.cpp
  DEPS korvid_render_model)

korvid_test(test_text_layer
  SOURCES text_layer_test.cpp
  DEPS korvid_text_common harfbuzz::harfbuzz Freetype::Freetype absl::flat_hash_map)
