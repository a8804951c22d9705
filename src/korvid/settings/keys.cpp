/*
 * Turns the sealed key document on disk into a KeyStore in memory and back. Loading parses the
 * JSON, then takes each pair through Base64 and the seal; a pair that does not open stays in its
 * sealed form, and a save seals the open pairs afresh and puts the kept ones back beside them.
 * Both directions must derive the same key_entropy string for a field, or the stored value no
 * longer opens. The notes at the end are separate from any store: process-wide state behind one
 * mutex, recording unreadable key files and lost pairs.
 */
#include "korvid/settings/keys.h"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>
#include <simdjson.h>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <charconv>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include "korvid/settings/seal.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::settings {
namespace stdfs = std::filesystem;

namespace {

spdlog::logger& keys_log() { return log::get("korvid::core::trading::keys"); }

// The limit handed to the file read: 16 * 1,048,576 = 16,777,216 bytes.
constexpr size_t kMaxSecretsFileBytes = size_t{16} << 20;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: 'a' gives 26, '0' gives 52. '=' gives -1 like any foreign character,
// so the decoder has to deal with padding before it calls this.
int b64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Error format_error(std::string_view detail) { return secrets_error(SecretsErrorKind::Format, detail); }

// One optional "+", then at least one digit, within 64 bits.
std::optional<uint64_t> parse_connection_id(std::string_view s) {
  // from_chars accepts no plus sign, so it is stripped first; a lone "+" then fails as empty.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t v = 0;
  // A number above 18446744073709551615 sets ec and is refused instead of wrapping. Leading zeros
  // pass, so "007" and "7" name the same id.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// A record is an object with its fields by name, or an array of exactly its field values.
// `take` is called once per field index with the element.
template <size_t N, class Take>
Status read_record(simdjson::dom::element el, const std::array<std::string_view, N>& fields, Take take) {
  // In the array form position alone decides which field a value belongs to, so the order of
  // `fields` is part of the accepted format.
  if (el.is_array()) {
    simdjson::dom::array arr;
    if (el.get_array().get(arr) != simdjson::SUCCESS) return format_error("invalid array");
    if (arr.size() != N) {
      return format_error(fmt::format("invalid length {}, expected {} elements", arr.size(), N));
    }
    size_t i = 0;
    for (simdjson::dom::element v : arr) {
      if (auto st = take(i++, v); !st) return st;
    }
    return {};
  }
  simdjson::dom::object obj;
  if (el.get_object().get(obj) != simdjson::SUCCESS) {
    return format_error("invalid type, expected an object or an array");
  }
  // In the object form a name that matches no field is skipped without an error, while a repeated
  // one stops the read. simdjson hands out repeated members one by one, which is why `seen` is
  // needed.
  std::array<bool, N> seen{};
  for (auto field : obj) {
    for (size_t i = 0; i < N; ++i) {
      if (field.key != fields[i]) continue;
      if (seen[i]) return format_error(fmt::format("duplicate field `{}`", fields[i]));
      seen[i] = true;
      if (auto st = take(i, field.value); !st) return st;
    }
  }
  for (size_t i = 0; i < N; ++i) {
    if (!seen[i]) return format_error(fmt::format("missing field `{}`", fields[i]));
  }
  return {};
}

// The view points into memory owned by the parser, which ends with parse_secrets_json, so the text
// is copied out.
Result<std::string> read_string(simdjson::dom::element v, std::string_view field) {
  std::string_view s;
  if (v.get_string().get(s) != simdjson::SUCCESS) {
    return format_error(fmt::format("invalid type for `{}`, expected a string", field));
  }
  return std::string(s);
}

// The result already carries its quotes and escapes; callers add none.
std::string json_string(std::string_view s) { return boost::json::serialize(boost::json::string(s)); }

}  // namespace

// Locked ignores `detail` and leaves the switch for the final return, which also gives every path
// a return value.
Error secrets_error(SecretsErrorKind kind, std::string_view detail) {
  switch (kind) {
    case SecretsErrorKind::Io: return Error(ErrorKind::Io, "secrets: io: " + std::string(detail));
    case SecretsErrorKind::Dpapi: return Error(ErrorKind::Other, "secrets: dpapi: " + std::string(detail));
    case SecretsErrorKind::Format: return Error(ErrorKind::Invalid, "secrets: format: " + std::string(detail));
    case SecretsErrorKind::Locked: break;
  }
  return Error(ErrorKind::NotFound, std::string(kSecretsLockedText));
}

// Both locked records go first: exchange_keys_for_connection looks at `locked` before `pairs`, so
// an id left there would hide the new pair.
void KeyStore::put(uint64_t id, KeyPair pair) {
  locked.erase(id);
  locked_sealed.erase(id);
  pairs[id] = std::move(pair);
  changed = true;
}

void KeyStore::forget(uint64_t id) {
  bool had = pairs.erase(id) > 0;
  // The erase stands left of `||` so that it runs even when `had` is already true; the other way
  // round, short-circuiting would leave the entry in place.
  had = locked.erase(id) > 0 || had;
  had = locked_sealed.erase(id) > 0 || had;
  if (had) changed = true;
}

// Ties a sealed value to its connection and field: id 7 with "api_key" gives
// "korvid.secrets.v1/7/api_key". A change to this format makes the values already stored
// unopenable.
std::string key_entropy(uint64_t connection_id, std::string_view field) {
  return fmt::format("korvid.secrets.v1/{}/{}", connection_id, field);
}

std::string base64_encode(std::string_view in) {
  std::string out;
  // Each started group of three bytes becomes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  // The step through unsigned char keeps a byte such as 0xff from being sign-extended and flooding
  // the higher bits of the group.
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(in[k])); };
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = in.size() - i;
  // A leftover byte fills two characters and leftover two fill three, with zero bits below: "M"
  // gives "TQ==" and "Ma" gives "TWE=".
  if (rest == 1) {
    uint32_t v = byte(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += '=';
  }
  return out;
}

