#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "korvid/settings/keys.h"
#include "korvid/settings/seal.h"
#include "korvid/settings/kit.h"
#include "korvid/settings/loader.h"
#include "settings/storage_fixture.h"

namespace korvid::settings::test {
namespace {

using settings::ConnectionKind;
using settings::Settings;
using testing::LogCapture;

// A legacy single file as the older terminal wrote it: the old Dark theme, a Binance entry
// with its keys in the clear, a QUIK entry.
const std::string kLegacyFile = R"(
[interface]
scheme = "dark"
language = "ru"

[theme]
background = [18, 18, 22, 255]
panel_background = [28, 28, 34, 255]
border = [60, 60, 70, 255]
text_primary = [230, 230, 235, 255]
text_secondary = [170, 170, 180, 255]
text_muted = [120, 120, 130, 255]
bid_color = [90, 170, 255, 255]
bid_bar = [40, 80, 130, 255]
ask_color = [255, 130, 90, 255]
ask_bar = [130, 60, 40, 255]
mid_color = [200, 200, 210, 255]
trade_buy = [80, 220, 130, 255]
trade_sell = [255, 90, 90, 255]
connected = [80, 220, 130, 255]
disconnected = [255, 90, 90, 255]
warning = [255, 200, 80, 255]
font_size_small = 11
font_size_normal = 13
font_size_large = 16
row_height = 18
padding = 6
panel_header_height = 24

[chart]
show_ma = true
ma_kind = "ema"
ma_fast = 1
ma_slow = 1000

[tape]
aggregate_window_ms = 500

[bubble_dom]
market_buy = false
market_close = false

[hotkeys]

[connection]
active = 0

[[connection.items]]
id = 5
kind = "binance"
name = "Binance"
addr = ""
market = "futures"
api_key = "  LEGACY-KEY-SENTINEL "
api_secret = "LEGACY-SECRET-SENTINEL"

[[connection.items]]
id = 6
kind = "quik"
name = "QUIK"
addr = "127.0.0.1:9001"
)";

struct LoaderTest : StorageTest {
  stdfs::path key_file = dir / "secrets.bin";

