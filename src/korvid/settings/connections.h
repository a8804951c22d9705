// The `connection` section (connections.toml): QUIK, Binance and demo entries with their
// broker accounts. The API key pair of a Binance entry lives in memory and, sealed, in the
// key file; connections.toml is always written with both key texts empty, and the key and
// secret print masked in every text form (debug_text is the only text form of these records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvid/settings/enums.h"
#include "korvid/settings/record.h"

namespace korvid::settings {

struct AccountRef;  // workspace.h

// Defaults are account_default(); an absent key reads as these values.
struct Account {
  uint64_t id = 1;  // unique within its connection
  std::string name = "Основной";
  std::string code;  // QUIK trading-account code
  std::string currency = "RUB";
  std::string firm;
  std::vector<std::string> venues;  // "ФОРТС", "МОЕХ", "СПБ", "Валюта"
  friend bool operator==(const Account&, const Account&) = default;
};
const RecordDesc<Account>& record_desc(const Account*);

// Defaults are connection_settings_default(); an absent key reads as these values, except
// `accounts`, which reads as an empty list.
struct ConnectionSettings {
  uint64_t id = 0;  // unique once the list is normalised; 0 = not yet numbered
  ConnectionKind kind = ConnectionKind::Quik;
  std::string name = "QUIK";
  std::string addr = "127.0.0.1:9001";  // QUIK: host:port the bridge connects to
  ConnectionMarket market = ConnectionMarket::Futures;
  std::string api_key;     // secret: never stored here, never printed
  std::string api_secret;  // secret
  double dust_usd = 1.0;
  uint32_t binance_depth = 500;  // written only when not 500
  bool autoconnect = false;
  bool demo_on = false;
  std::vector<Account> accounts = {Account{}};
  double demo_balance = 0.0;               // written only when not 0
  std::vector<std::string> allowed_peers;  // QUIK: non-loopback bridge IPs let in; written only when not empty
  friend bool operator==(const ConnectionSettings&, const ConnectionSettings&) = default;
};
const RecordDesc<ConnectionSettings>& record_desc(const ConnectionSettings*);
// Where the key texts sit in an entry written as an array of its values (the field order).
const std::vector<size_t>& connection_secret_positions();

struct ConnectionsSettings {
  std::vector<ConnectionSettings> items = {ConnectionSettings{}};  // display order
  uint64_t active = 0;                                             // index into items; used only when in range
  bool demo = false;                                               // legacy demo switch, cleared by normalisation
  friend bool operator==(const ConnectionsSettings&, const ConnectionsSettings&) = default;
};
const RecordDesc<ConnectionsSettings>& record_desc(const ConnectionsSettings*);

ConnectionSettings connection_settings_default();

// The default account: id 1, "Основной", "RUB", no code, firm or venues.
Account account_default();
// The account a new entry of this kind and market gets: QUIK the default account, Binance
// "Фьючерсы"/"Спот" in USDT, demo "Демо" in USD; id 1 each.
Account default_account_for(ConnectionKind kind, ConnectionMarket market);
// The entry a new connection of this kind starts from (id 0, no keys, one default account):
// QUIK as the record's defaults; Binance "Binance фьючерсы"/"Binance спот", autoconnecting;
// demo "Демо (Sim)", switched on, 100000.
ConnectionSettings default_connection_entry(ConnectionKind kind, ConnectionMarket market);
// At least one account; ids 0 or repeated get fresh ones after the largest; blank names "Счёт".
void connection_normalize_accounts(ConnectionSettings& e);
// A saved edit onto the stored row: the row keeps its id, and its accounts unless the edit has
// some; a demo row keeps its switch and takes a sound balance (else 100000); others lose both.
void connection_entry_assign_edit(ConnectionSettings& row, const ConnectionSettings& edited);

// After loading: fresh ids for entries numbered 0, completed account lists, demo balances
// raised to 100000, the legacy demo flag turned into a switched-on demo entry, and `active`
// moved off demo entries and back into range.
void connections_normalize(ConnectionsSettings& c);

// Demo mode: a demo entry switched on (or the legacy switch still set).
bool connections_demo_mode(const ConnectionsSettings& c);
// The account of a panel that has none of its own (or one no longer listed): in demo mode the
// first switched-on demo entry's first account, so that trading starts virtual; else the active
// entry's first account. None when that entry has no account.
std::optional<AccountRef> default_account_ref(const ConnectionsSettings& c);
// The listed account `ref` names; none when its entry or account is gone.
const Account* find_account(const ConnectionsSettings& c, const AccountRef& ref);

}  // namespace korvid::settings
