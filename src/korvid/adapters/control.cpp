/*
 * Checks a connection entry and turns it into an adapter spec, or into a number that says why not.
 * adapter_spec_from_connection runs the validation before it builds anything, and autostart_specs
 * calls it for each entry with autoconnect set, logging the refused ones and leaving them out. The
 * two text functions translate the same numbers, one for the user and one for the log, so a new
 * number has to be added to both as well as to the check that returns it.
 */
#include "korvid/adapters/control.h"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "korvid/adapters/supervisor.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/log.h"
#include "korvid/util/quote.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters {
namespace {

spdlog::logger& logger() {
  static spdlog::logger& l = log::get("korvid::adapters::control");
  return l;
}

// Space (32) is refused too, so a key with a gap inside fails; an empty text passes.
bool printable_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 33 || c > 126) return false;
  }
  return true;
}

}  // namespace

// The connection dialogs check the same address with the same routine.
uint8_t quik_address_check(std::string_view addr) { return static_cast<uint8_t>(texts::check_bridge_address(addr)); }

// The first failing check decides the number: a blank name gives 9 even when the address is bad as
// well. For Binance the key and the secret go together, so both empty passes and a secret alone
// gives 11.
uint8_t connection_settings_validate(const settings::ConnectionSettings& entry) {
  if (utf8::trim(entry.name).empty()) return 9;
  switch (entry.kind) {
    case settings::ConnectionKind::Quik: return quik_address_check(entry.addr);
    case settings::ConnectionKind::Demo: return kConnectionValid;
    case settings::ConnectionKind::Binance: {
      std::string_view key = utf8::trim(entry.api_key);
      std::string_view secret = utf8::trim(entry.api_secret);
      if (key.empty() && !secret.empty()) return 11;
      if (secret.empty() && !key.empty()) return 12;
      if (!printable_ascii(key) || !printable_ascii(secret)) return 13;
      // The finite test is needed because NaN < 0 is false and would let NaN through.
      if (!std::isfinite(entry.dust_usd) || entry.dust_usd < 0) return 14;
      return kConnectionValid;
    }
  }
  return kConnectionValid;
}

std::string connection_error_text(uint8_t code) {
  // The cast relies on 0 to 8 being the AddressError values. 10 has no text of its own and, like
  // 255, falls to the default below.
  if (code <= 8) return std::string(texts::address_error_text(static_cast<texts::AddressError>(code)));
  switch (code) {
    case 9: return "заполните название";
    case 11: return "заполните API-ключ";
    case 12: return "заполните секрет API";
    case 13: return "ключ и секрет — латиница: переключите раскладку";
    case 14: return "порог пыли — неотрицательное число";
    case 15: return "глубина книги — 5…1000 (фьючерсы), 5…5000 (спот)";
    case 16: return "баланс — положительное число, не больше 1 000 000 000 000";
    case 17: return "демо не поднимает адаптер";
    default: return "неизвестная ошибка";
  }
}

std::string connection_error_name(uint8_t code) {
  // The position is the error number, so the order must follow AddressError: 2 gives Addr(NoPort).
  static constexpr const char* kAddress[] = {"Empty",     "Space",         "NoPort",   "EmptyHost",   "BadHost",
                                             "EmptyPort", "PortNotNumber", "PortZero", "PortTooLarge"};
  if (code < std::size(kAddress)) return fmt::format("Addr({})", kAddress[code]);
  switch (code) {
    case 9: return "Name";
    case 11: return "MissingKey";
    case 12: return "MissingSecret";
    case 13: return "KeyChars";
    case 14: return "Dust";
    case 15: return "Depth";
    case 16: return "Balance";
    case 17: return "Demo";
    default: return fmt::format("Unknown({})", code);
  }
}

std::variant<AdapterSpec, uint8_t> adapter_spec_from_connection(const settings::ConnectionSettings& entry) {
  // Validation comes before the kind, so a demo entry with a blank name returns 9, not 17.
  uint8_t code = connection_settings_validate(entry);
  if (code != kConnectionValid) return code;
  switch (entry.kind) {
    case settings::ConnectionKind::Quik:
      return AdapterSpec{QuikSpec{std::string(utf8::trim(entry.addr)), entry.allowed_peers}};
    case settings::ConnectionKind::Binance: {
      BinanceMarket market =
          entry.market == settings::ConnectionMarket::Futures ? BinanceMarket::Futures : BinanceMarket::Spot;
      // Trimmed again because validation looked at trimmed views and left the entry as it was.
      // Depth is not checked there; it passes through binance_depth_snap together with the market.
      return AdapterSpec{BinanceSpec{market, std::string(utf8::trim(entry.api_key)),
                                     std::string(utf8::trim(entry.api_secret)),
                                     binance_depth_snap(market, entry.binance_depth)}};
    }
    default: return kErrorDemo;
  }
}

AutostartList autostart_specs(const std::vector<settings::ConnectionSettings>& entries) {
  AutostartList out;
  for (const auto& entry : entries) {
    if (!entry.autoconnect) continue;
    auto spec = adapter_spec_from_connection(entry);
    if (auto* s = std::get_if<AdapterSpec>(&spec)) {
      logger().info("connection {} ({}): autoconnect (user ticked the flag), starting", entry.id,
                    debug_quote(entry.name));
      out.emplace_back(entry.id, std::move(*s));
    } else if (std::get<uint8_t>(spec) == kErrorDemo) {
      logger().info("connection {} ({}): demo, adapter not started", entry.id, debug_quote(entry.name));
    } else {
      logger().warn("connection {} ({}): settings rejected ({}), not started", entry.id, debug_quote(entry.name),
                    connection_error_text(std::get<uint8_t>(spec)));
    }
  }
  return out;
}

}  // namespace korvid::adapters