  // No exchange key text in the clear in any TOML file of the directory.
  void expect_no_clear_keys() {
    for (const auto& p : toml_files()) {
      EXPECT_EQ(slurp(p).find("SENTINEL"), std::string::npos) << p;
    }
    for (const char* name : {"ui.toml.prev", "ui.toml.broken"}) {
      if (stdfs::exists(dir / name)) {
        EXPECT_EQ(slurp(dir / name).find("SENTINEL"), std::string::npos) << name;
      }
    }
    if (stdfs::exists(key_file)) {
      EXPECT_EQ(slurp(key_file).find("SENTINEL"), std::string::npos);
    }
  }
  settings::ConnectionSettings binance(uint64_t id, std::string key, std::string secret) {
    settings::ConnectionSettings c = settings::connection_settings_default();
    c.id = id;
    c.kind = ConnectionKind::Binance;
    c.api_key = std::move(key);
    c.api_secret = std::move(secret);
    return c;
  }
  Result<settings::KeyStore> stored() { return settings::secrets_file_from_json(key_file, master_key); }
};

TEST_F(LoaderTest, FirstStartWritesDefaults) {
  LogCapture cap;
  Settings s = load_settings(config_path);
  EXPECT_TRUE(cap.contains_level(spdlog::level::info,
                                 "Settings file not found: " + config_path.string() + ". Creating defaults."));
  EXPECT_EQ(s.interface.scheme, settings::ColorScheme::Graphite);
  EXPECT_TRUE(s.interface.scheme_chosen);
  EXPECT_TRUE(split_config_present(dir));
  EXPECT_EQ(toml_files().size(), 13u);
  EXPECT_FALSE(stdfs::exists(dir / "ui.toml.prev"));
  EXPECT_FALSE(stdfs::exists(key_file));  // no Binance keys, no key file
  // The next start reads the same record back without writing.
  cap.clear();
  EXPECT_EQ(load_settings(config_path), s);
  EXPECT_TRUE(cap.contains("settings: loading " + dir.string()));
}

TEST_F(LoaderTest, LegacyFileIsMigratedSealedAndArchived) {
  put_file(config_path, kLegacyFile);
  put_file(dir / "ui.toml.prev", "an older archive");
  LogCapture cap;
  Settings s = load_settings(config_path);
  EXPECT_TRUE(cap.contains("settings: migrating " + config_path.string() + " to " + dir.string()));
  EXPECT_TRUE(cap.contains("settings: the old Dark default migrated to Graphite"));
  EXPECT_TRUE(cap.contains("settings: " + config_path.string() + " archived as " + (dir / "ui.toml.prev").string()));
  EXPECT_TRUE(s.first_run_done);  // the legacy file predates the tour
  EXPECT_EQ(s.interface.scheme, settings::ColorScheme::Graphite);
  EXPECT_EQ(settings::theme_colors(s.theme), settings::graphite_palette());
  ASSERT_EQ(s.connection.items.size(), 2u);
  EXPECT_EQ(s.connection.items[0].api_key, "  LEGACY-KEY-SENTINEL ");  // in memory as read
  // One-shot upgrades: two moving averages and the volume pane become indicators, the old
  // tape window moves to 10 ms; the markers are stored with them.
  ASSERT_EQ(s.chart.indicators.size(), 3u);
  EXPECT_EQ(s.chart.indicators[0].kind, settings::IndicatorKind::Ema);
  EXPECT_EQ(s.chart.indicators[0].params.period, 2u);
  EXPECT_EQ(s.chart.indicators[1].params.period, 400u);
  EXPECT_EQ(s.chart.indicators[2], settings::volume_indicator_default());
  EXPECT_FALSE(s.chart.show_ma);
  EXPECT_FALSE(s.chart.show_volume);
  EXPECT_EQ(s.tape.aggregate_window_ms, 10u);
  EXPECT_EQ(s.tape.window_version, 1u);
  EXPECT_TRUE(s.bubble_dom.market_buy);
  EXPECT_TRUE(s.bubble_dom.market_close);
  EXPECT_EQ(s.bubble_dom.market_switches_version, 1u);
  EXPECT_FALSE(s.hotkeys.bindings.empty());  // the empty table is completed

  EXPECT_FALSE(stdfs::exists(config_path));
  std::string prev = slurp(dir / "ui.toml.prev");
  EXPECT_NE(prev.find("api_key = \"\""), std::string::npos);
  expect_no_clear_keys();
  auto store = stored();
  ASSERT_TRUE(store.ok()) << store.error().message;
  EXPECT_EQ(store->pairs.at(5), (settings::KeyPair{"LEGACY-KEY-SENTINEL", "LEGACY-SECRET-SENTINEL"}));
  EXPECT_FALSE(store->pairs.count(6));

  // Next start: the split set is the home and the keys come back from the key file.
  cap.clear();
  Settings again = load_settings(config_path);
  EXPECT_EQ(again.connection.items[0].api_key, "LEGACY-KEY-SENTINEL");
  EXPECT_EQ(again.connection.items[0].api_secret, "LEGACY-SECRET-SENTINEL");
  EXPECT_EQ(again.theme, s.theme);
  EXPECT_EQ(again.chart, s.chart);
  EXPECT_EQ(again.tape, s.tape);
  EXPECT_EQ(again.bubble_dom, s.bubble_dom);
}

TEST_F(LoaderTest, LegacyFileBesideTheSplitSet) {
  ASSERT_TRUE(write_settings_files(dir, settings::settings_default()).ok());
  put_file(config_path, kLegacyFile);
  LogCapture cap;
  Settings s = load_settings(config_path);
  EXPECT_TRUE(cap.contains_level(spdlog::level::warn,
                                 "settings: " + config_path.string() + " is ignored; the split config is the home"));
  EXPECT_EQ(slurp(config_path), kLegacyFile);
  EXPECT_FALSE(s.first_run_done);

  // With only some of the six area files, the legacy file is migrated over them.
  stdfs::remove(area("hotkeys.toml"));
  stdfs::remove(area("trading.toml"));
  Settings m = load_settings(config_path);
  EXPECT_TRUE(m.first_run_done);
  EXPECT_EQ(m.connection.items[0].id, 5u);
  EXPECT_TRUE(split_config_present(dir));
  EXPECT_FALSE(stdfs::exists(config_path));
  expect_no_clear_keys();
}

TEST_F(LoaderTest, UnparsableLegacyFileIsSetAsideWithKeysBlanked) {
  put_file(config_path, "api_key = \"BROKEN-SENTINEL\"\n[interface\n");
  LogCapture cap;
  Settings s = load_settings(config_path);
  bool logged = false;
  for (const auto& l : cap.lines()) {
    logged |= l.level == spdlog::level::err && l.text.rfind("Failed to parse settings: ", 0) == 0 &&
              l.text.find(". Using defaults.") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  settings::ConnectionsSettings defaults = settings::settings_default().connection;
  settings::connections_normalize(defaults);
  EXPECT_EQ(s.connection, defaults);
  EXPECT_TRUE(stdfs::exists(dir / "ui.toml.broken"));
  EXPECT_FALSE(stdfs::exists(config_path));
  EXPECT_TRUE(split_config_present(dir));
  expect_no_clear_keys();
}

// Every file under the configuration directory by relative path; the key file by its opened
// pairs, since each sealing draws new nonces.
std::map<std::string, std::string> snapshot(const stdfs::path& dir, const stdfs::path& master_key) {
  std::map<std::string, std::string> out;
  for (auto& e : stdfs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = stdfs::relative(e.path(), dir).string();
    if (rel == "secrets.bin") {
      auto store = settings::secrets_file_from_json(e.path(), master_key);
      std::string pairs = store.ok() ? "" : "unreadable";
      if (store.ok()) {
        for (const auto& [id, p] : store->pairs)
          pairs += std::to_string(id) + ":" + p.api_key + "/" + p.api_secret + ";";
      }
      out[rel] = pairs;
    } else {
      out[rel] = slurp(e.path());
    }
  }
  return out;
}

// A migration killed at any step of its writes is done again or finished at the next start,
// never half taken: the files then are those of a migration that ran through.
TEST_F(LoaderTest, MigrationKilledAtEveryStepEndsAsAnUninterruptedOne) {
  put_file(config_path, kLegacyFile);
  KillAt probe(-1);  // counts the write steps of a whole migration
  (void)load_settings(config_path, probe);
  const int steps = probe.calls;
  const auto reference = snapshot(dir, master_key);
  ASSERT_TRUE(reference.count("ui.toml.prev"));
  ASSERT_FALSE(reference.count("ui.toml"));
  ASSERT_EQ(reference.at("secrets.bin"), "5:LEGACY-KEY-SENTINEL/LEGACY-SECRET-SENTINEL;");

  for (int n = 0; n < steps; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    stdfs::remove_all(dir);
    put_file(config_path, kLegacyFile);
    pid_t pid = ::fork();
    if (pid == 0) {
      KillAt ops(n);
      (void)load_settings(config_path, ops);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    NoSync no_sync;
    (void)load_settings(config_path, no_sync);
    EXPECT_EQ(snapshot(dir, master_key), reference);
  }
}

TEST_F(LoaderTest, LeftoversOfOurWritesAreRemovedAtStart) {
  ASSERT_TRUE(write_settings_files(dir, settings::settings_default()).ok());
  const char* ours[] = {"app.tmp",         "workspace.tmp",     "app.toml.tmp",   "ui.toml.tmp",
                        "secrets.bin.tmp", "factory.tmp",       "panels/dom.tmp", "panels/timer.toml.tmp",
                        "panels/42.tmp",   "panels/42.toml.tmp"};
  const char* others[] = {"notes.tmp", "ui.tmp", "panels/x.tmp", "panels/dom.toml.bak", "app.toml.broken"};
  for (const char* n : ours) put_file(dir / n, "partial");
  for (const char* n : others) put_file(dir / n, "keep");
  // Master key creations cut short: one by a process that is gone, one by a live process.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  stdfs::path dead_key = master_key.string() + ".new." + std::to_string(gone);
  stdfs::path live_key = master_key.string() + ".new." + std::to_string(::getpid());
  put_file(dead_key, "x");
  put_file(live_key, "x");

  LogCapture cap;
  (void)load_settings(config_path);
  for (const char* n : ours) EXPECT_FALSE(stdfs::exists(dir / n)) << n;
  for (const char* n : others) EXPECT_EQ(slurp(dir / n), "keep") << n;
  EXPECT_FALSE(stdfs::exists(dead_key));
  EXPECT_TRUE(stdfs::exists(live_key));
  EXPECT_TRUE(cap.contains_level(spdlog::level::info, "settings: removed leftover " + (dir / "app.tmp").string()));
}

// Keys typed by hand into a settings file are sealed and taken out of the file at load.
TEST_F(LoaderTest, KeysTypedIntoAFileAreSealedAndTakenOut) {
  ASSERT_TRUE(write_settings_files(dir, settings::settings_default()).ok());
  put_file(area("connections.toml"),
           "[connection]\n[[connection.items]]\nid = 3\nkind = \"binance\"\nname = \"Мой Binance\"\n"
           "api_key = \" TYPED-KEY-SENTINEL \"\napi_secret = \"TYPED-SECRET-SENTINEL\"\n"
           "[[connection.items]]\nid = 4\nkind = \"quik\"\napi_key = \"QUIK-SENTINEL\"\n");
  LogCapture cap;
  Settings s = load_settings(config_path);
  EXPECT_EQ(s.connection.items.at(0).api_key, " TYPED-KEY-SENTINEL ");  // in memory for this run
  expect_no_clear_keys();
  auto store = stored();
  ASSERT_TRUE(store.ok()) << store.error().message;
  EXPECT_EQ(store->pairs.at(3), (settings::KeyPair{"TYPED-KEY-SENTINEL", "TYPED-SECRET-SENTINEL"}));
  EXPECT_FALSE(store->pairs.count(4));
  std::vector<std::string> about;
  for (const auto& l : cap.lines()) {
    EXPECT_EQ(l.text.find("SENTINEL"), std::string::npos) << l.text;
    if (l.text.rfind("settings: the key", 0) == 0 && l.level == spdlog::level::info) about.push_back(l.text);
  }
  ASSERT_EQ(about.size(), 2u);
  EXPECT_EQ(about[0],
            "settings: the keys of connection 3 (Мой Binance) typed into a settings file are sealed into "
            "secrets.bin; the file holds them no more");
  EXPECT_EQ(about[1].rfind("settings: the key texts of connection 4 (QUIK) ", 0), 0u) << about[1];

  cap.clear();
  Settings again = load_settings(config_path);
  EXPECT_EQ(again.connection.items.at(0).api_key, "TYPED-KEY-SENTINEL");
  EXPECT_FALSE(cap.contains_level(spdlog::level::info, about[0]));
}

// Every regular file under the whole base (config, key file, seal key, set-aside copies)
// that holds `needle`.
std::vector<std::string> files_holding(const stdfs::path& base, std::string_view needle) {
  std::vector<std::string> out;
  for (auto& e : stdfs::recursive_directory_iterator(base)) {
    if (e.is_regular_file() && slurp(e.path()).find(needle) != std::string::npos) out.push_back(e.path().string());
  }
  return out;
}

// Older terminals wrote connection entries as arrays of their values in field order. Such a
// legacy file migrates with every value in place and its keys sealed; one that cannot be read
// is set aside without them. Either way no file under the base holds a canary afterwards.
TEST_F(LoaderTest, LegacyArrayFormEntriesMigrateSealedAndLeaveNoKeyBehind) {
  const std::string entry =
      "[7, \"binance\", \"Binance фьючерсы\", \"\", \"futures\", \"ARRAY-KEY-CANARY\", \"ARRAY-SECRET-CANARY\", "
      "2.5, 1000, true, false, [[3, \"Фьючерсы\", \"\", \"USDT\", \"\", []]]]";
  const std::string quik = "[8, \"quik\", \"QUIK\", \"127.0.0.1:9001\", \"futures\", \"\", \"\", 1.0]";
  struct Row {
    const char* name;
    std::string text;
    bool migrates;
  } rows[] = {
      {"entries as arrays", "[connection]\nactive = 0\nitems = [\n  " + entry + ",\n  " + quik + ",\n]\n", true},
      {"the section as an array", "connection = [[" + entry + ", " + quik + "], 0, false]\n", true},
      // A value of the wrong type after the keys: the file does not read and is set aside.
      {"unreadable entry",
       "[connection]\nitems = [[7, \"binance\", \"b\", \"\", \"futures\", \"ARRAY-KEY-CANARY\", "
       "\"ARRAY-SECRET-CANARY\", \"not a number\"]]\n",
       false},
      {"broken text",
       "[connection\nitems = [[7, \"binance\", \"b\", \"\", \"futures\", \"ARRAY-KEY-CANARY\", "
       "'ARRAY-SECRET-CANARY']]\n",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    stdfs::remove_all(tmp.path());
    put_file(config_path, r.text);
    LogCapture cap;
    Settings s = load_settings(config_path);
    EXPECT_FALSE(stdfs::exists(config_path));
    EXPECT_TRUE(split_config_present(dir));
    EXPECT_EQ(files_holding(tmp.path(), "CANARY"), std::vector<std::string>{});
    for (const auto& l : cap.lines()) EXPECT_EQ(l.text.find("CANARY"), std::string::npos) << l.text;
    if (!r.migrates) {
      EXPECT_TRUE(stdfs::exists(dir / "ui.toml.broken"));
      EXPECT_FALSE(stdfs::exists(key_file));
      continue;
    }
    EXPECT_TRUE(cap.contains("settings: migrating " + config_path.string() + " to " + dir.string()));
    ASSERT_EQ(s.connection.items.size(), 2u);
    const settings::ConnectionSettings& b = s.connection.items[0];
    EXPECT_EQ(b.id, 7u);
    EXPECT_EQ(b.kind, ConnectionKind::Binance);
    EXPECT_EQ(b.name, "Binance фьючерсы");
    EXPECT_EQ(b.market, settings::ConnectionMarket::Futures);
    EXPECT_EQ(b.dust_usd, 2.5);
    EXPECT_EQ(b.binance_depth, 1000u);
    EXPECT_TRUE(b.autoconnect);
    ASSERT_EQ(b.accounts.size(), 1u);
    EXPECT_EQ(b.accounts[0].id, 3u);
    EXPECT_EQ(b.accounts[0].currency, "USDT");
    EXPECT_TRUE(b.allowed_peers.empty());
    EXPECT_EQ(s.connection.items[1].addr, "127.0.0.1:9001");
    auto store = stored();
    ASSERT_TRUE(store.ok()) << store.error().message;
    EXPECT_EQ(store->pairs.at(7), (settings::KeyPair{"ARRAY-KEY-CANARY", "ARRAY-SECRET-CANARY"}));
    EXPECT_FALSE(store->pairs.count(8));
    Settings again = load_settings(config_path);
    EXPECT_EQ(again.connection.items.at(0).api_secret, "ARRAY-SECRET-CANARY");
    EXPECT_EQ(again.connection.items.at(0).binance_depth, 1000u);
  }
}

// The text scan for a file that does not parse blanks the key texts where the field table
// puts them, and nothing else of an entry written as an array.
TEST(KeyBlanking, ArrayEntryPositionsFollowTheFieldTable) {
  const auto& fields = record_desc(static_cast<const settings::ConnectionSettings*>(nullptr)).fields;
  std::string in = "x = [[1, \"binance\"";
  std::string out = in;
  for (size_t i = 2; i < fields.size(); ++i) {
    std::string v = "\"v" + std::to_string(i) + "\"";
    in += ", " + v;
    out += ", " + (fields[i].secret ? std::string("\"\"") : v);
  }
  in += "]]\n[broken\n";
  out += "]]\n[broken\n";
  EXPECT_EQ(blank_key_texts_in_text(in), out);
  EXPECT_EQ(connection_secret_positions(), (std::vector<size_t>{5, 6}));  // where older files put them
}

TEST(RecordUpgrades, ChartMovingAveragesAndVolume) {
  settings::ChartSettings c;
  c.indicators.clear();
  c.show_ma = true;
  c.ma_fast = 1;
  c.ma_slow = 1000;
  migrate_chart_moving_averages(c);
  ASSERT_EQ(c.indicators.size(), 2u);
  EXPECT_EQ(c.indicators[0].kind, settings::IndicatorKind::Sma);
  EXPECT_EQ(c.indicators[0].params.period, 2u);
  EXPECT_EQ(c.indicators[1].params.period, 400u);
  EXPECT_EQ(c.indicators[0].width, 1.5f);
  EXPECT_TRUE(c.indicators[0].visible);
  EXPECT_EQ(c.indicators[0].pane, settings::IndicatorPane::Overlay);
  EXPECT_FALSE(c.show_ma);

  // With indicators already there, show_ma is kept.
  settings::ChartSettings kept;
  kept.show_ma = true;
  migrate_chart_moving_averages(kept);
  EXPECT_TRUE(kept.show_ma);
  EXPECT_EQ(kept.indicators.size(), 1u);

  struct Row {
    uint32_t in, out;
  } clamp[] = {{0, 2}, {2, 2}, {3, 3}, {399, 399}, {400, 400}, {0xFFFFFFFFu, 400}};
  for (auto r : clamp) {
    settings::ChartSettings x;
    x.indicators.clear();
    x.show_ma = true;
    x.ma_fast = r.in;
    migrate_chart_moving_averages(x);
    EXPECT_EQ(x.indicators[0].params.period, r.out) << r.in;
  }

  settings::ChartSettings v;  // already has its volume indicator
  v.show_volume = true;
  migrate_chart_volume(v);
  EXPECT_FALSE(v.show_volume);
  EXPECT_EQ(v.indicators.size(), 1u);
  v.indicators.clear();
  v.show_volume = true;
  migrate_chart_volume(v);
  EXPECT_EQ(v.indicators, std::vector<settings::IndicatorConfig>{settings::volume_indicator_default()});
}

TEST(RecordUpgrades, MovingAverageToggle) {
  settings::ChartSettings c;  // volume only
  EXPECT_TRUE(toggle_chart_moving_averages(c));
  ASSERT_EQ(c.indicators.size(), 3u);
  EXPECT_EQ(c.indicators[1].params.period, c.ma_fast);
  EXPECT_TRUE(toggle_chart_moving_averages(c));
  EXPECT_FALSE(c.indicators[1].visible);
  EXPECT_FALSE(c.indicators[2].visible);
  EXPECT_TRUE(c.indicators[0].visible);

  settings::ChartSettings one;
  one.indicators.push_back(one.indicators[0]);
  one.indicators[0].kind = settings::IndicatorKind::Ema;
  toggle_chart_moving_averages(one);
  EXPECT_FALSE(one.indicators[0].visible);
  EXPECT_TRUE(one.indicators[1].visible);
  EXPECT_EQ(one.indicators.size(), 2u);
}

TEST(RecordUpgrades, TapeWindow) {
  struct Row {
    uint8_t version;
    uint64_t window, want;
  } rows[] = {{0, 500, 10}, {0, 250, 250}, {1, 500, 500}};
  for (auto r : rows) {
    settings::TapeSettings t;
    t.window_version = r.version;
    t.aggregate_window_ms = r.window;
    migrate_tape_window(t);
    EXPECT_EQ(t.aggregate_window_ms, r.want);
    EXPECT_EQ(t.window_version, 1u);
  }
}

TEST(RecordUpgrades, BubbleDomMarketSwitches) {
  settings::BubbleDomSettings b;
  b.market_switches_version = 0;
  b.market_buy = b.market_sell = b.market_close = b.market_reverse = false;
  migrate_bubble_dom_market_switches(b);
  EXPECT_TRUE(b.market_buy && b.market_sell && b.market_close && b.market_reverse);
  EXPECT_EQ(b.market_switches_version, 1u);
  b.market_buy = false;  // the user's choice after the upgrade stays
  migrate_bubble_dom_market_switches(b);
  EXPECT_FALSE(b.market_buy);
}

TEST(RecordUpgrades, OrderProfileFromCurrent) {
  settings::BubbleDomSettings b;
  b.order_preset = settings::OrderProfilePreset::Qscalp;
  b.order_throw_steps = 800;
  EXPECT_EQ(order_profile_from_current(b), "QScalp · 500");
  ASSERT_EQ(b.order_profiles.size(), 1u);
  EXPECT_EQ(b.order_profiles[0].order_throw_steps, 500u);
  EXPECT_EQ(b.active_profile, std::optional<std::string>("QScalp · 500"));
  for (uint32_t t = 1; t <= 8; ++t) {
    b.order_throw_steps = t;
    order_profile_from_current(b);
  }
  ASSERT_EQ(b.order_profiles.size(), 8u);
  EXPECT_EQ(b.order_profiles[0].name, "QScalp · 1");  // the ninth distinct profile dropped the first
}

TEST_F(LoaderTest, PanelChartsAndTapesAreUpgradedToo) {
  Settings s = settings::settings_default();
  settings::WindowSettings w;
  w.id = 1;
  auto chart = panel(3, settings::StoredPanelKind::Chart, "X");
  chart.chart_settings = settings::ChartPanelSettings{};
  chart.chart_settings->chart.show_volume = true;
  chart.chart_settings->chart.indicators.clear();
  auto tape = panel(4, settings::StoredPanelKind::Tape, "X");
  tape.tape_settings = settings::TapePanelSettings{};
  tape.tape_settings->tape.window_version = 0;
  tape.tape_settings->tape.aggregate_window_ms = 500;
  auto bubble = panel(5, settings::StoredPanelKind::BubbleDom, "X");
  bubble.bubble_dom_settings = settings::BubbleDomPanelSettings{};
  bubble.bubble_dom_settings->bubble_dom.market_switches_version = 0;
  bubble.bubble_dom_settings->bubble_dom.market_sell = false;
  w.panels = {chart, tape, bubble};
  w.content = settings::DockNodeSettings{settings::DockTabs{{3, 4, 5}, 0}};
  s.workspace.windows = {w};
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  Settings got = load_settings(config_path);
  const auto& panels = got.workspace.windows.at(0).panels;
  EXPECT_EQ(panels[0].chart_settings->chart.indicators.size(), 1u);
  EXPECT_FALSE(panels[0].chart_settings->chart.show_volume);
  EXPECT_EQ(panels[1].tape_settings->tape.aggregate_window_ms, 10u);
  EXPECT_TRUE(panels[2].bubble_dom_settings->bubble_dom.market_sell);
}

TEST_F(LoaderTest, ThemeUpgradeOnlyForTheUntouchedOldDark) {
  Settings s = settings::settings_default();
  s.interface.scheme = settings::ColorScheme::Dark;
  settings::set_theme_colors(s.theme, settings::dark_palette());
  s.theme.warning = settings::rgba(1, 2, 3);  // the user changed one colour
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  LogCapture cap;
  Settings got = load_settings(config_path);
  EXPECT_FALSE(cap.contains("settings: the old Dark default migrated to Graphite"));
  EXPECT_EQ(got.interface.scheme, settings::ColorScheme::Dark);
  EXPECT_EQ(got.theme, s.theme);
  EXPECT_TRUE(got.interface.scheme_chosen);
}

TEST_F(LoaderTest, KeysFilledOnlyWhereMissing) {
  settings::KeyStore ks;
  ks.path = key_file;
  ks.master_key = master_key;
  ks.put(1, {"K1", "S1"});
  ks.put(2, {"K2", "S2"});
  ASSERT_TRUE(settings::exchange_keys_save(ks).ok());
  Settings s = settings::settings_default();
  s.connection.items = {binance(1, "own-key", ""), binance(2, "mine", "mine-too")};
  ASSERT_TRUE(write_settings_files(dir, s).ok());  // files hold no keys: write a record that has them
  put_file(area("connections.toml"),
           std::string(SETTINGS_FILE_HEADER) +
               "[connection]\n[[connection.items]]\nid = 1\nkind = \"binance\"\napi_key = \"own-key\"\n"
               "[[connection.items]]\nid = 2\nkind = \"binance\"\napi_key = \"mine\"\napi_secret = \"mine-too\"\n");
  Settings got = load_settings(config_path);
  EXPECT_EQ(got.connection.items[0].api_key, "K1");
  EXPECT_EQ(got.connection.items[0].api_secret, "S1");
  EXPECT_EQ(got.connection.items[1].api_key, "mine");
  EXPECT_EQ(got.connection.items[1].api_secret, "mine-too");
}

TEST_F(LoaderTest, PairOfAnotherUserIsReportedNotReplaced) {
  stdfs::path other = tmp.path() / "other" / "master.key";
  settings::KeyStore ks;
  ks.path = key_file;
  ks.master_key = other;
  ks.put(1, {"K1", "S1"});
  ASSERT_TRUE(settings::exchange_keys_save(ks).ok());
  const std::string sealed = slurp(key_file);
  Settings s = settings::settings_default();
  s.connection.items = {binance(1, "", "")};
  ASSERT_TRUE(write_settings_files(dir, s).ok());

  LogCapture cap;
  Settings got = load_settings(config_path);
  EXPECT_TRUE(cap.contains_level(
      spdlog::level::warn,
      "settings: ключи подключения 1 не читаются: secrets: the keys do not open on this user or machine — re-enter them"));
  EXPECT_EQ(got.connection.items[0].api_key, "");
  // A save without new keys keeps the stored pair as it is.
  ASSERT_TRUE(save_connection_secrets(config_path, got).ok());
  EXPECT_EQ(slurp(key_file), sealed);
  // New keys entered by the user take its place.
  got.connection.items[0].api_key = "NEW";
  got.connection.items[0].api_secret = "NEWS";
  ASSERT_TRUE(save_connection_secrets(config_path, got).ok());
  auto store = stored();
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->pairs.at(1), (settings::KeyPair{"NEW", "NEWS"}));
  EXPECT_TRUE(store->locked.empty());
}

TEST_F(LoaderTest, SavingKeys) {
  Settings s = settings::settings_default();
  // No Binance entry: no key file.
  ASSERT_TRUE(save_connection_secrets(config_path, s).ok());
  EXPECT_FALSE(stdfs::exists(key_file));

  auto quik = settings::connection_settings_default();
  quik.id = 9;
  quik.api_key = "QUIK-SENTINEL";
  quik.api_secret = "QUIK-SENTINEL2";
  s.connection.items = {binance(1, " KEY1-SENTINEL ", "\tSECRET1-SENTINEL "), binance(2, "K2", "S2"), quik};
  const Settings given = s;
  ASSERT_TRUE(save_connection_secrets(config_path, s).ok());
  EXPECT_EQ(s, given);  // the caller's record is not touched
  expect_no_clear_keys();
  auto store = stored();
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->pairs.at(1), (settings::KeyPair{"KEY1-SENTINEL", "SECRET1-SENTINEL"}));
  EXPECT_FALSE(store->pairs.count(9));
  const std::string first = slurp(key_file);

  // The same keys again: the key file is not rewritten (new nonces would change its bytes).
  ASSERT_TRUE(save_connection_secrets(config_path, s).ok());
  EXPECT_EQ(slurp(key_file), first);

  // An empty secret keeps the stored pair; a deleted entry loses its pair.
  s.connection.items = {binance(1, "KEY1-SENTINEL", ""), quik};
  ASSERT_TRUE(save_connection_secrets(config_path, s).ok());
  store = stored();
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->pairs.size(), 1u);
  EXPECT_EQ(store->pairs.at(1).api_secret, "SECRET1-SENTINEL");
  // An entry that is no longer of kind binance leaves the file too.
  s.connection.items[0].kind = ConnectionKind::Quik;
  ASSERT_TRUE(save_connection_secrets(config_path, s).ok());
  store = stored();
  ASSERT_TRUE(store.ok());
  EXPECT_TRUE(store->pairs.empty());
}

// The save that meets a damaged key file sets it aside and goes on: the settings files are
// written and the keys in memory sealed afresh in the same save.
TEST_F(LoaderTest, DamagedKeyFileIsSetAsideAndTheSaveGoesOn) {
  Settings s = settings::settings_default();
  s.connection.items = {binance(1, "K1", "S1")};
  ASSERT_TRUE(save_connection_secrets(config_path, s).ok());
  const std::string app_before = slurp(area("app.toml"));
  put_file(key_file, "{ damaged");

  LogCapture cap;
  Settings loaded = load_settings(config_path);
  bool logged = false;
  for (const auto& l : cap.lines()) {
    logged |=
        l.level == spdlog::level::err && l.text.rfind("settings: secrets.bin не прочитан: secrets: format: ", 0) == 0;
  }
  EXPECT_TRUE(logged);

  s.first_run_done = true;
  ASSERT_TRUE(save_connection_secrets(config_path, s).ok());
  EXPECT_NE(slurp(area("app.toml")), app_before);
  EXPECT_EQ(slurp(dir / "secrets.bin.broken"), "{ damaged");
  // Named on the notice of files set aside, as every other store's.
  const std::vector<SetAsideFile> aside = set_aside_files_take();
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside[0].file, key_file);
  EXPECT_EQ(aside[0].copy, dir / "secrets.bin.broken");
  auto store = stored();
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->pairs.at(1).api_key, "K1");
}

}  // namespace
}  // namespace korvid::settings::test
