korvid_test(test_app SOURCES runtime_test.cpp startup_test.cpp DEPS korvid_app)

korvid_test(test_korvid_process SOURCES process_test.cpp DEPS korvid_util)
target_compile_definitions(test_korvid_process PRIVATE KORVID_BIN="$<TARGET_FILE:Korvid>")
add_dependencies(test_korvid_process Korvid)
