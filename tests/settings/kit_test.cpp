/*
 * Tests the settings kit in layers: float text, TOML rendering and parsing, then whole records. A
 * record type is tied to the kit by a `record_desc` overload that lists its fields and their
 * options, and reading, writing and debug text all follow that list. Reading goes from text
 * through a TOML table to the record, and writing goes back the same way. The test records give
 * member defaults, absent values and omission rules different values, so that a result shows which
 * one was applied.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvid/settings/enums.h"
#include "korvid/settings/kit.h"

namespace korvid::settings {
namespace {

// A small record that uses every kind of member the kit knows.
struct Inner {
  uint32_t n = 7;
  // Not empty, so a test can tell a label that kept its default from one that was cleared.
  std::string label = "x";
  friend bool operator==(const Inner&, const Inner&) = default;
};

struct Sample {
  uint64_t id = 0;
  float width = 80.0f;
  double ratio = 0.5;
  bool on = false;
  std::string name = "QUIK";
  std::string token;
  Rgba color = rgba(1, 2, 3);
  Language lang = Language::Ru;
  ColorScheme scheme = ColorScheme::Graphite;
  std::vector<std::string> tags;
  // Unset and 0 are different states: a set 0 is written, and an absent key reads as unset.
  std::optional<uint32_t> limit;
  std::map<std::string, double> volumes;
  Inner inner;
  std::vector<Inner> items;
  // Three numbers meet in this field: a new record holds 500, 500 is left out on writing, and an
  // absent key reads as 9. It therefore does not survive a round trip at its default.
  uint32_t depth = 500;
  friend bool operator==(const Sample&, const Sample&) = default;
};

// The pointer is unnamed and never read; its type picks the overload. The description is built on
// the first call and shared afterwards, so the returned reference stays valid.
const RecordDesc<Inner>& record_desc(const Inner*) {
  static const RecordDesc<Inner> d("Inner", {
                                                field("n", &Inner::n).required(),
                                                field("label", &Inner::label),
                                            });
  return d;
}

// The order of this list matters: it is the order of written keys, of debug text and of the
// positional array form. Moving a field changes what existing arrays mean.
const RecordDesc<Sample>& record_desc(const Sample*) {
  static const RecordDesc<Sample> d(
      "Sample", {
                    field("id", &Sample::id).required(),
                    field("width", &Sample::width),
                    field("ratio", &Sample::ratio),
                    field("on", &Sample::on),
                    field("name", &Sample::name).alias("title"),
                    field("token", &Sample::token).secret(),
                    field("color", &Sample::color),
                    field("lang", &Sample::lang),
                    field("scheme", &Sample::scheme),
                    field("tags", &Sample::tags),
                    field("limit", &Sample::limit),
                    field("volumes", &Sample::volumes).write_if([](const auto& m) { return !m.empty(); }),
                    field("inner", &Sample::inner),
                    field("items", &Sample::items),
                    field("depth", &Sample::depth).absent(9).write_if([](const uint32_t& v) { return v != 500; }),
                });
  return d;
}

// Enumeration members with options (they leave the enumerations' shared functions) and a key
// with two older names.
struct Options {
  Language lang = Language::Ru;
  Language shown = Language::Zh;
  ColorScheme scheme = ColorScheme::Graphite;
  uint32_t rows = 1;
  friend bool operator==(const Options&, const Options&) = default;
};

// `lang` has an absent value that differs from its member default, while `shown` has only an
// omission rule. A missing `lang` reads as Hi and a missing `shown` keeps Zh, the very value that
// is left out on writing.
const RecordDesc<Options>& record_desc(const Options*) {
  static const RecordDesc<Options> d(
      "Options", {
                     field("lang", &Options::lang).absent(Language::Hi),
                     field("shown", &Options::shown).write_if([](const Language& l) { return l != Language::Zh; }),
                     field("scheme", &Options::scheme),
                     field("rows", &Options::rows).alias("lines").alias("count"),
                 });
  return d;
}

// Joins the two stages: a syntax error returns before any field is read, and otherwise the parsed
// table is moved into the value that the reader takes. Callers get either error in the same form.
Result<Sample> read_text(std::string_view text) {
  Result<TomlTable> t = toml_parse(text);
  if (!t.ok()) return t.error();
  return read_as<Sample>(TomlValue(std::move(*t)));
}

TEST(SettingsKit, FloatTextsRoundTripAndShowAFraction) {
  struct Case {
    double v;
    bool single;
    const char* text;
  };
  // `single` asks for the shortest text that suits a 32-bit float. 0.15f widened to double is
  // about 0.150000006, yet it must give "0.15". A whole number needs its ".0", since "32" would
  // read back as an integer and `as_float` below would return null.
  const Case cases[] = {
      {32.0, true, "32.0"},
      {0.15f, true, "0.15"},
      {0.1, false, "0.1"},
      {-0.0, false, "-0.0"},
      {1e20, false, "1.0e+20"},
      {1.5e-7, false, "1.5e-07"},
      {std::numeric_limits<double>::infinity(), false, "inf"},
      {-std::numeric_limits<double>::infinity(), false, "-inf"},
      {std::nan(""), false, "nan"},
  };
  for (const Case& c : cases) {
    std::string s = toml_float_text(c.v, c.single);
    EXPECT_EQ(s, c.text) << c.v;
    // Whatever we write parses back to the same number.
    Result<TomlTable> t = toml_parse("x = " + s);
    ASSERT_TRUE(t.ok()) << s << ": " << t.error().message;
    const TomlFloat* f = t->find("x")->as_float();
    ASSERT_NE(f, nullptr) << s;
    // NaN is not equal to itself, so it needs its own test. A single is narrowed before comparing,
    // because "0.15" parses to the double 0.15 and not to the widened float. -0.0 equals 0.0 here,
    // so its sign is checked by the text alone.
    if (std::isnan(c.v)) EXPECT_TRUE(std::isnan(f->value));
    else if (c.single) EXPECT_EQ(static_cast<float>(f->value), static_cast<float>(c.v));
    else EXPECT_EQ(f->value, c.v);
  }
}

TEST(SettingsKit, EmitterKeepsKeyOrderAndLaysOutTables) {
  TomlTable inner;
  inner.add("z", int64_t{1});
  inner.add("a", TomlValue::f64(2.0));
  TomlTable el1, el2;
  // A quote and a newline must be escaped inside a basic string, while the Cyrillic text of the
  // second row is written as it is.
  el1.add("k", "v\"1\"\n");
  el2.add("k", "два");
  TomlTable root;
  root.add("b", true);
  root.add("section", inner);
  root.add("after", TomlArray{});  // a plain key after a table still goes first
  root.add("rows", TomlArray{el1, el2});
  root.add("Si-12.24", TomlValue::f64(5.0));
  // In TOML a plain key below a `[section]` header belongs to that section, so `after` and
  // `Si-12.24` have to move above it although they were added later. The second needs quotes
  // because a bare dot would split it into nested keys. The order inside `section` stays z, a.
  EXPECT_EQ(toml_render(root),
            "b = true\n"
            "after = []\n"
            "\"Si-12.24\" = 5.0\n"
            "\n[section]\n"
            "z = 1\n"
            "a = 2.0\n"
            "\n[[rows]]\n"
            "k = \"v\\\"1\\\"\\n\"\n"
            "\n[[rows]]\n"
            "k = \"два\"\n");
  // And it reads back to the same tree (plain keys first is the order the text holds).
  Result<TomlTable> back = toml_parse(toml_render(root));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->find("rows")->as_array()->size(), 2u);
  EXPECT_EQ(*back->find("section"), TomlValue(inner));
}

TEST(SettingsKit, ParserKeepsFileOrder) {
  // The keys are out of alphabetical order at both levels, so a table that sorted them would fail
  // here.
  Result<TomlTable> t = toml_parse("zeta = 1\nalpha = 2\n[mid]\ny = 1\nb = 2\n");
  ASSERT_TRUE(t.ok());
  ASSERT_EQ(t->size(), 3u);
  EXPECT_EQ(t->entries[0].key, "zeta");
  EXPECT_EQ(t->entries[1].key, "alpha");
  EXPECT_EQ(t->entries[2].key, "mid");
  EXPECT_EQ(t->entries[2].value.as_table()->entries[0].key, "y");
  // A repeated key is refused by the parser itself, before any record description is involved.
  EXPECT_FALSE(toml_parse("a = 1\na = 2\n").ok());
}

TEST(SettingsKit, ReadsDefaultsAliasesAndSkipsUnknownKeys) {
  // Fields that the text leaves out, such as `ratio` and `tags`, keep their member defaults;
  // `depth` is the exception, as it has an absent value.
  Result<Sample> s = read_text(
      "unknown = { deep = [1, 2] }\n"
      "id = 5\nwidth = 18\ntitle = \"Binance\"\nlang = \"en\"\nscheme = \"light\"\n"
      "color = [10, 20, 30, 40, 99]\n[inner]\nn = 3\n");
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(s->id, 5u);
  EXPECT_EQ(s->width, 18.0f);     // integer into a float member
  EXPECT_EQ(s->name, "Binance");  // through the alias
  EXPECT_EQ(s->lang, Language::En);
  EXPECT_EQ(s->scheme, ColorScheme::Unknown);  // open enumeration
  EXPECT_EQ(s->color, rgba(10, 20, 30, 40));   // fifth element ignored
  // A nested record follows the same rules: `n` is read and the missing `label` keeps "x".
  EXPECT_EQ(s->inner, (Inner{3, "x"}));
  EXPECT_EQ(s->depth, 9u);  // the absent value, not the member default
  EXPECT_FALSE(s->limit.has_value());
}

TEST(SettingsKit, EnumerationOptionsAndSecondAliases) {
  struct Case {
    const char* text;
    Options want;
  };
  // The empty text gives Hi, not the member default Ru, which shows that the absent value wins.
  // The other two rows reach `rows` through one alias each.
  const Case cases[] = {
      {"", {Language::Hi, Language::Zh, ColorScheme::Graphite, 1}},
      {"lang = \"en\"\nscheme = \"dark\"\nlines = 4\n", {Language::En, Language::Zh, ColorScheme::Dark, 4}},
      {"shown = \"ru\"\ncount = 7\n", {Language::Hi, Language::Ru, ColorScheme::Graphite, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<TomlTable> t = toml_parse(c.text);
    ASSERT_TRUE(t.ok());
    Result<Options> o = read_as<Options>(TomlValue(std::move(*t)));
    ASSERT_TRUE(o.ok()) << o.error().message;
    EXPECT_EQ(*o, c.want);
  }
  // The positional form takes the absent values too.
  Result<Options> positional = read_as<Options>(TomlValue(TomlArray{"en"}));
  ASSERT_TRUE(positional.ok()) << positional.error().message;
  EXPECT_EQ(*positional, (Options{Language::En, Language::Zh, ColorScheme::Graphite, 1}));
  Result<TomlTable> twice = toml_parse("lines = 1\ncount = 2\n");
  ASSERT_TRUE(twice.ok());
  // `lines` and `count` are different keys to the parser but the same field to the record, so the
  // clash is found here and reported under the main name. The second argument becomes the start of
  // the error path.
  Result<Options> dup = read_as<Options>(TomlValue(std::move(*twice)), "o");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(dup.error().message, "o: duplicate field `rows`");
  Result<TomlTable> bad = toml_parse("shown = \"fr\"\n");
  ASSERT_TRUE(bad.ok());
  // `Language` is closed, so an unlisted name is an error. `ColorScheme` takes such a name as
  // Unknown instead.
  EXPECT_EQ(read_as<Options>(TomlValue(std::move(*bad))).error().message,
            "shown: unknown variant `fr`, expected one of `ru`, `en`, `zh`, `hi`");

  // The default `shown` is left out; every other key is written in description order.
  Options o;
  // `lang` is written although it still has its member default: an absent value affects reading
  // only, and just `shown` has an omission rule.
  Result<TomlValue> w = write_as(o);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(toml_render(*w->as_table()), "lang = \"ru\"\nscheme = \"graphite\"\nrows = 1\n");
  o.shown = Language::En;
  EXPECT_EQ(toml_render(*write_as(o)->as_table()), "lang = \"ru\"\nshown = \"en\"\nscheme = \"graphite\"\nrows = 1\n");
  EXPECT_EQ(debug_text(o), "Options { lang: Ru, shown: En, scheme: Graphite, rows: 1 }");
}

TEST(SettingsKit, ErrorTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The text before the colon is the path to the bad value; errors of the top record have none.
  // Array positions are added as `[1]` and map keys after a dot, so the empty key gives `volumes.`
  // and a key spelled "[0]" gives `volumes.[0]`, distinct from an index. 4294967296 is 2^32, one
  // more than a u32 holds.
  const Case cases[] = {
      {"width = 1.0", "missing field `id`"},
      {"id = 1\nname = \"a\"\ntitle = \"b\"", "duplicate field `name`"},
      {"id = -1", "id: invalid value: integer `-1`, expected u64"},
      {"id = 1\ndepth = 4294967296", "depth: invalid value: integer `4294967296`, expected u32"},
      {"id = 1.5", "id: invalid type: floating point `1.5`, expected u64"},
      {"id = 1\non = 1", "on: invalid type: integer `1`, expected a boolean"},
      {"id = 1\nname = 5", "name: invalid type: integer `5`, expected a string"},
      {"id = 1\nlang = \"RU\"", "lang: unknown variant `RU`, expected one of `ru`, `en`, `zh`, `hi`"},
      {"id = 1\nlang = 1", "lang: invalid type: integer `1`, expected string or map"},
      {"id = 1\ncolor = [1, 2, 3]", "color: invalid length 3, expected an array of 4 integers"},
      {"id = 1\ncolor = [256, 2, 3, 4]", "color[0]: invalid value: integer `256`, expected u8"},
      {"id = 1\ninner = \"x\"", "inner: invalid type: string \"x\", expected struct Inner"},
      {"id = 1\ninner = {}", "inner: missing field `n`"},
      {"id = 1\nitems = [{ n = 1 }, { label = \"q\" }]", "items[1]: missing field `n`"},
      {"id = 1\ntags = \"a\"", "tags: invalid type: string \"a\", expected a sequence"},
      {"id = 1\ninner = []", "inner: invalid length 0, expected struct Inner with 2 elements"},
      {"id = 1\nvolumes = { \"\" = \"x\" }", "volumes.: invalid type: string \"x\", expected f64"},
      {"id = 1\nvolumes = { \"[0]\" = true }", "volumes.[0]: invalid type: boolean `true`, expected f64"},
  };
  for (const Case& c : cases) {
    Result<Sample> s = read_text(c.text);
    // Stops at a text that was read after all, as there would be no error to compare.
    ASSERT_FALSE(s.ok()) << c.text;
    EXPECT_EQ(s.error().message, c.error) << c.text;
  }
}

TEST(SettingsKit, PositionalFormTakesFieldsInOrder) {
  // One element fills `n`, the first field, and `label` keeps its default. In the next case the
  // third element has no field and is ignored.
  Result<Inner> in = read_as<Inner>(TomlValue(TomlArray{int64_t{4}}));
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(*in, (Inner{4, "x"}));
  Result<Inner> extra = read_as<Inner>(TomlValue(TomlArray{int64_t{4}, "y", int64_t{9}}));
  ASSERT_TRUE(extra.ok());
  EXPECT_EQ(extra->label, "y");
}

TEST(SettingsKit, WriteReadRoundTripAndOmissions) {
  Sample s;
  s.id = 42;
  s.width = 0.15f;
  s.tags = {"a", "b"};
  s.limit = 0;
  s.volumes = {{"SiZ4", 2.0}, {"BTCUSDT", 0.5}};
  s.items = {Inner{1, "one"}, Inner{2, "two"}};
  s.token = "sekret";
  Result<TomlValue> v = write_as(s);
  ASSERT_TRUE(v.ok());
  const TomlTable& t = *v->as_table();
  EXPECT_EQ(t.find("depth"), nullptr);  // 500 is left out
  ASSERT_NE(t.find("limit"), nullptr);  // a set 0 is written
  EXPECT_EQ(t.entries[0].key, "id");
  std::string text = toml_render(t);
  Result<Sample> back = read_text(text);
  ASSERT_TRUE(back.ok()) << back.error().message << "\n" << text;
  // The expected record is the written one apart from two fields that are not written: `depth`,
  // whose 500 is left out, and the secret token.
  Sample want = s;
  want.depth = 9;      // absent on read
  want.token.clear();  // secrets are never written
  EXPECT_EQ(*back, want);

  Sample big;
  // 2^63 is one above the largest signed 64-bit integer, which is what a TOML integer holds. The
  // write must fail and name the field rather than store a negative number.
  big.id = uint64_t{1} << 63;
  Result<TomlValue> refused = write_as(big);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "id: value 9223372036854775808 does not fit a TOML integer");
}

TEST(SettingsKit, DebugTextFollowsTheDescriptionAndMasksSecrets) {
  Inner in{3, "a\"b"};
  EXPECT_EQ(debug_text(in), "Inner { n: 3, label: \"a\\\"b\" }");
  Sample s;
  // An easily found value: the search below shows that it appears nowhere in the text, and the
  // next check that a mask stands in its place.
  s.token = "SENTINEL-KEY";
  s.limit = 4;
  std::string text = debug_text(s);
  EXPECT_EQ(text.find("SENTINEL"), std::string::npos);
  EXPECT_NE(text.find("token: \"***\""), std::string::npos);
  // Floats use the same text form as in TOML, so 80 shows its fraction.
  EXPECT_NE(text.find("width: 80.0, ratio: 0.5"), std::string::npos);
  EXPECT_NE(text.find("lang: Ru, scheme: Graphite"), std::string::npos);
  EXPECT_NE(text.find("limit: Some(4)"), std::string::npos);
  // The color was made from three components, so the 255 is the alpha that `rgba` fills in.
  EXPECT_NE(text.find("color: [1, 2, 3, 255]"), std::string::npos);
}

}  // namespace
}  // namespace korvid::settings
