korvid_test(test_history
  SOURCES print_codec_test.cpp print_day_test.cpp print_crash_test.cpp print_store_test.cpp history_segment_test.cpp history_container_test.cpp history_candle_test.cpp print_damage_test.cpp
  DEPS korvid_history)
korvid_unity_apart(history_container_test.cpp)
