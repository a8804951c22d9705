korvid_executable(KorvidLogin SOURCES main.cpp)
