korvid_library(korvid_app
  SOURCES adapter_task.cpp core_loop.cpp runtime.cpp startup.cpp
  DEPS korvid_adapters korvid_core korvid_ui_loop korvid_runtime korvid_util)
