// The exchange key store: "secrets.bin" in the configuration directory, a JSON document of the
// Binance key pairs, each value sealed for this user (seal.h) and written as Base64.
//
//   { "version": 1, "connections": { "<id>": { "api_key": "<b64>", "api_secret": "<b64>" } } }
//
// No key or secret is ever put into a log line or an error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::settings {

inline constexpr uint32_t kSecretsVersion = 1;

struct KeyPair {
  std::string api_key;
  std::string api_secret;
  friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

// Both values as Base64 of their sealed bytes.
struct SealedPair {
  std::string api_key;
  std::string api_secret;
  friend bool operator==(const SealedPair&, const SealedPair&) = default;
};

struct SecretsFile {
  uint32_t version = kSecretsVersion;
  std::map<std::string, SealedPair> connections;  // member name (connection id text) -> pair
};

// Error texts of the key store. Errors travel as korvid::Error whose message is the full text
// ("secrets: io: ..."); kinds: Io -> ErrorKind::Io, Format -> Invalid, Dpapi -> Other,
// Locked -> NotFound.
enum class SecretsErrorKind : uint8_t { Io, Dpapi, Format, Locked };
Error secrets_error(SecretsErrorKind kind, std::string_view detail = {});
inline constexpr std::string_view kSecretsLockedText =
    "secrets: the keys do not open on this user or machine — re-enter them";

struct KeyStore {
  std::filesystem::path path;         // secrets.bin
  std::filesystem::path master_key;   // the sealing key this store opens and seals with
  std::map<uint64_t, KeyPair> pairs;  // pairs that opened
  std::set<uint64_t> locked;          // ids whose stored pair did not open
  // The stored form of each locked pair, written back unchanged so that a key that opens
  // again later (a restored master key) is not lost because something else was saved.
  std::map<uint64_t, SealedPair> locked_sealed;
  bool changed = false;

  // Stores a new pair for `id` (it then no longer counts as locked) and marks the store changed.
  void put(uint64_t id, KeyPair pair);
  // Drops every trace of `id`; marks the store changed when there was one.
  void forget(uint64_t id);
};

// The associated data of one sealed field.
std::string key_entropy(uint64_t connection_id, std::string_view field);

std::string base64_encode(std::string_view bytes);
// Strict RFC 4648 decoding; error texts "base64: ...".
Result<std::string> base64_decode(std::string_view text);

// Parses the document (any failure is a format error, never a crash).
Result<SecretsFile> parse_secrets_json(std::string_view text);
// Pretty JSON, two-space indent, members of `connections` in byte order of their names.
std::string render_secrets_json(const SecretsFile& file);

// Decodes and opens both values; any failure is the Locked error.
Result<KeyPair> key_pair_open(const SealedPair& pair, uint64_t connection_id, const std::filesystem::path& master_key);

// Loads the store. A missing file gives an empty store; a read failure an io error; a bad
// document a format error. A pair that does not open is logged and recorded in `locked`.
Result<KeyStore> secrets_file_from_json(const std::filesystem::path& path, const std::filesystem::path& master_key);
Result<KeyStore> secrets_file_from_json(const std::filesystem::path& path);  // default master key

// Locked error when `id` is locked; nothing when it has no pair; else a copy of its pair.
Result<std::optional<KeyPair>> exchange_keys_for_connection(const KeyStore& store, uint64_t id);

// Writes the file when `changed` is set (atomically, mode 0600), then clears `changed`.
Status exchange_keys_save(KeyStore& store, fs::FileOps& ops = fs::real_file_ops());

// ---- What a run learns about its key file ----

// A key file the run could not read. One left as it is is never written over; the start
// notice (or the one after the save that found it) names it once per file and run.
struct UnreadKeyFile {
  std::filesystem::path file;
  std::string reason;    // the system's words, or "файл повреждён"
  bool left_as_is;       // false: damaged, set aside by the next save
};
void note_key_file_unread(const std::filesystem::path& file, const Error& why, bool left_as_is);
std::vector<UnreadKeyFile> unread_key_files_take();

// Connections whose stored pair is gone for this run: it does not open here, or it stood in a
// damaged key file. Their settings ask for the keys again until a new pair is sealed.
void note_keys_lost(const std::filesystem::path& file, uint64_t id);
void keys_regained(const std::filesystem::path& file, uint64_t id);
bool keys_lost(const std::filesystem::path& file, uint64_t id);
// The connection ids a damaged key file's text still names (its quoted decimal member names).
std::set<uint64_t> key_file_named_ids(std::string_view text);

}  // namespace korvid::settings
