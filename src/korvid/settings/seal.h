// User-scoped sealing of small secrets: AES-256-GCM under a per-user random master key kept in
// a file only its owner may read, in the user's data directory and outside the configuration
// directory, so a copied configuration does not carry the key. The entropy text is bound in as
// associated data: a value sealed for one connection or field does not open as another.
//
// Sealed value layout: version byte 0x01, 12-byte nonce, ciphertext, 16-byte tag.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "korvid/util/result.h"

namespace korvid::settings {

inline constexpr unsigned char kSealVersion = 1;
inline constexpr size_t kSealNonceBytes = 12;
inline constexpr size_t kSealTagBytes = 16;
inline constexpr size_t kSealKeyBytes = 32;
inline constexpr size_t kSealOverhead = 1 + kSealNonceBytes + kSealTagBytes;

// KORVID_SEAL_KEY_FILE when set and not empty; else $XDG_DATA_HOME/korvid-seal/master.key;
// else $HOME/.local/share/korvid-seal/master.key; else empty (sealing then fails).
std::filesystem::path default_master_key_path();

// Seals `data`; creates the master key file (0600, directory 0700) when it does not exist yet.
// Errors carry the reason text (never any secret).
Result<std::string> dpapi_seal(std::string_view data, std::string_view entropy,
                               const std::filesystem::path& master_key);

// Opens a sealed value. Never creates a master key: a missing key file is a failure.
Result<std::string> dpapi_unseal(std::string_view sealed, std::string_view entropy,
                                 const std::filesystem::path& master_key);

}  // namespace korvid::settings
