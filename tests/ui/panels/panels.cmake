korvid_test(test_panels
  SOURCES common_test.cpp fingerprint_test.cpp dom/dom_test.cpp dom/dom_ladder_test.cpp dom/views_test.cpp dom/ladder_rows_test.cpp tape/tape_test.cpp
          heatmap/heatmap_test.cpp placeholders_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_tape_panel korvid_panels korvid_panels_text korvid_market_panels_input korvid_theme_values korvid_settings date::date-tz)

korvid_test(test_dom_price_notes
  SOURCES dom/dom_price_note_test.cpp
  DEPS korvid_dom_price_notes)

korvid_test(test_panels_gl
  SOURCES panels_gl_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_tape_panel korvid_panels korvid_panels_text korvid_render_testkit korvid_render korvid_theme_values date::date-tz
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
if(TARGET test_panels_gl)
  target_include_directories(test_panels_gl PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/render)
endif()

korvid_test(test_bubble_panel SOURCES bubble/bubble_layout_test.cpp bubble/bubble_render_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_bubble_panel korvid_panels_text korvid_theme_values korvid_settings fmt::fmt)
korvid_test(test_bubble_model SOURCES bubble/bubble_model_test.cpp DEPS korvid_bubble_model)
korvid_test(test_kit_bubble_driver
  SOURCES bubble/bubble_driver_test.cpp bubble/bubble_support_test.cpp
  DEPS korvid_kit korvid_bubble_support korvid_work_volume)
korvid_test(test_heatmap_model SOURCES heatmap/model_test.cpp heatmap/levels_test.cpp DEPS korvid_heatmap_model)

korvid_test(test_clock_sessions SOURCES clock/sessions_test.cpp DEPS korvid_clock_sessions)
korvid_test(test_clock_page SOURCES clock/page_test.cpp DEPS korvid_clock_page_model)
korvid_test(test_journal_panel SOURCES journal/model_test.cpp DEPS korvid_journal_panel)
korvid_test(test_journal_draw SOURCES journal/draw_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_journal_panel korvid_theme_values)
korvid_test(test_timer_panel SOURCES timer/model_test.cpp DEPS korvid_timer_panel)
korvid_test(test_screener_panel SOURCES screener/model_test.cpp DEPS korvid_screener_model)
korvid_test(test_screener_draw SOURCES screener/draw_test.cpp ../render/lsan_suppressions.cpp
  DEPS korvid_screener_panel korvid_theme_values)
