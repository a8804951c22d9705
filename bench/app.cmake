korvid_bench(bench_app
  SOURCES bench_app.cpp
  DEPS korvid_ui_app korvid_app korvid_render_testkit SDL2::SDL2)
if(TARGET bench_app)
  target_include_directories(bench_app PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
endif()
