korvid_bench(bench_history SOURCES bench_history.cpp bench_history_budget.cpp ../tests/support/fake_binance.cpp ../tests/support/fake_archive.cpp
  ../tests/ui/app/fixture.cpp
  DEPS korvid_history_load korvid_ui_app korvid_render korvid_theme_values korvid_workspace korvid_settings korvid_core SDL2::SDL2 PkgConfig::LIBZIP OpenSSL::Crypto fmt::fmt)
