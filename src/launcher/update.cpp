/*
 * Asks the release service for the latest manifest and its detached signature and turns the answer
 * into one LauncherEvent. release_check keeps a fixed order: fetch both bodies, verify the
 * signature over the manifest's raw bytes, and only then parse the manifest and compare versions.
 * Errors from the JSON readers travel up as Result values until release_check makes a CheckFailed
 * of them. The code keeps no mutable state of its own, so the worker needs just its inputs and its
 * sender. Keys and service address come from build macros, or from the environment in builds that
 * allow it.
 */
#include "launcher/update.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdlib>

#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

#ifndef KORVID_RELEASE_KEYS
#define KORVID_RELEASE_KEYS ""
#endif
#ifndef KORVID_RELEASE_BASE
#define KORVID_RELEASE_BASE ""
#endif
#ifndef KORVID_RELEASE_ENV_OVERRIDES
// At zero neither getenv call below is reached, and only the compiled-in key list and address
// count.
#define KORVID_RELEASE_ENV_OVERRIDES 0
#endif

namespace korvid::launcher {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The -1 for a character that is no hex digit is what all_hex tests for; hex_decode calls this
// only after that test has passed.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return hex_value(c) >= 0; });
}

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// Compares from the most significant byte, index 31, downwards, and the first difference decides.
// S and S + L satisfy the same signature equation, so without this bound one signature would have
// a second accepted form.
bool scalar_canonical(std::span<const std::uint8_t, 32> s) {
  for (int i = 31; i >= 0; --i) {
    if (s[i] < kOrder[i]) return true;
    if (s[i] > kOrder[i]) return false;
  }
  return false;  // equal to L
}

