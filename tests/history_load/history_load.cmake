korvid_test(test_history_load
  SOURCES archive_plan_test.cpp archive_download_test.cpp archive_import_test.cpp recent_trades_test.cpp footprint_window_test.cpp history_jobs_test.cpp
          ../support/fake_binance.cpp ../support/fake_archive.cpp
  DEPS korvid_history_load PkgConfig::LIBZIP OpenSSL::Crypto fmt::fmt)
# Starts every job kind and returns at once; the exit test runs it many times.
add_executable(history_jobs_exit_probe ${CMAKE_CURRENT_LIST_DIR}/jobs_exit_probe.cpp)
target_link_libraries(history_jobs_exit_probe PRIVATE korvid_options korvid_history_load)
set_target_properties(history_jobs_exit_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
target_compile_definitions(test_history_load PRIVATE HISTORY_JOBS_EXIT_PROBE="$<TARGET_FILE:history_jobs_exit_probe>")
add_dependencies(test_history_load history_jobs_exit_probe)
