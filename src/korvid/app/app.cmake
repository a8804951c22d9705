korvid_library(korvid_app
  SOURCES core_loop.cpp runtime.cpp startup.cpp
  DEPS korvid_adapters korvid_adapter_control korvid_workspace korvid_core korvid_ui_loop korvid_runtime korvid_util)
# Compiled alone: helpers of the same name as a neighbour's (logger).
korvid_library_apart(runtime.cpp)

# The real adapter bodies; only the program links them, tests use fake ones.
korvid_library(korvid_adapter_tasks
  SOURCES adapter_task.cpp
  DEPS korvid_adapters korvid_binance korvid_quik korvid_core)
