korvid_executable(history_drill SOURCES main.cpp DEPS korvid_history_load)