// Takes four characters at a time into a 24-bit group. Empty text passes the length test and
// decodes to an empty string.
Result<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return Error(ErrorKind::Invalid, fmt::format("base64: length {} is not a multiple of 4", text.size()));
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t g = 0; g < text.size(); g += 4) {
    bool last = g + 4 == text.size();
    uint32_t v = 0;
    int data = 0;
    bool padded = false;
    for (size_t k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[g + k]);
      if (c == '=') {
        // Padding is accepted only as the third or fourth character of the last group, since one
        // data character carries 6 bits and cannot make a byte.
        if (!last || k < 2) return Error(ErrorKind::Invalid, "base64: padding inside the text");
        padded = true;
        // The shift without data keeps the real bits at the top of the group, where the byte
        // extraction below expects them.
        v <<= 6;
        continue;
      }
      // Only another '=' may follow padding, so "TQ=A" ends here.
      if (padded) {
        return b64_value(c) < 0 ? Error(ErrorKind::Invalid, fmt::format("base64: bad character 0x{:02x}", c))
                                : Error(ErrorKind::Invalid, "base64: data after padding");
      }
      int d = b64_value(c);
      if (d < 0) return Error(ErrorKind::Invalid, fmt::format("base64: bad character 0x{:02x}", c));
      v = v << 6 | static_cast<uint32_t>(d);
      ++data;
    }
    // The count of data characters decides the bytes: two give one, three give two, four give
    // three. For "TQ==" v is 0x4D0000, and only 0x4D, "M", comes out.
    out += static_cast<char>(v >> 16 & 0xff);
    if (data >= 3) out += static_cast<char>(v >> 8 & 0xff);
    if (data == 4) out += static_cast<char>(v & 0xff);
  }
  return out;
}

