korvid_executable(Korvid SOURCES main.cpp DEPS korvid_app korvid_common korvid_storage korvid_util)
