korvid_library(korvid_history_load
  SOURCES keys.cpp archive_plan.cpp fetch_locks.cpp archive_download.cpp archive_reader.cpp archive_import.cpp
          store_span.cpp sleeper.cpp rest_budget.cpp recent_trades.cpp footprint_window.cpp
          jobs.cpp candle_jobs.cpp maintenance.cpp
  DEPS korvid_history korvid_core korvid_binance korvid_net korvid_texts korvid_util
  PRIVATE_DEPS PkgConfig::LIBZIP OpenSSL::Crypto fmt::fmt spdlog::spdlog)
# Compiled alone: helpers of the same name as a neighbour's (net_log, is_digit, kPow10, ms_since).
korvid_library_apart(archive_reader.cpp archive_import.cpp footprint_window.cpp recent_trades.cpp)
