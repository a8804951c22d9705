korvid_fuzz(fuzz_binance_stream
  SOURCES fuzz_binance_stream.cpp
  DEPS korvid_binance)
