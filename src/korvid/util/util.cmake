korvid_library(korvid_util
  SOURCES civil_date.cpp clock.cpp fileio.cpp log.cpp memory_release.cpp quote.cpp result.cpp siphash.cpp thread_group.cpp trace.cpp utf8.cpp
  DEPS spdlog::spdlog fmt::fmt Threads::Threads)