Result<SecretsFile> parse_secrets_json(std::string_view text) {
  simdjson::dom::parser parser;
  // simdjson may read past the end of its input, so the text is copied into a buffer with the
  // padding it requires.
  simdjson::padded_string padded(text);
  simdjson::dom::element root;
  if (auto err = parser.parse(padded).get(root); err != simdjson::SUCCESS) {
    return format_error(simdjson::error_message(err));
  }
  SecretsFile file;
  std::optional<uint64_t> version;
  static constexpr std::array<std::string_view, 2> kFileFields{"version", "connections"};
  static constexpr std::array<std::string_view, 2> kPairFields{"api_key", "api_secret"};
  Status st = read_record(root, kFileFields, [&](size_t i, simdjson::dom::element v) -> Status {
    if (i == 0) {
      uint64_t n = 0;
      // The range test comes before the narrowing to uint32_t at the end; 4294967297 would
      // otherwise turn into version 1. Whether the version is supported is left to the loader.
      if (v.get_uint64().get(n) != simdjson::SUCCESS || n > UINT32_MAX) {
        return format_error("invalid value for `version`, expected an unsigned 32-bit integer");
      }
      version = n;
      return {};
    }
    simdjson::dom::object conns;
    if (v.get_object().get(conns) != simdjson::SUCCESS) {
      return format_error("invalid type for `connections`, expected an object");
    }
    for (auto member : conns) {
      SealedPair pair;
      Status ps = read_record(member.value, kPairFields, [&](size_t j, simdjson::dom::element s) -> Status {
        auto str = read_string(s, kPairFields[j]);
        if (!str) return str.error();
        (j == 0 ? pair.api_key : pair.api_secret) = std::move(*str);
        return {};
      });
      if (!ps) return ps;
      // Assignment through the map means that a repeated connection name keeps its last pair.
      file.connections[std::string(member.key)] = std::move(pair);
    }
    return {};
  });
  if (!st) return st.error();
  // read_record succeeds only when both fields were seen, so `version` holds a value here.
  file.version = static_cast<uint32_t>(*version);
  return file;
}

std::string render_secrets_json(const SecretsFile& file) {
  std::string out = "{\n";
  out += fmt::format("  \"version\": {},\n", file.version);
  if (file.connections.empty()) {
    out += "  \"connections\": {}\n}";
    return out;
  }
  out += "  \"connections\": {\n";
  size_t n = 0;
  for (const auto& [name, pair] : file.connections) {
    out += "    " + json_string(name) + ": {\n";
    out += "      \"api_key\": " + json_string(pair.api_key) + ",\n";
    out += "      \"api_secret\": " + json_string(pair.api_secret) + "\n";
    // JSON allows no comma after the last member, so the running count picks the closing text.
    out += ++n == file.connections.size() ? "    }\n" : "    },\n";
  }
  out += "  }\n}";
  return out;
}

Result<KeyPair> key_pair_open(const SealedPair& pair, uint64_t connection_id, const stdfs::path& master_key) {
  // Bad Base64, a failed unseal and plain text that is not UTF-8 all end as an empty optional,
  // which the caller turns into the one Locked error.
  auto open_one = [&](std::string_view b64, std::string_view field) -> std::optional<std::string> {
    auto sealed = base64_decode(b64);
    if (!sealed) return std::nullopt;
    auto plain = dpapi_unseal(*sealed, key_entropy(connection_id, field), master_key);
    if (!plain || !utf8::is_valid(*plain)) return std::nullopt;
    return std::move(*plain);
  };
  auto key = open_one(pair.api_key, "api_key");
  if (!key) return secrets_error(SecretsErrorKind::Locked);
  auto secret = open_one(pair.api_secret, "api_secret");
  if (!secret) {
    // The key did open although the pair is refused, so its plain text is overwritten before the
    // string frees its memory. A plain memset on a buffer about to die could be optimised away.
    OPENSSL_cleanse(key->data(), key->size());
    return secrets_error(SecretsErrorKind::Locked);
  }
  return KeyPair{std::move(*key), std::move(*secret)};
}

