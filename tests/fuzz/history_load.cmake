korvid_fuzz(fuzz_archive_reader SOURCES fuzz_archive_reader.cpp DEPS korvid_history_load PkgConfig::LIBZIP)
