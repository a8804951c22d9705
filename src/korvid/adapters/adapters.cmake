korvid_library(korvid_adapters
  SOURCES commands.cpp registry.cpp supervisor.cpp
  DEPS korvid_runtime korvid_core korvid_util)
