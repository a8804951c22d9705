/*
 * Describes how accounts, connection entries and the connection list are stored, and keeps the
 * list consistent in memory. New entries start from the record's defaults and are then adjusted by
 * kind. Loading and editing both run the same account normalisation, so account ids and names
 * follow one set of rules. A loaded list should pass through connections_normalize before its ids
 * are used for lookup, because until then several entries may still carry id 0. The lookups at the
 * end take the list as const and change nothing.
 */
#include "korvid/settings/connections.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "korvid/settings/kit.h"
#include "korvid/settings/workspace.h"

namespace korvid::settings {

const RecordDesc<Account>& record_desc(const Account*) {
  using R = Account;
  static const RecordDesc<R> d("Account", {
                                              field("id", &R::id),
                                              field("name", &R::name),
                                              field("code", &R::code),
                                              field("currency", &R::currency),
                                              field("firm", &R::firm),
                                              field("venues", &R::venues),
                                          });
  return d;
}

const RecordDesc<ConnectionSettings>& record_desc(const ConnectionSettings*) {
  using R = ConnectionSettings;
  // For accounts, absent({}) makes a missing key read as an empty list instead of the member's
  // initial rouble account. connection_normalize_accounts can then see the gap and add an account
  // that suits the entry's kind, such as a USDT one for Binance.
  static const RecordDesc<R> d(
      "ConnectionSettings",
      {
          field("id", &R::id),
          field("kind", &R::kind),
          field("name", &R::name),
          field("addr", &R::addr),
          field("market", &R::market),
          field("api_key", &R::api_key).secret(),
          field("api_secret", &R::api_secret).secret(),
          field("dust_usd", &R::dust_usd),
          field("binance_depth", &R::binance_depth).write_if([](const uint32_t& v) { return v != 500; }),
          field("autoconnect", &R::autoconnect),
          field("demo_on", &R::demo_on),
          field("accounts", &R::accounts).absent({}),
          // -0.0 == 0.0, so both zeros stay out of the file.
          field("demo_balance", &R::demo_balance).write_if([](const double& v) { return v != 0.0; }),
          // Entries also read as arrays of their values in this order, and older files hold
          // such arrays: a field added later goes after every older one.
          field("allowed_peers", &R::allowed_peers).absent({}).write_if([](const std::vector<std::string>& v) {
            return !v.empty();
          }),
      });
  return d;
}

// Derived from the secret() marks in the field table, so there is no second list to keep in step.
// With the present order id is at 0 and the two marked fields come out at 5 and 6.
const std::vector<size_t>& connection_secret_positions() {
  static const std::vector<size_t> positions = [] {
    std::vector<size_t> out;
    // The null pointer just picks the ConnectionSettings overload.
    const auto& fields = record_desc(static_cast<const ConnectionSettings*>(nullptr)).fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].secret) out.push_back(i);
    }
    return out;
  }();
  return positions;
}

const RecordDesc<ConnectionsSettings>& record_desc(const ConnectionsSettings*) {
  using R = ConnectionsSettings;
  static const RecordDesc<R> d("ConnectionsSettings", {
                                                          field("items", &R::items),
                                                          field("active", &R::active),
                                                          field("demo", &R::demo),
                                                      });
  return d;
}


Account account_default() { return Account{}; }

ConnectionSettings connection_settings_default() { return ConnectionSettings{}; }

Account default_account_for(ConnectionKind kind, ConnectionMarket market) {
  Account a = account_default();
  switch (kind) {
    case ConnectionKind::Quik: break;
    case ConnectionKind::Binance:
      a.name = market == ConnectionMarket::Spot ? "Спот" : "Фьючерсы";
      a.currency = "USDT";
      break;
    case ConnectionKind::Demo:
      a.name = "Демо";
      a.currency = "USD";
      break;
  }
  return a;
}

namespace {

// A demo account's opening money (not a price key).
constexpr double kDemoBalanceDefault = 100000.0;

// An empty string counts as blank too, since all_of is true for an empty range. Characters are
// compared one by one, without the locale, so the bytes of a UTF-8 Cyrillic name never pass for
// spaces.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

}  // namespace

// Repairs in place and keeps the list order. The first holder of a repeated id keeps it and later
// ones are renumbered: ids 3, 0, 3 become 3, 4, 5.
void connection_normalize_accounts(ConnectionSettings& e) {
  if (e.accounts.empty()) e.accounts.push_back(default_account_for(e.kind, e.market));
  uint64_t max_id = 0;
  // The largest id is found before anything is renumbered, so a fresh id can't collide with one
  // further down the list.
  for (const Account& a : e.accounts) max_id = std::max(max_id, a.id);
  uint64_t next = max_id + 1;
  std::set<uint64_t> seen;
  for (Account& a : e.accounts) {
    if (a.id == 0 || seen.count(a.id)) a.id = next++;
    seen.insert(a.id);
    if (blank(a.name)) a.name = "Счёт";
  }
}

