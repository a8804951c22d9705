korvid_test(test_launcher
  SOURCES security_test.cpp interrupt_test.cpp events_test.cpp theme_test.cpp startup_test.cpp
          ../support/fake_binance.cpp
  DEPS korvid_launcher OpenSSL::SSL OpenSSL::Crypto)
add_dependencies(test_launcher KorvidLogin)
target_compile_definitions(test_launcher PRIVATE KORVIDLOGIN_BIN="$<TARGET_FILE:KorvidLogin>")

korvid_test(test_launcher_frame
  SOURCES frame_test.cpp ../ui/render/lsan_suppressions.cpp
  DEPS korvid_launcher_ui)
