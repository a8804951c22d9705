korvid_test(test_history_drill
  SOURCES history_drill_test.cpp ../support/fake_binance.cpp ../support/fake_archive.cpp
  DEPS korvid_util PkgConfig::LIBZIP OpenSSL::Crypto fmt::fmt)
target_compile_definitions(test_history_drill PRIVATE HISTORY_DRILL_BIN="$<TARGET_FILE:history_drill>")
add_dependencies(test_history_drill history_drill)
