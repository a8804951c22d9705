korvid_test(test_history_drill
  SOURCES history_drill_test.cpp ../support/fake_binance.cpp ../support/fake_archive.cpp
  DEPS korvid_util PkgConfig::LIBZIP OpenSSL::Crypto fmt::fmt)
target_compile_definitions(test_history_drill PRIVATE HISTORY_DRILL_BIN="$<TARGET_FILE:history_drill>")
add_dependencies(test_history_drill history_drill)
korvid_test(test_trading_drill
  SOURCES trading_drill_test.cpp
  DEPS korvid_util)
target_compile_definitions(test_trading_drill PRIVATE TRADING_DRILL_BIN="$<TARGET_FILE:trading_drill>")
add_dependencies(test_trading_drill trading_drill)
korvid_test(test_panels_feed
  SOURCES panels_feed_test.cpp ../../tools/panels_feed/feed_book.cpp ../../tools/panels_feed/feed_orders.cpp
    ../../tools/panels_feed/rects.cpp ../support/fake_binance.cpp
  DEPS korvid_net fmt::fmt Boost::json)
target_include_directories(test_panels_feed PRIVATE ${PROJECT_SOURCE_DIR}/tools/panels_feed)

# The unreached stage's reading of inlined routines, against readelf output written by hand.
find_program(KORVID_PYTHON3 python3 REQUIRED)
add_test(NAME Tools.UnreachedInlined COMMAND ${KORVID_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/unreached_test.py)
# The shape stage of CI: passes on src/ and names each planted fault.
add_test(NAME Tools.ShapeStage COMMAND ${KORVID_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_shape_test.py)
# The function-length tool the shape stage reads with: its help, its figures, a bad folder.
add_test(NAME Tools.FnLengths COMMAND ${KORVID_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/fn_lengths_test.py)
# The layering stage of CI: passes on src/ and names each planted include.
add_test(NAME Tools.LayeringStage COMMAND ${KORVID_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_layering_test.py)
# The test main's deadline, on a program whose last test never ends (not a test program of its own).
add_executable(test_deadline_probe ${CMAKE_CURRENT_LIST_DIR}/deadline_probe.cpp)
target_include_directories(test_deadline_probe PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_deadline_probe PRIVATE korvid_options korvid_test_options korvid_test_codegen
  korvid_support_test_main GTest::gtest korvid_runtime)
set_target_properties(test_deadline_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
add_test(NAME Tools.TestDeadline
  COMMAND ${KORVID_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/test_deadline_test.py $<TARGET_FILE:test_deadline_probe>)
