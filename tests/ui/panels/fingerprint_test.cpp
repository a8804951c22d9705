/*
 * Checks that a settings fingerprint is the SipHash of the record's rendered TOML text plus one
 * end byte, that edits to written fields change it, and that the holder reuses its last result
 * while the record stays equal. The expected hashes are built from the same writer and renderer,
 * so a change of the stored format moves both sides together.
 */
#include <gtest/gtest.h>

#include "korvid/settings/kit.h"
#include "korvid/settings/toml_value.h"
#include "korvid/ui/panels/fingerprint.h"
#include "korvid/util/siphash.h"

namespace korvid::ui::panels {
namespace {

uint64_t hash_of(std::string_view text) {
  SipHasher13 h;
  h.write(text);
  return h.finish();
}

TEST(SettingsFingerprint, HashOfTheStoredTextAndOneEndByte) {
  settings::DomPanelSettings dom;
  const auto table = settings::write_as(dom);
  ASSERT_TRUE(table.ok());
  // The byte 0xFF never occurs in valid UTF-8, so it cannot be mistaken for part of the text.
  const std::string text = settings::toml_render(*table->as_table()) + "\xFF";
  EXPECT_EQ(dom_settings_fingerprint(dom), hash_of(text));

  settings::TapePanelSettings tape;
  const auto t = settings::write_as(tape);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(tape_settings_fingerprint(tape), hash_of(settings::toml_render(*t->as_table()) + "\xFF"));
}

TEST(SettingsFingerprint, EveryWrittenChangeMovesIt) {
  const settings::DomPanelSettings base;
  // Each copy starts from the base and changes one field, so a failure points to that field.
  std::vector<settings::DomPanelSettings> edits(4, base);
  edits[0].dom.zoom = 1.5f;
  edits[1].dom.columns[0].width = 81;
  edits[2].style.row_height = 20;
  edits[3].colors.marked = settings::rgba(1, 2, 3);
  for (const auto& e : edits) EXPECT_NE(dom_settings_fingerprint(e), dom_settings_fingerprint(base));
  EXPECT_EQ(dom_settings_fingerprint(settings::DomPanelSettings{}), dom_settings_fingerprint(base));
}

TEST(SettingsFingerprint, HolderHashesAgainOnlyWhenTheRecordDiffers) {
  DomSettingsFingerprint fp;
  settings::DomPanelSettings s;
  const uint64_t first = fp.of(s);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fp.of(s), first);
  // Six calls so far, one hash computed.
  EXPECT_EQ(fp.computed(), 1u);
  s.dom.show_mid_line = false;
  EXPECT_NE(fp.of(s), first);
  EXPECT_EQ(fp.computed(), 2u);
  s.dom.show_mid_line = true;
  EXPECT_EQ(fp.of(s), first);
}

}  // namespace
}  // namespace korvid::ui::panels
