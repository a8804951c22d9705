korvid_library(korvid_history
  SOURCES history_file.cpp history_paths.cpp print_codec.cpp print_day.cpp print_store.cpp
  DEPS korvid_util
  PRIVATE_DEPS ZLIB::ZLIB)
