korvid_executable(Korvid SOURCES main.cpp DEPS korvid_util)
