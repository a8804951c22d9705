#include "korvid/adapters/control.h"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "korvid/util/log.h"
#include "korvid/util/quote.h"
#include "korvid/util/utf8.h"

namespace korvid::adapters {
namespace {

spdlog::logger& logger() {
  static spdlog::logger& l = log::get("korvid::adapters::control");
  return l;
}

bool has_space(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    auto cp = utf8::decode(s, pos);
    if (!cp) {
      ++pos;
      continue;
    }
    if (utf8::is_space(*cp)) return true;
  }
  return false;
}

bool printable_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 33 || c > 126) return false;
  }
  return true;
}

bool is_hex_or_ipv6(char c) {
  return c == '.' || c == ':' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

uint8_t quik_address_check(std::string_view addr) {
  if (addr.empty()) return 0;
  if (has_space(addr)) return 1;
  size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return 2;
  std::string_view host = addr.substr(0, colon);
  std::string_view port = addr.substr(colon + 1);
  if (host.empty()) return 3;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return 4;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!is_hex_or_ipv6(c)) return 4;
    }
  } else {
    for (char c : host) {
      if (!is_host_char(c)) return 4;
    }
  }
  if (port.empty()) return 5;
  uint64_t value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return 6;
    if (value <= 65535) value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0) return 7;
  if (value > 65535) return 8;
  return kConnectionValid;
}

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
      if (!std::isfinite(entry.dust_usd) || entry.dust_usd < 0) return 14;
      return kConnectionValid;
    }
  }
  return kConnectionValid;
}

std::string connection_error_text(uint8_t code) {
  switch (code) {
    case 0: return "адрес не может быть пустым";
    case 1: return "в адресе пробел";
    case 2: return "нужен адрес вида host:port";
    case 3: return "не указан хост";
    case 4: return "недопустимый символ в хосте";
    case 5: return "не указан порт";
    case 6: return "порт должен быть числом";
    case 7: return "порт не может быть 0";
    case 8: return "порт больше 65535";
    case 9: return "заполните название";
    case 11: return "заполните API-ключ";
    case 12: return "заполните секрет API";
    case 13: return "ключ и секрет — латиница: переключите раскладку";
    case 14: return "порог пыли — неотрицательное число";
    case 15: return "глубина книги — 5…1000 (фьючерсы), 5…5000 (спот)";
    case 16: return "баланс — положительное число";
    case 17: return "демо не поднимает адаптер";
    default: return "неизвестная ошибка";
  }
}

std::string connection_error_name(uint8_t code) {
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
  uint8_t code = connection_settings_validate(entry);
  if (code != kConnectionValid) return code;
  switch (entry.kind) {
    case settings::ConnectionKind::Quik:
      return AdapterSpec{QuikSpec{std::string(utf8::trim(entry.addr)), entry.allowed_peers}};
    case settings::ConnectionKind::Binance: {
      BinanceMarket market =
          entry.market == settings::ConnectionMarket::Futures ? BinanceMarket::Futures : BinanceMarket::Spot;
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