Result<KeyStore> secrets_file_from_json(const stdfs::path& path, const stdfs::path& master_key) {
  KeyStore store;
  store.path = path;
  store.master_key = master_key;
  std::error_code ec;
  (void)stdfs::status(path, ec);
  if (ec) return store;  // no file (or none we can look at): no keys yet
  auto text = fs::read_file(path, kMaxSecretsFileBytes);
  if (!text) return secrets_error(SecretsErrorKind::Io, text.error().message);
  auto file = parse_secrets_json(*text);
  if (!file) return file.error();
  // Checked before any pair is opened, so a document of another version fails as a whole and no id
  // is noted as lost.
  if (file->version != kSecretsVersion) {
    return format_error(fmt::format("unsupported secrets version {}", file->version));
  }
  // Two names can give one id: "+7" sorts before "7", and the later one decides. That is why each
  // outcome below clears what the other may have recorded for the id.
  for (const auto& [name, sealed] : file->connections) {
    auto id = parse_connection_id(name);
    // A single name that is not a decimal id refuses the whole document.
    if (!id) return format_error(fmt::format("bad connection id {}", name));
    auto pair = key_pair_open(sealed, *id, master_key);
    if (!pair) {
      keys_log().warn("secrets: keys of connection {} do not open (another user or machine) — re-enter them", *id);
      note_keys_lost(path, *id);
      store.pairs.erase(*id);
      store.locked.insert(*id);
      store.locked_sealed[*id] = sealed;
      continue;
    }
    store.locked.erase(*id);
    store.locked_sealed.erase(*id);
    store.pairs[*id] = std::move(*pair);
  }
  return store;
}

Result<KeyStore> secrets_file_from_json(const stdfs::path& path) {
  return secrets_file_from_json(path, default_master_key_path());
}

Result<std::optional<KeyPair>> exchange_keys_for_connection(const KeyStore& store, uint64_t id) {
  if (store.locked.count(id)) return secrets_error(SecretsErrorKind::Locked);
  auto it = store.pairs.find(id);
  // Having no pair is a success with an empty optional, so a caller must test the result first and
  // the optional second.
  if (it == store.pairs.end()) return std::optional<KeyPair>();
  return std::optional<KeyPair>(it->second);
}

// All sealing is done before the file is touched. An error on the way returns with `changed` still
// set, so the next call tries again.
Status exchange_keys_save(KeyStore& store, fs::FileOps& ops) {
  if (!store.changed) return {};
  SecretsFile file;
  for (const auto& [id, pair] : store.pairs) {
    auto key = dpapi_seal(pair.api_key, key_entropy(id, "api_key"), store.master_key);
    if (!key) return secrets_error(SecretsErrorKind::Dpapi, key.error().message);
    auto secret = dpapi_seal(pair.api_secret, key_entropy(id, "api_secret"), store.master_key);
    if (!secret) return secrets_error(SecretsErrorKind::Dpapi, secret.error().message);
    file.connections[std::to_string(id)] = SealedPair{base64_encode(*key), base64_encode(*secret)};
  }
  for (const auto& [id, sealed] : store.locked_sealed) {
    // An opened pair wins over a sealed one of the same id. The name is rebuilt from the number,
    // so an entry read as "+7" is written as "7".
    if (!store.pairs.count(id)) file.connections[std::to_string(id)] = sealed;
  }
  std::string text = render_secrets_json(file);
  std::error_code ec;
  // A bare file name has an empty parent path and so no directory to create.
  if (store.path.has_parent_path()) {
    stdfs::create_directories(store.path.parent_path(), ec);
    if (ec) return secrets_error(SecretsErrorKind::Io, store.path.parent_path().string() + ": " + ec.message());
  }
  fs::AtomicWriteOptions opt;
  opt.mode = 0600;
  if (auto st = fs::write_file_atomic(store.path, text, opt, ops); !st) {
    return secrets_error(SecretsErrorKind::Io, st.error().message);
  }
  store.changed = false;
  return {};
}

