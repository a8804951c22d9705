korvid_library(korvid_history
  SOURCES history_candle.cpp history_container.cpp history_file.cpp history_legacy_candles.cpp history_paths.cpp history_segment.cpp history_store_io.cpp print_codec.cpp print_day.cpp print_store.cpp
  DEPS korvid_util
  PRIVATE_DEPS ZLIB::ZLIB)
# Compiled alone: helpers of the same name as a neighbour's (logger, ends_with).
korvid_library_apart(history_legacy_candles.cpp history_segment.cpp print_day.cpp print_store.cpp)
