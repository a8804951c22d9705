korvid_executable(fake_release
  SOURCES main.cpp ../../tests/support/fake_binance.cpp
  DEPS OpenSSL::SSL OpenSSL::Crypto)
target_include_directories(fake_release PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(fake_release PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