// ---- What a run learns about its key file ----

namespace {

// `unread_noted` outlasts `unread`: taking the list empties it, while the set still stops the same
// file from being reported again.
struct RunNotes {
  std::mutex mutex;
  std::set<std::string> unread_noted;                   // guarded by mutex
  std::vector<UnreadKeyFile> unread;                    // guarded by mutex; not yet taken
  std::map<std::string, std::set<uint64_t>> lost;       // guarded by mutex; key file -> ids
};

// A function-local static is initialised once, even when two threads arrive together.
RunNotes& run_notes() {
  static RunNotes n;
  return n;
}

// Normalising makes "a/./b" and "a/b" one key. It works on the text alone, so a relative and an
// absolute path to one file stay two keys.
std::string file_key(const stdfs::path& p) { return p.lexically_normal().string(); }

}  // namespace

void note_key_file_unread(const stdfs::path& file, const Error& why, bool left_as_is) {
  std::string reason = "файл повреждён";
  if (why.kind == ErrorKind::Io) {
    // The system's own words close the message ("…: Permission denied").
    const size_t at = why.message.rfind(": ");
    // From "secrets: io: Permission denied" this keeps "Permission denied"; a message without ": "
    // is taken whole.
    reason = at == std::string::npos ? why.message : why.message.substr(at + 2);
  }
  RunNotes& n = run_notes();
  std::lock_guard lock(n.mutex);
  // The first report of a file wins; a later one with another reason or flag is dropped.
  if (!n.unread_noted.insert(file_key(file)).second) return;
  n.unread.push_back({file, std::move(reason), left_as_is});
}

std::vector<UnreadKeyFile> unread_key_files_take() {
  RunNotes& n = run_notes();
  std::lock_guard lock(n.mutex);
  // Handing over and emptying happen under the same lock, so each note reaches one caller.
  return std::exchange(n.unread, {});
}

void note_keys_lost(const stdfs::path& file, uint64_t id) {
  RunNotes& n = run_notes();
  std::lock_guard lock(n.mutex);
  n.lost[file_key(file)].insert(id);
}

void keys_regained(const stdfs::path& file, uint64_t id) {
  RunNotes& n = run_notes();
  std::lock_guard lock(n.mutex);
  if (auto it = n.lost.find(file_key(file)); it != n.lost.end()) it->second.erase(id);
}

bool keys_lost(const stdfs::path& file, uint64_t id) {
  RunNotes& n = run_notes();
  std::lock_guard lock(n.mutex);
  // A lookup with find, unlike operator[], adds no empty entry for a file that was merely asked
  // about.
  auto it = n.lost.find(file_key(file));
  return it != n.lost.end() && it->second.count(id) > 0;
}

// Scans from quote to quote without a JSON parser, so it also works on text that no longer parses.
// In `{"connections": {"7": {"api_key"` the first name has a colon but is no number, "7" is taken,
// and the last has no colon.
std::set<uint64_t> key_file_named_ids(std::string_view text) {
  std::set<uint64_t> out;
  for (size_t open = text.find('"'); open != std::string_view::npos; open = text.find('"', open + 1)) {
    const size_t close = text.find('"', open + 1);
    // A quote without a partner, as in a text cut short, ends the scan with the ids found so far.
    if (close == std::string_view::npos) break;
    size_t after = close + 1;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t' || text[after] == '\n' || text[after] == '\r'))
      ++after;
    // A member name is followed by its colon; a value is not.
    if (after < text.size() && text[after] == ':') {
      if (auto id = parse_connection_id(text.substr(open + 1, close - open - 1))) out.insert(*id);
    }
    // The search resumes after the closing quote; otherwise that quote would count as the next
    // opening one.
    open = close;
  }
  return out;
}

}  // namespace korvid::settings
