/*
 * Pins down how the connection section is read from TOML, written back, repaired after loading and
 * edited. The cases build records in memory or parse a text through one helper, run a settings
 * function and compare the resulting fields. Much of what they rely on is the difference between
 * three sources of values: the defaults of a bare record, the defaults for a given kind, and what
 * normalisation fills in later. Exchange keys get their own case, which renders one record in
 * several ways and searches the output for a marker.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "korvid/settings/connections.h"
#include "korvid/settings/kit.h"
#include "korvid/settings/settings.h"
#include "settings/all_sections.h"

namespace korvid::settings {
namespace {

// Parses a whole settings file and returns its connection section. A text that fails to parse
// records a test failure and gives a default section, while a text that parses but has no
// [connection] table gives the same default without any failure. That default holds one entry, so
// a caller cannot take a non-empty list as proof that the section was present.
ConnectionsSettings read_section(std::string_view text) {
  Result<SettingsFile> f = parse_settings_file(text);
  // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so cannot
  // be used in a function that returns one. The conditional keeps error() from being called on a
  // result that is ok.
  EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
  if (!f.ok() || !f->connection) return {};
  return *f->connection;
}

TEST(Connections, DefaultsAndAbsentKeys) {
  ConnectionSettings d = connection_settings_default();
  EXPECT_EQ(d.id, 0u);
  EXPECT_EQ(d.kind, ConnectionKind::Quik);
  EXPECT_EQ(d.addr, "127.0.0.1:9001");
  EXPECT_EQ(d.binance_depth, 500u);
  EXPECT_EQ(d.dust_usd, 1.0);
  ASSERT_EQ(d.accounts.size(), 1u);
  EXPECT_EQ(d.accounts[0], (Account{1, "Основной", "", "RUB", "", {}}));

  // A table without items holds the default entry; an empty items array holds none.
  EXPECT_EQ(read_section("[connection]\n"), ConnectionsSettings{});
  EXPECT_TRUE(read_section("[connection]\nitems = []\n").items.empty());

  // Keys missing from an item fall back to the defaults of the record, not to those of its kind:
  // this Binance entry is still named "QUIK", although default_connection_entry would name it
  // after its market. The integer 2 is also accepted for a floating-point field.
  ConnectionsSettings only_kind = read_section("[[connection.items]]\nkind = \"binance\"\ndust_usd = 2\n");
  ASSERT_EQ(only_kind.items.size(), 1u);
  const ConnectionSettings& e = only_kind.items[0];
  EXPECT_EQ(e.kind, ConnectionKind::Binance);
  EXPECT_EQ(e.name, "QUIK");
  EXPECT_EQ(e.binance_depth, 500u);
  EXPECT_EQ(e.dust_usd, 2.0);
  EXPECT_TRUE(e.accounts.empty());  // not the default entry's account

  // An account table with one key gets the remaining fields from the account defaults: id 1, the
  // standard name and RUB.
  ConnectionsSettings acc = read_section("[[connection.items]]\n[[connection.items.accounts]]\ncode = \"L01\"\n");
  EXPECT_EQ(acc.items[0].accounts[0], (Account{1, "Основной", "L01", "RUB", "", {}}));
}

// The two keys are left out of the file while they hold their defaults, 500 and 0, and reading a
// file without them gives those defaults back. In the second row the depth 0 differs from 500 and
// is written, while -0.0 compares equal to 0 and is not.
TEST(Connections, DepthAndBalanceWrittenOnlyWhenSet) {
  struct Case {
    uint32_t depth;
    double balance;
    bool depth_written;
    bool balance_written;
  };
  const Case cases[] = {
      {500, 0.0, false, false},
      {0, -0.0, true, false},
      {1000, -5.0, true, true},
      {500, 2500.5, false, true},
  };
  for (const Case& c : cases) {
    // A default section already holds one entry, so items[0] exists without adding anything.
    ConnectionsSettings s;
    s.items[0].binance_depth = c.depth;
    s.items[0].demo_balance = c.balance;
    SettingsFile f;
    f.connection = s;
    std::string text = *settings_file_text(f);
    EXPECT_EQ(text.find("binance_depth") != std::string::npos, c.depth_written) << text;
    EXPECT_EQ(text.find("demo_balance") != std::string::npos, c.balance_written) << text;
    ConnectionsSettings back = read_section(text);
    EXPECT_EQ(back.items[0].binance_depth, c.depth);
    EXPECT_EQ(back.items[0].demo_balance, c.balance);
  }
}

// One normalising call has to repair several things at once here: missing entry ids, missing and
// repeated account ids, a blank account name, an empty account list, a negative demo balance, the
// legacy flag and an active index that points at a demo entry.
TEST(Connections, NormalizeNumbersAccountsDemoAndActive) {
  ConnectionsSettings c;
  c.items.clear();
  ConnectionSettings seven;
  // The one id that is already set. The other two entries have 0 and are numbered on from the
  // highest id in use, giving 8 and 9.
  seven.id = 7;
  seven.accounts = {Account{0, " ", "", "RUB", "", {}}, Account{3, "a", "", "RUB", "", {}},
                    Account{3, "b", "", "RUB", "", {}}};
  ConnectionSettings bin;
  bin.kind = ConnectionKind::Binance;
  bin.market = ConnectionMarket::Spot;
  bin.accounts.clear();
  ConnectionSettings demo;
  demo.kind = ConnectionKind::Demo;
  demo.demo_balance = -1.0;
  c.items = {seven, bin, demo};
  // Index 2 is the demo entry, so the active index moves to entry 0, which is of another kind.
  c.active = 2;  // a demo entry
  c.demo = true;
  connections_normalize(c);

  ASSERT_EQ(c.items.size(), 3u);  // a demo entry exists, none appended
  EXPECT_EQ(c.items[0].id, 7u);
  EXPECT_EQ(c.items[1].id, 8u);
  EXPECT_EQ(c.items[2].id, 9u);
  const auto& a = c.items[0].accounts;
  // Account ids start as 0, 3, 3. The first 3 keeps its number, and the others count on from the
  // maximum in list order: 0 becomes 4 and the second 3 becomes 5.
  EXPECT_EQ(a[0].id, 4u);
  EXPECT_EQ(a[0].name, "Счёт");
  EXPECT_EQ(a[1].id, 3u);
  EXPECT_EQ(a[2].id, 5u);
  // The emptied list is refilled with the account that suits the entry's kind and market, here
  // spot with USDT.
  EXPECT_EQ(c.items[1].accounts, (std::vector<Account>{Account{1, "Спот", "", "USDT", "", {}}}));
  EXPECT_EQ(c.items[2].demo_balance, 100000.0);
  EXPECT_FALSE(c.demo);
  EXPECT_EQ(c.active, 0u);

  ConnectionsSettings legacy;  // one QUIK entry, legacy demo flag
  legacy.demo = true;
  // Index 5 lies outside the list even after the demo entry is appended, so it falls back to 0.
  legacy.active = 5;
  connections_normalize(legacy);
  ASSERT_EQ(legacy.items.size(), 2u);
  const ConnectionSettings& added = legacy.items[1];
  EXPECT_EQ(added.id, 2u);
  EXPECT_EQ(added.kind, ConnectionKind::Demo);
  EXPECT_EQ(added.name, "Демо (Sim)");
  EXPECT_EQ(added.addr, "");
  EXPECT_TRUE(added.demo_on);
  EXPECT_EQ(added.demo_balance, 100000.0);
  EXPECT_EQ(added.accounts, (std::vector<Account>{Account{1, "Демо", "", "USD", "", {}}}));
  EXPECT_EQ(legacy.active, 0u);

  // With nothing but demo entries the active index stays at 3, even though the list has one item.
  // The NaN balance also passes through unchanged, unlike the -1.0 above, and needs isnan because
  // NaN does not compare equal to itself.
  ConnectionsSettings all_demo;
  all_demo.items[0].kind = ConnectionKind::Demo;
  all_demo.items[0].demo_balance = std::nan("");
  all_demo.active = 3;
  connections_normalize(all_demo);
  EXPECT_EQ(all_demo.active, 3u);  // no other kind to move to
  EXPECT_TRUE(std::isnan(all_demo.items[0].demo_balance));
  EXPECT_EQ(all_demo.items[0].id, 1u);

  // Normalising does not put the default entry back: a list the user emptied stays empty.
  ConnectionsSettings empty;
  empty.items.clear();
  connections_normalize(empty);
  EXPECT_TRUE(empty.items.empty());
}

// The older `demo = true` means "run in demo mode": after normalisation exactly one demo
// entry is on, so the user comes back in demo mode whatever entries the list held.
TEST(Connections, LegacyDemoFlagKeepsDemoMode) {
  // kinds and demo_on run in parallel, one element for each entry before the call, and must have
  // equal lengths. demo_on_after describes the list after the call and is longer when an entry is
  // appended.
  struct Row {
    const char* name;
    std::vector<ConnectionKind> kinds;
    std::vector<bool> demo_on;
    size_t items_after;
    std::vector<bool> demo_on_after;
  } rows[] = {
      {"no demo entry: one is appended", {ConnectionKind::Quik}, {false}, 2, {false, true}},
      {"demo entries off: the first is switched on",
       {ConnectionKind::Quik, ConnectionKind::Demo, ConnectionKind::Demo},
       {false, false, false},
       3,
       {false, true, false}},
      {"a demo entry on: nothing changes",
       {ConnectionKind::Demo, ConnectionKind::Quik, ConnectionKind::Demo},
       {false, false, true},
       3,
       {false, false, true}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ConnectionsSettings c;
    c.items.clear();
    for (size_t i = 0; i < r.kinds.size(); ++i) {
      ConnectionSettings e;
      e.kind = r.kinds[i];
      e.demo_on = r.demo_on[i];
      c.items.push_back(e);
    }
    c.demo = true;
    connections_normalize(c);
    EXPECT_FALSE(c.demo);
    // Must be fatal: the loop below indexes demo_on_after by the position in items, so a longer
    // list would read past its end.
    ASSERT_EQ(c.items.size(), r.items_after);
    for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(c.items[i].demo_on, r.demo_on_after[i]) << i;
  }
}

// Exchange keys never leave memory: not into any written file, not into any text form.
TEST(Connections, SentinelKeyAppearsInNoTextForm) {
  // Both values share the word SENTINEL, so a single search finds a leak of either one.
  const std::string key = "SENTINEL-API-KEY-7f3a";
  const std::string secret = "SENTINEL-API-SECRET-91bc";
  Settings s = settings_default();
  ConnectionSettings bin;
  bin.id = 2;
  bin.kind = ConnectionKind::Binance;
  bin.api_key = key;
  bin.api_secret = secret;
  // Lands at index 1, behind the entry that the default settings already hold.
  s.connection.items.push_back(bin);

  // The order of the pushes matters, because two texts are checked by index below: 0 is the debug
  // text of the record and 3 is the file with just this section.
  std::vector<std::string> texts;
  texts.push_back(debug_text(bin));
  texts.push_back(debug_text(s.connection));
  texts.push_back(*settings_file_text(all_sections(s)));
  SettingsFile only;
  only.connection = s.connection;
  texts.push_back(*settings_file_text(only));
  texts.push_back(toml_render(*write_as(bin)->as_table()));
  for (const std::string& t : texts) {
    EXPECT_EQ(t.find("SENTINEL"), std::string::npos) << t;
  }
  // The two kinds of output hide a key differently: debug text shows "***", while the file keeps
  // the key names with empty strings.
  EXPECT_NE(texts[0].find("api_key: \"***\", api_secret: \"***\""), std::string::npos) << texts[0];
  EXPECT_NE(texts[3].find("api_key = \"\"\napi_secret = \"\""), std::string::npos);

  // The record in memory keeps its keys; copies keep them too.
  EXPECT_EQ(s.connection.items[1].api_key, key);
  EXPECT_EQ(settings_clone(s).connection.items[1].api_secret, secret);

  // Keys written by hand into the file are read (the next save seals or drops them).
  ConnectionsSettings by_hand =
      read_section("[[connection.items]]\nkind = \"binance\"\napi_key = \"k\"\napi_secret = \"s\"\n");
  EXPECT_EQ(by_hand.items[0].api_key, "k");
}

// Each row lists what a newly created entry of that kind and market must contain. The id stays 0
// until connections_normalize numbers it.
TEST(ConnectionEntries, DefaultsPerKind) {
  struct Case {
    ConnectionKind kind;
    ConnectionMarket market;
    const char* name;
    const char* addr;
    bool autoconnect, demo_on;
    double balance;
    const char* account;
    const char* currency;
  } cases[] = {
      {ConnectionKind::Quik, ConnectionMarket::Spot, "QUIK", "127.0.0.1:9001", false, false, 0, "Основной", "RUB"},
      {ConnectionKind::Binance, ConnectionMarket::Futures, "Binance фьючерсы", "", true, false, 0, "Фьючерсы", "USDT"},
      {ConnectionKind::Binance, ConnectionMarket::Spot, "Binance спот", "", true, false, 0, "Спот", "USDT"},
      {ConnectionKind::Demo, ConnectionMarket::Spot, "Демо (Sim)", "", false, true, 100000, "Демо", "USD"},
  };
  for (const Case& c : cases) {
    const ConnectionSettings e = default_connection_entry(c.kind, c.market);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.addr, c.addr);
    EXPECT_EQ(e.autoconnect, c.autoconnect) << c.name;
    EXPECT_EQ(e.demo_on, c.demo_on) << c.name;
    EXPECT_EQ(e.demo_balance, c.balance);
    // The market argument counts only for Binance. The Quik and Demo rows pass Spot, yet their
    // entries keep Futures.
    EXPECT_EQ(e.market, c.kind == ConnectionKind::Binance ? c.market : ConnectionMarket::Futures) << c.name;
    EXPECT_EQ(e.id, 0u);
    EXPECT_TRUE(e.api_key.empty() && e.api_secret.empty());
    EXPECT_EQ(e.dust_usd, 1.0);
    EXPECT_EQ(e.binance_depth, 500u);
    ASSERT_EQ(e.accounts.size(), 1u);
    EXPECT_EQ(e.accounts[0].name, c.account);
    EXPECT_EQ(e.accounts[0].currency, c.currency);
    EXPECT_EQ(e.accounts[0].id, 1u);
  }
}

// The account repair called directly on one entry: ids 0, 3, 3 become 4, 3, 5 as in the
// section-wide case, and an empty list gets one account with id 1.
TEST(ConnectionEntries, NormalizeAccounts) {
  ConnectionSettings e;
  e.accounts.assign(3, Account{});
  e.accounts[0].id = 0;
  e.accounts[1].id = 3;
  e.accounts[2].id = 3;
  e.accounts[2].name = "  ";
  connection_normalize_accounts(e);
  EXPECT_EQ(e.accounts[0].id, 4u);
  EXPECT_EQ(e.accounts[1].id, 3u);
  EXPECT_EQ(e.accounts[2].id, 5u);
  EXPECT_EQ(e.accounts[2].name, "Счёт");
  e.accounts.clear();
  connection_normalize_accounts(e);
  ASSERT_EQ(e.accounts.size(), 1u);
  EXPECT_EQ(e.accounts[0].id, 1u);
}

// An edit overwrites the row's fields but keeps its id, and an empty account list in the edit
// means that the row's accounts stay.
TEST(ConnectionEntries, AssignEdit) {
  ConnectionSettings row = default_connection_entry(ConnectionKind::Demo, ConnectionMarket::Futures);
  row.id = 9;
  row.demo_on = false;
  row.accounts[0].name = "Мой";
  ConnectionSettings edit = default_connection_entry(ConnectionKind::Demo, ConnectionMarket::Futures);
  edit.accounts.clear();
  edit.name = "Новое";
  // A balance that is not finite is replaced with the demo default of 100000 instead of being
  // copied.
  edit.demo_balance = std::numeric_limits<double>::infinity();
  connection_entry_assign_edit(row, edit);
  EXPECT_EQ(row.id, 9u);
  EXPECT_EQ(row.name, "Новое");
  EXPECT_FALSE(row.demo_on);  // the row's switch stays
  EXPECT_EQ(row.demo_balance, 100000.0);
  EXPECT_EQ(row.accounts[0].name, "Мой");

  ConnectionSettings binance = default_connection_entry(ConnectionKind::Binance, ConnectionMarket::Futures);
  binance.accounts.clear();
  // Both demo fields are set first, so the false and 0 checked below can come only from the change
  // of kind to Binance.
  row.demo_on = true;
  row.demo_balance = 5000;
  connection_entry_assign_edit(row, binance);
  EXPECT_EQ(row.kind, ConnectionKind::Binance);
  EXPECT_FALSE(row.demo_on);
  EXPECT_EQ(row.demo_balance, 0.0);
  EXPECT_EQ(row.id, 9u);
}

}  // namespace
}  // namespace korvid::settings
