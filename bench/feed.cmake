korvid_bench(bench_feed
  SOURCES bench_feed.cpp ../tools/panels_feed/feed_book.cpp
          ../tests/support/fake_binance.cpp ../tests/support/fake_binance_ws.cpp
  DEPS korvid_app korvid_adapter_tasks korvid_binance Boost::json fmt::fmt)
if(TARGET bench_feed)
  target_include_directories(bench_feed PRIVATE ${PROJECT_SOURCE_DIR}/tools/panels_feed)
endif()
