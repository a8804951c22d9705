/*
 * Runs the template engine against real files in a temporary directory, using a small record in
 * place of a panel's settings. The codec ties that record to a kind, whose directory holds one
 * TOML file per slug, with a meta table for the flags and a settings table for the record. Listing
 * is not read-only: it writes the factory template when that is absent and moves files that do not
 * parse aside. Tests that depend on those effects therefore list first, then place or change files
 * by hand, then look at the results and at the disk.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/file_util.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/settings/kit.h"
#include "korvid/ui/model/templates_engine.h"
#include "korvid/util/quote.h"
#include "support/temp_dir.h"
#include "support/printers.h"

namespace korvid::ui::model {
namespace {

namespace stdfs = std::filesystem;
using testing::LogCapture;
using testing::put_file;
using testing::slurp;
using testing::TempDir;

// A nested table with one required field, so a settings text without a height is refused. The
// defaulted comparison lets tests check whole records after a round trip.
struct FakeStyle {
  double height = 1.5;
  friend bool operator==(const FakeStyle&, const FakeStyle&) = default;
};
// The pointer argument is never read; its type alone selects the overload for a record. The
// description is a function-local static, built on first use, so the returned reference stays
// valid.
const settings::RecordDesc<FakeStyle>& record_desc(const FakeStyle*) {
  static const settings::RecordDesc<FakeStyle> d("FakeStyle",
                                                 {settings::field("height", &FakeStyle::height).required()});
  return d;
}

// A small stand-in panel record: `rows` required, `name` optional, a nested `style` table.
struct FakeRecord {
  // Unsigned and 64 bits wide, so it can hold a number above the signed range of a TOML integer;
  // the test of a refused record relies on that. The 18 marks the factory record in later checks.
  uint64_t rows = 18;
  std::string name = "factory";
  FakeStyle style;
  friend bool operator==(const FakeRecord&, const FakeRecord&) = default;
};
// The order of the fields is the order in the written file, which the factory test compares byte
// for byte.
const settings::RecordDesc<FakeRecord>& record_desc(const FakeRecord*) {
  static const settings::RecordDesc<FakeRecord> d("FakeRecord",
                                                  {
                                                      settings::field("rows", &FakeRecord::rows).required(),
                                                      settings::field("name", &FakeRecord::name),
                                                      settings::field("style", &FakeRecord::style).required(),
                                                  });
  return d;
}

FakeRecord fake_factory() { return FakeRecord{}; }

// The Dom kind selects the templates/dom directory that the fixture spells out by hand, and
// fake_factory supplies the record for "_default".
const TemplateCodec<FakeRecord> kCodec{TemplateKind::Dom, fake_factory};

// Members are initialized in the order declared, so tmp must stay first: config and dir are built
// from its path. Each test gets a fixture of its own and so starts without any templates.
struct TemplatesTest : ::testing::Test {
  TempDir tmp;
  stdfs::path config = tmp.path() / "config" / "ui.toml";
  stdfs::path dir = tmp.path() / "config" / "templates" / "dom";

  // Calls the real listing, with its side effects on the directory, and keeps just the names in
  // the order returned.
  std::vector<std::string> slugs() {
    auto list = templates_list(kCodec, config);
    EXPECT_TRUE(list.ok()) << list.error().message;
    std::vector<std::string> out;
    if (list) {
      for (auto& e : *list) out.push_back(e.slug);
    }
    return out;
  }
  // The ASSERT leaves this helper alone, not the test that called it; the slug in the message
  // tells which save failed.
  void save(const std::string& slug, FakeRecord r, bool is_default = false) {
    ASSERT_TRUE(template_save(kCodec, config, slug, false, is_default, r).ok()) << slug;
  }
  // A failed read is reported and then replaced by an empty meta, so the caller never reads
  // through an error.
  TemplateMetaFile meta(const std::string& slug) {
    auto m = template_read_meta(kCodec, config, slug);
    EXPECT_TRUE(m.ok()) << slug << ": " << (m ? "" : m.error().message);
    return m ? *m : TemplateMetaFile{};
  }
};

TEST_F(TemplatesTest, FreshDirectoryGetsTheFactoryTemplate) {
  auto list = templates_list(kCodec, config);
  ASSERT_TRUE(list.ok()) << list.error().message;
  // The fields are the slug, whether it is the factory template and whether it is the default; a
  // fresh factory template is both.
  EXPECT_EQ(*list, (std::vector<TemplateListEntry>{{"_default", true, true}}));
  EXPECT_EQ(slurp(dir / "_default.toml"),
            "[meta]\nis_factory = true\nis_default = true\n\n[settings]\nrows = 18\nname = \"factory\"\n\n"
            "[settings.style]\nheight = 1.5\n");
  auto rec = template_load(kCodec, config, "_default");
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ(*rec, FakeRecord{});
}

// The factory template comes first whatever its name. Plain byte order would give "A", "_default",
// "b", since "_" sorts between the capitals and the small letters.
TEST_F(TemplatesTest, ListingOrderAndSkippedEntries) {
  save("b", {1, "b", {}});
  save("A", {2, "A", {}});
  // None of these three is listed: the extension has to be lower case, it has to be .toml, and a
  // file called just ".toml" has no slug.
  put_file(dir / "x.TOML", "x");
  put_file(dir / "notes.txt", "x");
  put_file(dir / ".toml", "x");
  EXPECT_FALSE(template_save(kCodec, config, "a.b", false, false, FakeRecord{}).ok());  // no dots in new slugs
  EXPECT_TRUE(slugs() == (std::vector<std::string>{"_default", "A", "b"}));
}

TEST_F(TemplatesTest, SlugRules) {
  struct Row {
    const char* slug;
    bool valid;
  } rows[] = {{"", false},     {"-a", false}, {"a b", false}, {"привет", false}, {"a.b", false},
              {"../x", false}, {"a-", true},  {"_a", true},   {"1", true},       {"_default", true}};
  // Letters, digits, "_" and "-" pass, but a slug may not start with "-". Spaces, dots, slashes
  // and letters outside ASCII are refused.
  for (const auto& r : rows) EXPECT_EQ(is_valid_template_slug(r.slug), r.valid) << r.slug;

  for (const char* bad : {"", "-a", "a b", "привет"}) {
    Status st = template_save(kCodec, config, bad, false, false, FakeRecord{});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().kind, ErrorKind::Invalid);
    EXPECT_EQ(st.error().message, "invalid template slug: " + debug_quote(bad));
  }
  // The slug is checked before anything is written, so four refused saves have not even created
  // the directory.
  EXPECT_FALSE(stdfs::exists(dir));
  EXPECT_EQ(debug_quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u{1}\"");
}

// Two levels of checking: a name already on disk may contain a dot and can be loaded, renamed or
// deleted, while a name about to be written must pass the strict rules.
TEST_F(TemplatesTest, ExistingOddSlugCanBeUsedButNotSavedOver) {
  ASSERT_TRUE(templates_list(kCodec, config).ok());
  put_file(dir / "a.b.toml", "[meta]\n[settings]\nrows = 4\n[settings.style]\nheight = 2.0\n");
  EXPECT_EQ(slugs(), (std::vector<std::string>{"_default", "a.b"}));
  auto rec = template_load(kCodec, config, "a.b");
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ(rec->rows, 4);
  Status over = template_save(kCodec, config, "a.b", false, false, FakeRecord{});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, "invalid template slug: \"a.b\"");
  // The old name gets the loose check and the new one the strict check, so renaming is the way to
  // bring such a file under a regular name.
  ASSERT_TRUE(template_rename(kCodec, config, "a.b", "ab").ok());
  EXPECT_EQ(template_load(kCodec, config, "ab")->rows, 4);
  ASSERT_TRUE(template_delete(kCodec, config, "ab").ok());
  EXPECT_EQ(slugs(), (std::vector<std::string>{"_default"}));
}

TEST_F(TemplatesTest, SlugsNeverLeaveTheKindDirectory) {
  // Placed one directory above the kind's own, exactly where "../x" would lead. Were the slug
  // joined to the path unchecked, the load would succeed and the delete would remove it.
  put_file(tmp.path() / "config" / "templates" / "x.toml",
           "[meta]\n[settings]\nrows = 1\n[settings.style]\nheight = 1\n");
  for (const char* slug : {"../x", "..", ".", "a/b"}) {
    auto rec = template_load(kCodec, config, slug);
    ASSERT_FALSE(rec.ok()) << slug;
    EXPECT_EQ(rec.error().message, "invalid template slug: " + debug_quote(slug));
    EXPECT_FALSE(template_delete(kCodec, config, slug).ok());
  }
  EXPECT_TRUE(stdfs::exists(tmp.path() / "config" / "templates" / "x.toml"));
}

// A template file that does not read is kept aside as "<slug>.toml.broken" with its bytes as
// they were and listed as damaged (its loss is seen); it cannot be loaded or made the default.
TEST_F(TemplatesTest, DamagedTemplatesAreKeptAsideAndListedAsDamaged) {
  ASSERT_TRUE(templates_list(kCodec, config).ok());
  struct Row {
    const char* slug;
    const char* text;
    const char* error;  // nullptr: the reader's parse message
  } rows[] = {
      {"broken", "[meta\n", nullptr},
      {"nometa", "[settings]\nrows = 1\n[settings.style]\nheight = 1\n", "missing field `meta`"},
      {"nosettings", "[meta]\nis_default = true\n", "missing field `settings`"},
      {"badrecord", "[meta]\n[settings]\nname = \"x\"\n", "settings: missing field `rows`"},
      {"badflag", "[meta]\nis_factory = 1\n[settings]\nrows = 1\n[settings.style]\nheight = 1\n",
       "invalid type for `meta.is_factory`, expected a boolean"},
  };
  for (const auto& r : rows) put_file(dir / (std::string(r.slug) + ".toml"), r.text);
  // Must be set up before the next call, since the first listing is the one that moves the files
  // and logs why.
  LogCapture cap;
  EXPECT_EQ(slugs(), (std::vector<std::string>{"_default", "badflag", "badrecord", "broken", "nometa", "nosettings"}));
  // By this second listing only the .broken copies are left, so the damaged entries come from
  // those copies and do not vanish after being reported once.
  auto list = templates_list(kCodec, config);
  ASSERT_TRUE(list.ok());
  for (const auto& e : *list) EXPECT_EQ(e.damaged, e.slug != "_default") << e.slug;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slug);
    EXPECT_FALSE(stdfs::exists(dir / (std::string(r.slug) + ".toml")));
    EXPECT_EQ(slurp(dir / (std::string(r.slug) + ".toml.broken")), r.text);
    const std::string said = "template " + std::string(r.slug) + " does not read (";
    // For a row without a fixed message only the start of the log line is checked, as the rest is
    // the parser's own wording.
    EXPECT_TRUE(cap.contains(said + (r.error ? r.error : ""))) << said;
    // The .toml file is gone by now, so a damaged template reads as not found and not as a parse
    // error.
    EXPECT_EQ(template_load(kCodec, config, r.slug).error().kind, ErrorKind::NotFound);
    Status st = template_set_default(kCodec, config, r.slug);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message, "template " + std::string(r.slug) + " not found");
  }
  // Saving under a damaged name writes a fresh template; the copy stays.
  save("broken", {4, "fresh", {}});
  EXPECT_EQ(template_load(kCodec, config, "broken")->rows, 4u);
  EXPECT_EQ(slurp(dir / "broken.toml.broken"), "[meta\n");
}

// Two files claiming the default (a change of the default killed between its two writes): the
// one written last, the new default, decides.
TEST_F(TemplatesTest, OfTwoDefaultsTheOneWrittenLastDecides) {
  ASSERT_TRUE(templates_list(kCodec, config).ok());  // the factory template, flagged
  save("aaa", {1, "old", {}}, true);
  save("zzz", {2, "new", {}}, true);
  // The times are set by hand because files written in quick succession may carry equal stamps.
  // After this, zzz is newest, aaa is one hour older and _default two.
  const auto now = stdfs::last_write_time(dir / "zzz.toml");
  stdfs::last_write_time(dir / "aaa.toml", now - std::chrono::hours(1));
  stdfs::last_write_time(dir / "_default.toml", now - std::chrono::hours(2));
  EXPECT_EQ(template_load_default(kCodec, config)->rows, 2u);
  auto list = templates_list(kCodec, config);
  ASSERT_TRUE(list.ok());
  // The list shows the default after it has been decided and not the raw flags: _default was
  // written with is_default = true and still reads false here.
  EXPECT_EQ(*list, (std::vector<TemplateListEntry>{{"_default", true, false}, {"aaa", false, false}, {"zzz", false, true}}));
  // Setting the default again clears the other marks on disk.
  ASSERT_TRUE(template_set_default(kCodec, config, "zzz").ok());
  EXPECT_FALSE(meta("aaa").is_default);
  EXPECT_TRUE(meta("zzz").is_default);
}

TEST_F(TemplatesTest, MetaDefaultsToFalse) {
  // is_factory is absent and reads as false, and the unknown key "other" is ignored rather than
  // treated as damage.
  put_file(dir / "m.toml",
           "[meta]\nis_default = true\nother = 3\n[settings]\nrows = 1\n[settings.style]\nheight = 1\n");
  EXPECT_EQ(meta("m"), (TemplateMetaFile{false, true}));
}

TEST_F(TemplatesTest, FactoryTemplateIsProtected) {
  ASSERT_TRUE(templates_list(kCodec, config).ok());
  const std::string before = slurp(dir / "_default.toml");
  // All three calls run before any check, so the byte comparison below covers every refused change
  // at once.
  Status save_st = template_save(kCodec, config, "_default", false, false, FakeRecord{1, "x", {}});
  Status del_st = template_delete(kCodec, config, "_default");
  Status ren_st = template_rename(kCodec, config, "_default", "mine");
  ASSERT_FALSE(save_st.ok());
  ASSERT_FALSE(del_st.ok());
  ASSERT_FALSE(ren_st.ok());
  EXPECT_EQ(save_st.error().message, "cannot overwrite factory template");
  EXPECT_EQ(del_st.error().message, "cannot delete factory template");
  EXPECT_EQ(ren_st.error().message, "cannot rename factory template");
  EXPECT_EQ(slurp(dir / "_default.toml"), before);
  // The flag in the file is what counts, whoever wrote it.
  put_file(dir / "vendor.toml", "[meta]\nis_factory = true\n[settings]\nrows = 1\n[settings.style]\nheight = 1\n");
  EXPECT_EQ(template_delete(kCodec, config, "vendor").error().message, "cannot delete factory template");
}

TEST_F(TemplatesTest, SaveOverKeepsOthersAndKeepsUnparsableAside) {
  save("a", {1, "a", {}}, true);
  save("b", {2, "b", {}});
  // Replacing b without the default flag must leave the flag on a as it was.
  save("b", {3, "b2", {}}, false);
  EXPECT_EQ(template_load(kCodec, config, "b")->rows, 3);
  EXPECT_TRUE(meta("a").is_default);

  // Saving over a file that does not parse keeps it aside and writes the template.
  put_file(dir / "c.toml", "not [toml");
  Status st = template_save(kCodec, config, "c", false, false, FakeRecord{});
  ASSERT_TRUE(st.ok()) << st.error().message;
  EXPECT_EQ(slurp(dir / "c.toml.broken"), "not [toml");
  EXPECT_EQ(template_load(kCodec, config, "c")->rows, 18u);

  // A record the writer refuses writes nothing.
  Status refused = template_save(kCodec, config, "d", false, false, FakeRecord{UINT64_MAX, "d", {}});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("does not fit a TOML integer"), std::string::npos) << refused.error().message;
  EXPECT_FALSE(stdfs::exists(dir / "d.toml"));
}

TEST_F(TemplatesTest, RenameOntoExistingFails) {
  save("a", {1, "a", {}});
  save("b", {2, "b", {}});
  EXPECT_EQ(template_rename(kCodec, config, "a", "b").error().message, "template b already exists");
  // Renaming a template to its own name is an error too, because the target exists.
  EXPECT_EQ(template_rename(kCodec, config, "a", "a").error().message, "template a already exists");
  EXPECT_EQ(template_rename(kCodec, config, "a", "bad slug").error().message, "invalid template slug: \"bad slug\"");
  // The target name is free and valid here, so the error is about the missing source.
  EXPECT_EQ(template_rename(kCodec, config, "zz", "y").error().kind, ErrorKind::NotFound);
}

TEST_F(TemplatesTest, DefaultFollowsTheFlag) {
  save("mine", {7, "mine", {}});
  ASSERT_TRUE(template_set_default(kCodec, config, "mine").ok());
  // Setting the default rewrites both files: the mark goes onto mine and comes off _default, while
  // the factory mark stays.
  EXPECT_EQ(meta("mine"), (TemplateMetaFile{false, true}));
  EXPECT_EQ(meta("_default"), (TemplateMetaFile{true, false}));
  EXPECT_EQ(template_load_default(kCodec, config)->rows, 7);

  // Deleting the flagged template: the factory one stands in.
  ASSERT_TRUE(template_delete(kCodec, config, "mine").ok());
  // No file carries the default flag at this point, so the factory template is used although its
  // own flag is false.
  EXPECT_EQ(template_load_default(kCodec, config)->rows, 18);

  // A factory template removed by hand comes back flagged and wins over a flagged user template.
  save("other", {9, "o", {}});
  ASSERT_TRUE(template_set_default(kCodec, config, "other").ok());
  // Removed behind the engine's back; the listing below writes it again, and other is no longer
  // shown as the default.
  stdfs::remove(dir / "_default.toml");
  auto list = templates_list(kCodec, config);
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(*list, (std::vector<TemplateListEntry>{{"_default", true, true}, {"other", false, false}}));
  EXPECT_EQ(template_load_default(kCodec, config)->rows, 18);
  EXPECT_EQ(template_set_default(kCodec, config, "ghost").error().message, "template ghost not found");
}

}  // namespace
}  // namespace korvid::ui::model
