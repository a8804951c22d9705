korvid_bench(bench_panels
  SOURCES bench_panels.cpp ../tools/panels_feed/feed_book.cpp ../tools/panels_feed/feed_rest.cpp
          ../tools/panels_feed/feed_orders.cpp
          ../tests/support/fake_binance.cpp ../tests/support/fake_binance_ws.cpp
  DEPS korvid_panels korvid_theme_values korvid_ui_app korvid_app korvid_adapter_tasks korvid_net korvid_render_testkit SDL2::SDL2 fmt::fmt)
if(TARGET bench_panels)
  target_include_directories(bench_panels PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render
                                                  ${PROJECT_SOURCE_DIR}/tools/panels_feed)
endif()
