korvid_test(test_quik_protocol
  SOURCES parser_test.cpp store_test.cpp
  DEPS korvid_quik)

# The bridge simulator, for the end-to-end tests and for running Korvid by hand.
korvid_library(korvid_quik_bridge_sim
  SOURCES ../../support/quik_bridge_sim.cpp
  DEPS korvid_quik korvid_runtime)
target_include_directories(korvid_quik_bridge_sim PUBLIC ${PROJECT_SOURCE_DIR}/tests)
korvid_executable(quik_bridge_sim
  SOURCES ../../support/quik_bridge_sim_main.cpp
  DEPS korvid_quik_bridge_sim)
set_target_properties(quik_bridge_sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)

korvid_test(test_quik_server
  SOURCES server_test.cpp
  DEPS korvid_quik_bridge_sim korvid_quik korvid_venue_quik)
