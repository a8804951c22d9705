korvid_executable(panels_feed
  SOURCES main.cpp feed_book.cpp feed_rest.cpp feed_orders.cpp rects.cpp ../../tests/support/fake_binance.cpp ../../tests/support/fake_binance_ws.cpp
  DEPS korvid_net fmt::fmt Boost::json)
target_include_directories(panels_feed PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(panels_feed PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
