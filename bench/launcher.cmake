korvid_bench(bench_launcher
  SOURCES bench_launcher.cpp
  DEPS korvid_launcher OpenSSL::Crypto)