// The y values of the eight-torsion points (0, 1, -1 and the two of order 8) and the
// non-canonical encodings p and p + 1 of 0 and 1. The x sign bit is masked before comparing.
constexpr std::uint8_t kSmallOrder[7][32] = {
    {0x00},
    {0x01},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
    {0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0xee, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
};

// ---- manifest reading ----

namespace sj = simdjson::ondemand;

// Both parsers in parse_manifest get this limit, so a body nested deeper ends in an error.
constexpr std::size_t kMaxDepth = 32;

std::string sj_error(simdjson::error_code e) { return simdjson::error_message(e); }

Error bad(std::string what) { return Error(ErrorKind::Invalid, std::move(what)); }

// A value that is a string, or (when `nullable`) null.
Result<std::optional<std::string>> read_string(sj::value v, std::string_view key, bool nullable) {
  // The inner optional of the result is empty only for a permitted null. Callers that pass
  // nullable = false may therefore dereference twice once the Result is good.
  sj::json_type t;
  if (auto e = v.type().get(t)) return bad(fmt::format("{}: {}", key, sj_error(e)));
  if (t == sj::json_type::null && nullable) {
    bool is_null = false;
    if (auto e = v.is_null().get(is_null)) return bad(fmt::format("{}: {}", key, sj_error(e)));
    return std::optional<std::string>{};
  }
  if (t != sj::json_type::string) return bad(fmt::format("{}: ожидалась строка", key));
  std::string_view s;
  if (auto e = v.get_string().get(s)) return bad(fmt::format("{}: {}", key, sj_error(e)));
  return std::optional<std::string>(std::string(s));
}

Result<std::uint64_t> read_size(sj::value v) {
  sj::json_type t;
  if (auto e = v.type().get(t)) return bad(fmt::format("size: {}", sj_error(e)));
  if (t != sj::json_type::number) return bad("size: ожидалось целое число");
  sj::number_type nt;
  if (auto e = v.get_number_type().get(nt)) return bad(fmt::format("size: {}", sj_error(e)));
  // Both integer kinds must pass, because simdjson reports an ordinary positive number such as
  // 1000 as signed. A number written as 5.0 stops here.
  if (nt != sj::number_type::unsigned_integer && nt != sj::number_type::signed_integer)
    return bad("size: ожидалось целое число");
  std::uint64_t n = 0;
  // A negative number got through the kind test as a signed integer; get_uint64 fails on it.
  if (auto e = v.get_uint64().get(n)) return bad(fmt::format("size: {}", sj_error(e)));
  return n;
}

// The optionals tell a missing key from a present one. read_setup returns the struct only when all
// three are filled, and parse_manifest dereferences them on that ground.
struct SetupFields {
  std::optional<std::string> url, sha256;
  std::optional<std::uint64_t> size;
};

// simdjson hands out repeated keys one by one. Refusing the second leaves no question of which
// value counts.
Result<void> set_once(bool& seen, std::string_view key) {
  if (seen) return bad(fmt::format("ключ {} повторён", key));
  seen = true;
  return {};
}

// The flags in seen stand for url, size and sha256, in that order. An unknown key is passed over
// without error, so a manifest may carry extra fields.
Result<void> read_setup_field(SetupFields& f, std::string_view key, sj::value v, bool seen[3]) {
  if (key == "url") {
    if (auto r = set_once(seen[0], "setup.url"); !r) return r;
    auto s = read_string(v, "setup.url", false);
    if (!s) return s.error();
    f.url = **s;
  } else if (key == "size") {
    if (auto r = set_once(seen[1], "setup.size"); !r) return r;
    auto n = read_size(v);
    if (!n) return n.error();
    f.size = *n;
  } else if (key == "sha256") {
    if (auto r = set_once(seen[2], "setup.sha256"); !r) return r;
    auto s = read_string(v, "setup.sha256", false);
    if (!s) return s.error();
    f.sha256 = **s;
  }
  return {};
}

// Takes an object with named keys, or an array whose positions stand for url, size and sha256.
// Both forms go through read_setup_field and so obey the same type rules.
Result<SetupFields> read_setup(sj::value v) {
  SetupFields f;
  bool seen[3] = {false, false, false};
  sj::json_type t;
  if (auto e = v.type().get(t)) return bad(fmt::format("setup: {}", sj_error(e)));
  if (t == sj::json_type::object) {
    sj::object obj;
    if (auto e = v.get_object().get(obj)) return bad(fmt::format("setup: {}", sj_error(e)));
    for (auto field : obj) {
      std::string_view key;
      if (auto e = field.unescaped_key().get(key)) return bad(fmt::format("setup: {}", sj_error(e)));
      std::string k(key);
      if (auto r = read_setup_field(f, k, field.value(), seen); !r) return r.error();
    }
  } else if (t == sj::json_type::array) {
    sj::array arr;
    if (auto e = v.get_array().get(arr)) return bad(fmt::format("setup: {}", sj_error(e)));
    static constexpr std::string_view kOrderKeys[3] = {"url", "size", "sha256"};
    std::size_t i = 0;
    for (auto item : arr) {
      sj::value iv;
      if (auto e = item.get(iv)) return bad(fmt::format("setup: {}", sj_error(e)));
      // Has to come before the lookup, as kOrderKeys has just three entries. A shorter array is
      // caught by the missing-key tests below.
      if (i >= 3) return bad("setup: в массиве больше трёх значений");
      if (auto r = read_setup_field(f, kOrderKeys[i], iv, seen); !r) return r.error();
      ++i;
    }
  } else {
    return bad("setup: ожидался объект");
  }
  if (!f.url) return bad("setup: нет ключа url");
  if (!f.size) return bad("setup: нет ключа size");
  if (!f.sha256) return bad("setup: нет ключа sha256");
  return f;
}

// The seen flags are kept apart from the values because a null min_from or notes_url leaves its
// optional empty although the key was there. A second min_from after a null one is still a repeat.
struct ManifestFields {
  std::optional<std::string> version, min_from, notes_url;
  std::optional<SetupFields> setup;
  bool seen[4] = {false, false, false, false};
};

Result<void> read_manifest_field(ManifestFields& m, std::string_view key, sj::value v) {
  if (key == "version") {
    if (auto r = set_once(m.seen[0], "version"); !r) return r;
    auto s = read_string(v, "version", false);
    if (!s) return s.error();
    m.version = **s;
  } else if (key == "setup") {
    if (auto r = set_once(m.seen[1], "setup"); !r) return r;
    auto s = read_setup(v);
    if (!s) return s.error();
    m.setup = std::move(*s);
  } else if (key == "min_from") {
    if (auto r = set_once(m.seen[2], "min_from"); !r) return r;
    auto s = read_string(v, "min_from", true);
    if (!s) return s.error();
    m.min_from = std::move(*s);
  } else if (key == "notes_url") {
    if (auto r = set_once(m.seen[3], "notes_url"); !r) return r;
    auto s = read_string(v, "notes_url", true);
    if (!s) return s.error();
    m.notes_url = std::move(*s);
  }
  return {};
}

// Accepts 9 to 2048 bytes, so something must follow the scheme, which may be in either case.
// Spaces, control characters and DEL are refused; bytes from 0x80 up are let through.
bool url_acceptable(std::string_view url) {
  if (url.size() > 2048 || url.size() <= 8) return false;
  if (lower(url.substr(0, 8)) != "https://") return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

}  // namespace

// ---- small routines ----

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  // Whitespace around the digits is dropped, so a trailing newline does no harm; whitespace
  // between them fails all_hex. The text "1f" gives one byte, 1 * 16 + 15 = 31.
  std::string_view t = trim(text);
  if (t.empty() || t.size() % 2 != 0 || !all_hex(t)) return std::nullopt;
  std::vector<std::uint8_t> out(t.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(hex_value(t[2 * i]) * 16 + hex_value(t[2 * i + 1]));
  return out;
}

// Never rejects its input: each part is worth its leading digits, or 0 if it has none.
// "1.12-rc3.x" gives 1, 12, 0, and an empty text gives a single 0.
std::vector<std::uint64_t> parse_version_parts(std::string_view text) {
  std::string_view t = trim(text);
  std::vector<std::uint64_t> parts;
  std::size_t pos = 0;
  while (true) {
    std::size_t dot = t.find('.', pos);
    std::string_view part = t.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    std::uint64_t n = 0;
    bool overflow = false;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      auto d = static_cast<std::uint64_t>(c - '0');
      // Tests n * 10 + d > UINT64_MAX without computing the overflowing product.
      // 18446744073709551615 still fits; with a final 6 it overflows, and the whole part then
      // counts as 0.
      if (n > (UINT64_MAX - d) / 10) {
        overflow = true;
        break;
      }
      n = n * 10 + d;
    }
    parts.push_back(overflow ? 0 : n);
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts;
}

// Compares numerically, part by part, with missing parts taken as 0: 1.10 is greater than 1.9,
// while 1.4 and 1.4.0 are equal.
bool version_greater(std::string_view a, std::string_view b) {
  auto pa = parse_version_parts(a), pb = parse_version_parts(b);
  std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

// The strict counterpart of parse_version_parts: one to six runs of one to nine digits. Empty
// text, "1..2" and "1.2." fail on an empty run. Nine digits stay far below the 64-bit limit, so a
// version accepted here is never zeroed for overflow.
bool version_text_valid(std::string_view text) {
  std::size_t runs = 0, pos = 0;
  while (true) {
    std::size_t dot = text.find('.', pos);
    std::string_view run = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (run.empty() || run.size() > 9) return false;
    if (!std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (++runs > 6) return false;
    if (dot == std::string_view::npos) return true;
    pos = dot + 1;
  }
}

// ---- keys and signature ----

std::vector<PublicKey> parse_release_keys(std::string_view list) {
  std::vector<PublicKey> keys;
  std::size_t pos = 0;
  // The bound includes list.size() so that the text after the last comma is visited too; pos then
  // becomes size + 1 and the loop ends.
  while (pos <= list.size()) {
    std::size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    // An entry that is not exactly 32 bytes of hex is skipped without a message, and the others
    // are kept. Spaces around a key are fine, since hex_decode trims.
    if (auto bytes = hex_decode(list.substr(pos, comma - pos)); bytes && bytes->size() == 32) {
      PublicKey k;
      std::copy(bytes->begin(), bytes->end(), k.begin());
      keys.push_back(k);
    }
    pos = comma + 1;
  }
  return keys;
}

std::vector<PublicKey> trusted_release_keys() {
  // A variable that is set replaces the compiled-in list rather than adding to it. If it holds no
  // usable key the result is empty, and release_check then accepts no signature at all.
  if (const char* env = KORVID_RELEASE_ENV_OVERRIDES ? std::getenv("KORVID_RELEASE_KEYS") : nullptr) {
    auto keys = parse_release_keys(env);
    log::get("KorvidLogin::update").warn("launcher: ключи релизов из окружения: {}", keys.size());
    return keys;
  }
  return parse_release_keys(KORVID_RELEASE_KEYS);
}

bool is_small_order_encoding(std::span<const std::uint8_t, 32> enc) {
  for (const auto& bad_point : kSmallOrder) {
    // The top bit of the last byte is the sign of x, not part of y. Masking it makes 01 00 ... 80
    // match the entry for 1, so one row covers both signs.
    bool same = std::equal(enc.begin(), enc.begin() + 31, bad_point) && (enc[31] & 0x7f) == bad_point[31];
    if (same) return true;
  }
  return false;
}

bool ed25519_verify_strict(const PublicKey& key, std::span<const std::uint8_t, 64> sig, std::string_view message) {
  if (!scalar_canonical(sig.subspan<32, 32>())) return false;
  // The first half of the signature is the point R, the second the scalar S. With a small-order
  // key the equation can hold for messages nobody signed, so such points are refused before
  // OpenSSL is asked.
  if (is_small_order_encoding(sig.subspan<0, 32>()) || is_small_order_encoding(key)) return false;
  EVP_PKEY* pk = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
  if (pk == nullptr) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 hashes internally, so no digest is named and the message goes in as one piece. A null
  // ctx ends the chain before it is used, and both free calls below accept null.
  bool ok = ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pk) == 1 &&
            EVP_DigestVerify(ctx, sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(message.data()),
                             message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pk);
  return ok;
}

// ---- manifest ----

Result<Manifest> parse_manifest(std::string_view body) {
  // simdjson reads a little past the end of its input, so the body is copied into a padded buffer.
  // Both parsers work on that copy.
  simdjson::padded_string padded(body);
  // The whole text first, strictly: one value, nesting at most kMaxDepth, nothing after it.
  {
    // The on-demand parser used below checks values only as they are visited, so an error inside
    // an ignored field could slip by. This pass looks at the whole text and its result is dropped.
    simdjson::dom::parser strict;
    if (auto e = strict.allocate(std::max<std::size_t>(body.size(), 64), kMaxDepth)) return bad(sj_error(e));
    simdjson::dom::element root;
    if (auto e = strict.parse(padded).get(root)) return bad(sj_error(e));
  }
  sj::parser parser;
  if (auto e = parser.allocate(std::max<std::size_t>(body.size(), 64), kMaxDepth)) return bad(sj_error(e));
  sj::document doc;
  if (auto e = parser.iterate(padded).get(doc)) return bad(sj_error(e));
  ManifestFields m;
  sj::json_type t;
  if (auto e = doc.type().get(t)) return bad(sj_error(e));
  if (t == sj::json_type::object) {
    sj::object obj;
    if (auto e = doc.get_object().get(obj)) return bad(sj_error(e));
    for (auto field : obj) {
      std::string_view key;
      if (auto e = field.unescaped_key().get(key)) return bad(sj_error(e));
      std::string k(key);
      if (auto r = read_manifest_field(m, k, field.value()); !r) return r.error();
    }
  } else if (t == sj::json_type::array) {
    // The positional form: ["1.5.0", [url, size, sha256], null, null] reads like the object with
    // named keys. The last two items may be left out.
    sj::array arr;
    if (auto e = doc.get_array().get(arr)) return bad(sj_error(e));
    static constexpr std::string_view kOrderKeys[4] = {"version", "setup", "min_from", "notes_url"};
    std::size_t i = 0;
    for (auto item : arr) {
      sj::value iv;
      if (auto e = item.get(iv)) return bad(sj_error(e));
      if (i >= 4) return bad("в массиве больше четырёх значений");
      if (auto r = read_manifest_field(m, kOrderKeys[i], iv); !r) return r.error();
      ++i;
    }
  } else {
    return bad("ожидался объект");
  }
  // The content is judged only after all fields are read, so key order does not matter. The
  // presence tests come first because the lines after them dereference.
  if (!m.version) return bad("нет ключа version");
  if (!m.setup) return bad("нет ключа setup");
  if (!version_text_valid(*m.version)) return bad("version не номер версии");
  if (m.min_from && !version_text_valid(*m.min_from)) return bad("min_from не номер версии");
  if (!url_acceptable(*m.setup->url)) return bad("setup.url не https-адрес");
  // Zero is refused and exactly 2^30 = 1073741824 bytes is still accepted.
  if (*m.setup->size == 0 || *m.setup->size > (std::uint64_t{1} << 30)) return bad("setup.size вне 1..2^30");
  // Brings the digest to one form, 64 lowercase hex digits without surrounding whitespace, so that
  // users of ReleaseInfo need not fold case.
  std::string digest = lower(trim(*m.setup->sha256));
  if (digest.size() != 64 || !all_hex(digest)) return bad("setup.sha256 не 64 hex-символа");
  Manifest out;
  out.version = *m.version;
  out.min_from = m.min_from;
  out.release = ReleaseInfo{*m.version, *m.setup->url, digest, *m.setup->size};
  return out;
}

// ---- the check ----

LauncherEvent release_check(const ReleaseCheckInputs& in) {
  // Trailing slashes go first, so a base ending in "/" does not give "//api" in the two addresses.
  std::string base = in.base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string manifest_url = base + "/api/v1/releases/latest";
  const std::string sig_url = base + "/api/v1/releases/latest.sig";
  auto body = http_get_limited(in.agent, manifest_url);
  if (!body) return CheckFailed{body.error().message};
  auto sig_body = http_get_limited(in.agent, sig_url);
  if (!sig_body) return CheckFailed{sig_body.error().message};
  // A signature is 128 hex digits plus perhaps some whitespace; anything beyond 1024 bytes is
  // turned away before decoding.
  if (sig_body->size() > 1024) return CheckFailed{sig_url + ": ответ слишком длинный"};
  if (!utf8::is_valid(*sig_body)) return CheckFailed{sig_url + ": не текст"};
  const std::string prefix = "подпись манифеста обновлений не сходится: ";
  auto sig = hex_decode(*sig_body);
  if (!sig || sig->size() != 64) return CheckFailed{prefix + "подпись не 128 hex-символов"};
  std::span<const std::uint8_t, 64> sig_span(sig->data(), 64);
  // One matching key is enough, which lets several keys be valid at once. The check covers the
  // body exactly as received, so it must not be trimmed or re-encoded before this point.
  bool verified = std::any_of(in.keys.begin(), in.keys.end(),
                              [&](const PublicKey& k) { return ed25519_verify_strict(k, sig_span, *body); });
  if (!verified) return CheckFailed{prefix + "ни один зашитый ключ не подписывал"};
  auto manifest = parse_manifest(*body);
  if (!manifest) return CheckFailed{"манифест обновлений не разобран: " + manifest.error().message};
  // A valid signature does not make an older manifest acceptable: with 1.4.0 running, a signed
  // 1.3.9 is reported as a failed check, not as up to date.
  if (version_greater(in.running_version, manifest->version))
    return CheckFailed{fmt::format("манифест предлагает версию {} ниже установленной {}", manifest->version,
                                   in.running_version)};
  // The manifest version is now newer than the running one or equal to it, so min_from tips the
  // result only when they are equal. Running 1.4.0 against version 1.4.0 gives an offer if
  // min_from is 1.4.1, and none if it is 1.4.0 or absent.
  bool offered = version_greater(manifest->version, in.running_version) ||
                 (manifest->min_from && version_greater(*manifest->min_from, in.running_version));
  if (offered) return UpdateAvailable{manifest->release};
  return UpToDate{};
}

// Sends exactly one event per run, since release_check returns failures as events too; the
// receiver can stop waiting after the first.
void release_check_worker(EventSender tx, ReleaseCheckInputs in) { tx.send(release_check(in)); }

std::optional<std::string> accept_service_base(std::string_view address) {
  std::string_view a = address;
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  if (a.size() < 8 || lower(a.substr(0, 8)) != "https://") return std::nullopt;
  return std::string(a);
}

std::string release_service_address() {
  // A variable that is set but empty still counts as set and is returned as it is.
  if (const char* env = KORVID_RELEASE_ENV_OVERRIDES ? std::getenv("KORVID_RELEASE_BASE") : nullptr) return env;
  return KORVID_RELEASE_BASE;
}

}  // namespace korvid::launcher
