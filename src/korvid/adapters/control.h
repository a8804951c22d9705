// Connection entries turned into adapters: the validation of an entry with its Russian error
// texts, the adapter spec of an entry, and the autostart list for start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvid/adapters/commands.h"
#include "korvid/settings/connections.h"

namespace korvid::adapters {

inline constexpr uint8_t kConnectionValid = 255;
inline constexpr uint8_t kErrorDemo = 17;

// 255 when the bridge address is valid, else its AddressError number (0..8).
uint8_t quik_address_check(std::string_view addr);

// 255 when valid, otherwise the error number (address errors 0..8, 9 name, 11 missing key,
// 12 missing secret, 13 key characters, 14 a numeric field). Changes nothing.
uint8_t connection_settings_validate(const settings::ConnectionSettings& entry);

// The user text of an error number (17: a demo connection has no adapter).
std::string connection_error_text(uint8_t code);
// The variant name for logs: "Name", "MissingKey", "Addr(NoPort)", ...
std::string connection_error_name(uint8_t code);

// The spec to run, or an error number (17 for a demo connection).
std::variant<AdapterSpec, uint8_t> adapter_spec_from_connection(const settings::ConnectionSettings& entry);

// One (id, spec) per entry with autoconnect set that can run an adapter, in list order: the
// supervisor's AutostartList, spelled out so that the connection dialogs do not parse it.
std::vector<std::pair<uint64_t, AdapterSpec>> autostart_specs(const std::vector<settings::ConnectionSettings>& entries);

}  // namespace korvid::adapters
