korvid_test(test_trading_state
  SOURCES trading_state_test.cpp panel_snapshot_test.cpp panel_texts_test.cpp venue_answers_test.cpp
          held_orders_test.cpp restart_protection_test.cpp desk_load_test.cpp ../support/fake_binance.cpp
          ../support/fake_binance_ws.cpp
          ../../tools/panels_feed/feed_book.cpp ../../tools/panels_feed/feed_orders.cpp
          ../../tools/panels_feed/feed_rest.cpp
  DEPS korvid_trading_state)
target_include_directories(test_trading_state PRIVATE ${PROJECT_SOURCE_DIR}/tools/panels_feed)
korvid_unity_apart(held_orders_test.cpp restart_protection_test.cpp ../../tools/panels_feed/feed_rest.cpp)
korvid_unity_apart(venue_answers_test.cpp)
korvid_unity_apart(desk_load_test.cpp)
korvid_unity_apart(panel_snapshot_test.cpp)
