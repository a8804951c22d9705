# Every test of an App built as a fixture, in one program: each program linking the whole App
# costs a link and half a gigabyte of disk.
korvid_test(test_ui_app APP
  SOURCES ../render/lsan_suppressions.cpp trees_read.cpp fixture.cpp app_test.cpp persistence_test.cpp panel_ids_test.cpp status_bar_test.cpp dispatch_test.cpp routing_test.cpp order_volume_test.cpp workspace_queries_test.cpp panel_ops_test.cpp col_buckets_test.cpp roll_steps_test.cpp a11y_replay_test.cpp a11y_dialog_replay_test.cpp input_handlers_test.cpp panel_bodies_test.cpp history_pump_test.cpp connections_ops_test.cpp pickers_ops_test.cpp roll/trading_test.cpp ../panels/notes/files_test.cpp ../../support/fake_binance.cpp
    trade_confirm_venue_test.cpp money_paths_test.cpp trade_entry_test.cpp ../panels/dom/price_note_input_test.cpp ../panels/bubble/input_test.cpp dialog_ops_test.cpp
    windows_test.cpp ../dock/dock_frame_test.cpp ../panels/dom/ladder_anchors_test.cpp ../dock/header_press_test.cpp
  DEPS korvid_ui_app korvid_a11y korvid_render korvid_theme_values korvid_workspace korvid_settings korvid_core SDL2::SDL2)

korvid_unity(test_ui_app BATCH 2)

korvid_test(test_korvid_windows SOURCES windows_process_test.cpp notes_process_test.cpp DEPS korvid_render_testkit korvid_util
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
target_include_directories(test_korvid_windows PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
target_compile_definitions(test_korvid_windows PRIVATE KORVID_BIN="$<TARGET_FILE:Korvid>")
add_dependencies(test_korvid_windows Korvid)

