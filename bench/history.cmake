korvid_bench(bench_history SOURCES bench_history.cpp ../tests/support/fake_binance.cpp ../tests/support/fake_archive.cpp
  DEPS korvid_history_load PkgConfig::LIBZIP OpenSSL::Crypto fmt::fmt)
