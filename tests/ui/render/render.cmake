korvid_test(test_render_model
  SOURCES draw_list_test.cpp text_model_test.cpp frame_misc_test.cpp
  DEPS korvid_render_model)

korvid_test(test_text_layer
  SOURCES text_layer_test.cpp text_ink_test.cpp lsan_suppressions.cpp
  DEPS korvid_text_common harfbuzz::harfbuzz Freetype::Freetype absl::flat_hash_map)

# Scene and GL environment shared by the pixel test, the screenshot tool and the benchmark.
korvid_library(korvid_render_testkit
  SOURCES gl_env.cpp demo_scene.cpp png_write.cpp screen_read.cpp
  DEPS korvid_render korvid_text_common korvid_render_model
  PRIVATE_DEPS SDL2::SDL2 X11 ZLIB::ZLIB)
target_include_directories(korvid_render_testkit PRIVATE ${PROJECT_SOURCE_DIR}/tests)
korvid_unity_apart(screen_read.cpp)

# No leak check at exit here: the GL environment switches it off for the main thread anyway
# (the software driver allocates from JIT code), and the exit-time check itself now and then
# crashes in the sanitizer's thread tracer while the driver's threads wind down.
korvid_test(test_render_gl
  SOURCES render_gl_test.cpp kept_frame_gl_test.cpp lsan_suppressions.cpp
  DEPS korvid_render_testkit korvid_render SDL2::SDL2 X11 harfbuzz::harfbuzz Freetype::Freetype absl::flat_hash_map
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")

# Developer tool: draw the demo scene in a real window and save it as a PNG.
korvid_executable(korvid_screenshot
  SOURCES screenshot_main.cpp
  DEPS korvid_render_testkit korvid_render korvid_kit_example SDL2::SDL2)
set_target_properties(korvid_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
korvid_unity_apart(text_model_test.cpp)
