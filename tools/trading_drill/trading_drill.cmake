korvid_executable(trading_drill SOURCES main.cpp DEPS korvid_trading_state)
set_target_properties(trading_drill PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