// The market argument matters only for Binance; QUIK and demo entries are set to Futures whatever
// is passed. The id stays 0 until connections_normalize or the caller numbers the entry.
ConnectionSettings default_connection_entry(ConnectionKind kind, ConnectionMarket market) {
  ConnectionSettings e = connection_settings_default();
  e.kind = kind;
  e.accounts = {default_account_for(kind, market)};
  switch (kind) {
    case ConnectionKind::Quik: e.market = ConnectionMarket::Futures; break;
    case ConnectionKind::Binance:
      e.name = market == ConnectionMarket::Futures ? "Binance фьючерсы" : "Binance спот";
      e.addr.clear();
      e.market = market;
      e.autoconnect = true;
      break;
    case ConnectionKind::Demo:
      e.name = "Демо (Sim)";
      e.addr.clear();
      e.market = ConnectionMarket::Futures;
      e.demo_on = true;
      e.demo_balance = kDemoBalanceDefault;
      break;
  }
  return e;
}

// Whatever the row must keep is taken out first, because the whole-record assignment below
// overwrites every field. Key texts come from the edit as they are, so an edit with empty keys
// empties the row's.
void connection_entry_assign_edit(ConnectionSettings& row, const ConnectionSettings& edited) {
  const uint64_t id = row.id;
  std::vector<Account> accounts = edited.accounts.empty() ? std::move(row.accounts) : edited.accounts;
  const bool demo_on = row.demo_on;
  row = edited;
  row.id = id;
  row.accounts = std::move(accounts);
  // The kind tested is already the edited one, so an entry changed from demo to another kind loses
  // its switch and balance here.
  if (row.kind == ConnectionKind::Demo) {
    row.demo_on = demo_on;
    const double b = edited.demo_balance;
    // A balance outside the range is replaced, not clamped: 250000 is kept, while 0, -5, NaN and
    // 2e12 all give 100000.
    row.demo_balance = std::isfinite(b) && b > 0 && b <= 1e12 ? b : kDemoBalanceDefault;
  } else {
    row.demo_on = false;
    row.demo_balance = 0;
  }
  // Runs last, since an empty account list is filled according to the kind and market the row has
  // just taken on.
  connection_normalize_accounts(row);
}

void connections_normalize(ConnectionsSettings& c) {
  uint64_t max_id = 0;
  for (const ConnectionSettings& e : c.items) max_id = std::max(max_id, e.id);
  // Ids 0, 4, 0 become 5, 4, 6. The counter stays in use below, so a demo entry added there gets
  // 7.
  uint64_t next_id = max_id + 1;
  for (ConnectionSettings& e : c.items) {
    if (e.id == 0) e.id = next_id++;
    connection_normalize_accounts(e);
    // NaN is neither above nor at-or-below 0 and stays.
    if (e.kind == ConnectionKind::Demo && e.demo_balance <= 0.0) e.demo_balance = kDemoBalanceDefault;
  }
  if (c.demo) {
    // The older switch said "demo mode": it must survive as a switched-on demo entry.
    c.demo = false;
    auto is_demo = [](const ConnectionSettings& e) { return e.kind == ConnectionKind::Demo; };
    bool demo_on = std::any_of(c.items.begin(), c.items.end(),
                               [&](const ConnectionSettings& e) { return is_demo(e) && e.demo_on; });
    auto first_demo = std::find_if(c.items.begin(), c.items.end(), is_demo);
    // An existing demo entry is switched on in preference to adding another, and nothing changes
    // if one is already on. A new entry goes to the end, so the index in active still points at
    // the same item.
    if (!demo_on && first_demo != c.items.end()) {
      first_demo->demo_on = true;
    } else if (!demo_on) {
      ConnectionSettings d = default_connection_entry(ConnectionKind::Demo, ConnectionMarket::Futures);
      d.id = next_id++;
      c.items.push_back(std::move(d));
    }
  }
  // Picks the first entry that isn't demo: with demo, QUIK, Binance and active 0, active becomes
  // 1. If there is no such entry active is left alone, so its readers check the range themselves.
  if (c.active >= c.items.size() || c.items[c.active].kind == ConnectionKind::Demo) {
    for (size_t i = 0; i < c.items.size(); ++i) {
      if (c.items[i].kind != ConnectionKind::Demo) {
        c.active = i;
        break;
      }
    }
  }
}

bool connections_demo_mode(const ConnectionsSettings& c) {
  return c.demo || std::any_of(c.items.begin(), c.items.end(),
                               [](const ConnectionSettings& e) { return e.kind == ConnectionKind::Demo && e.demo_on; });
}

// A switched-on demo entry without accounts is passed over, and the search goes on to the next one
// and finally to the active entry.
std::optional<AccountRef> default_account_ref(const ConnectionsSettings& c) {
  for (const ConnectionSettings& e : c.items)
    if (e.kind == ConnectionKind::Demo && e.demo_on && !e.accounts.empty()) return AccountRef{e.id, e.accounts.front().id};
  if (c.active >= c.items.size() || c.items[c.active].accounts.empty()) return std::nullopt;
  return AccountRef{c.items[c.active].id, c.items[c.active].accounts.front().id};
}

// The result points into the list passed in, so it holds only while that list and its account
// vectors stay unchanged.
const Account* find_account(const ConnectionsSettings& c, const AccountRef& ref) {
  for (const ConnectionSettings& e : c.items)
    if (e.id == ref.connection)
      for (const Account& a : e.accounts)
        if (a.id == ref.account) return &a;
  return nullptr;
}

}  // namespace korvid::settings
