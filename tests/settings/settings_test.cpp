#include <gtest/gtest.h>

#include "korvid/settings/settings.h"
#include "settings/all_sections.h"

namespace korvid::settings {
namespace {

TEST(SettingsRecord, DefaultsWrittenReadBackEqual) {
  Settings d = settings_default();
  Result<std::string> text = settings_file_text(all_sections(d));
  ASSERT_TRUE(text.ok()) << text.error().message;
  Result<SettingsFile> back = parse_settings_file(*text);
  ASSERT_TRUE(back.ok()) << back.error().message << "\n" << *text;
  Settings merged = settings_default();
  merged.first_run_done = true;
  settings_merge(merged, *back);
  EXPECT_EQ(merged, d);
  EXPECT_FALSE(back->main_window.has_value());
}

TEST(SettingsRecord, EmptyFileHoldsNoSection) {
  Result<SettingsFile> f = parse_settings_file("");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(*f, SettingsFile{});
}

TEST(SettingsRecord, UnknownKeysSkippedAndForeignSectionsKept) {
  Result<SettingsFile> f = parse_settings_file("later = 5\n[unknown]\nx = [1, 2]\n[renderer]\nbackend = \"glow\"\n");
  ASSERT_TRUE(f.ok()) << f.error().message;
  ASSERT_TRUE(f->renderer.has_value());
  EXPECT_EQ(f->renderer->backend, RendererBackend::Glow);
  EXPECT_FALSE(f->theme.has_value());
}

TEST(SettingsRecord, ReadErrorsNameTheSectionFirst) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"first_run_done = \"yes\"", "first_run_done: invalid type: string \"yes\", expected a boolean"},
      {"theme = 5", "theme: invalid type: integer `5`, expected struct ThemeSettings"},
      {"[interface]\nlanguage = \"de\"",
       "interface.language: unknown variant `de`, expected one of `ru`, `en`, `zh`, `hi`"},
      {"[toolbar]\nheight = 1\n", "toolbar: missing field `button_height`"},
  };
  for (const Case& c : cases) {
    Result<SettingsFile> f = parse_settings_file(c.text);
    ASSERT_FALSE(f.ok()) << c.text;
    EXPECT_EQ(f.error().message, c.error);
  }
}

TEST(SettingsRecord, LegacyFileFillsDefaults) {
  Result<Settings> s = parse_settings_ui_toml("[renderer]\nbackend = \"vulkan\"\n");
  ASSERT_TRUE(s.ok()) << s.error().message;
  Settings want = settings_default();
  want.renderer.backend = RendererBackend::Vulkan;
  want.first_run_done = true;
  EXPECT_EQ(*s, want);
  Result<Settings> f = parse_settings_ui_toml("first_run_done = false\n");
  ASSERT_TRUE(f.ok());
  EXPECT_FALSE(f->first_run_done);
}

TEST(SettingsRecord, CloneIsIndependent) {
  Settings s = settings_default();
  Settings c = settings_clone(s);
  c.connection.items.clear();
  c.screener.favorites.push_back("quik/SiZ4");
  EXPECT_EQ(s.connection.items.size(), 1u);
  EXPECT_TRUE(s.screener.favorites.empty());
  EXPECT_FALSE(c.main_window.has_value());
}

}  // namespace
}  // namespace korvid::settings
