korvid_test(test_history_load
  SOURCES archive_plan_test.cpp archive_download_test.cpp archive_import_test.cpp recent_trades_test.cpp footprint_window_test.cpp history_jobs_test.cpp
          ../support/fake_binance.cpp ../support/fake_archive.cpp
  DEPS korvid_history_load PkgConfig::LIBZIP OpenSSL::Crypto fmt::fmt)
