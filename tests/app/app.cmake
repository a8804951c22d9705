korvid_test(test_app SOURCES runtime_test.cpp startup_test.cpp DEPS korvid_app)

# The market-data path end to end: the real Binance session, core loop and heartbeat against
# the loopback fake exchange and its book.
korvid_test(test_feed_path
  SOURCES feed_path_test.cpp ../support/fake_binance.cpp ../support/fake_binance_ws.cpp
          ../../tools/panels_feed/feed_book.cpp
  DEPS korvid_app korvid_adapter_tasks korvid_binance Boost::json fmt::fmt)
target_include_directories(test_feed_path PRIVATE ${PROJECT_SOURCE_DIR}/tools/panels_feed)

korvid_test(test_korvid_process SOURCES process_test.cpp DEPS korvid_util korvid_settings_storage)
target_compile_definitions(test_korvid_process PRIVATE KORVID_BIN="$<TARGET_FILE:Korvid>")
add_dependencies(test_korvid_process Korvid)
