korvid_library(korvid_app
  SOURCES core_loop.cpp runtime.cpp
  DEPS korvid_adapters korvid_core korvid_ui_loop korvid_runtime korvid_util)
