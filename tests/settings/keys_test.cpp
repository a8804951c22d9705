/*
 * Tests the secrets store from its smallest part outwards: Base64 text, then the JSON document of
 * sealed pairs, then loading and saving on disk. A loaded store holds the pairs that opened and a
 * set of locked ids for those that did not. `put` marks the store changed, a save writes nothing
 * unless that mark is set, and a successful save clears it. The disk tests share one fixture with
 * a document path and two master key paths that stand for two users. Sealing creates a master key
 * file when there is none, so a test that needs a second user with a key seals something under the
 * other path first.
 */
#include "korvid/settings/keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "korvid/settings/seal.h"
#include "support/fault_file_ops.h"
#include "support/file_util.h"
#include "support/temp_dir.h"

namespace korvid::settings {
namespace {

namespace stdfs = std::filesystem;
using testing::FaultFileOps;
using testing::LogCapture;
using testing::mode_of;
using testing::put_file;
using testing::slurp;
using testing::TempDir;

// ---- Base64 ----

TEST(Base64, EncodesStandardVectors) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {{"", ""},
              {"f", "Zg=="},
              {"fo", "Zm8="},
              {"foo", "Zm9v"},
              {"foob", "Zm9vYg=="},
              {"fooba", "Zm9vYmE="},
              {"foobar", "Zm9vYmFy"},
              {"\xff\xfe\x00", "//4A"}};
  for (const auto& r : rows) {
    std::string in = r.in;
    // A string built from a C string ends at the first NUL, so this row would hold only ff fe and
    // encode to "//4=". Giving the length 3 keeps the zero byte, and its six low bits become the
    // final "A".
    if (std::string(r.out) == "//4A") in = std::string("\xff\xfe\x00", 3);
    EXPECT_EQ(base64_encode(in), r.out);
    auto back = base64_decode(r.out);
    ASSERT_TRUE(back.ok()) << r.out;
    EXPECT_EQ(*back, in);
  }
}

// A null `error` marks text that must decode. The rows with a bad character are four characters
// long, so they pass the length check and reach the alphabet check; "-" belongs to the URL-safe
// alphabet, which is refused here.
TEST(Base64, DecodeIsStrict) {
  struct Row {
    const char* in;
    const char* error;
  } rows[] = {
      {"QUJD", nullptr},
      {"QUI=", nullptr},
      {"QQ==", nullptr},
      {"QR==", nullptr},  // leftover low bits are ignored
      {"QUJ", "base64: length 3 is not a multiple of 4"},
      {"Q===", "base64: padding inside the text"},
      {"QQ==QUJD", "base64: padding inside the text"},
      {"QQ=A", "base64: data after padding"},
      {"QU J", "base64: bad character 0x20"},
      {"QUJ\n", "base64: bad character 0x0a"},
      {"QU-J", "base64: bad character 0x2d"},
  };
  for (const auto& r : rows) {
    auto got = base64_decode(r.in);
    if (!r.error) {
      EXPECT_TRUE(got.ok()) << r.in;
    } else {
      // ASSERT leaves the test at once, so `error()` below is not read from a result that holds a
      // value.
      ASSERT_FALSE(got.ok()) << r.in;
      EXPECT_EQ(got.error().message, r.error) << r.in;
    }
  }
  EXPECT_EQ(*base64_decode("QUJD"), "ABC");
  // Four characters carry three bytes and each "=" takes one away: "QUI=" gives 2 bytes, "QQ=="
  // gives 1.
  EXPECT_EQ(base64_decode("QUI=")->size(), 2u);
  EXPECT_EQ(base64_decode("QQ==")->size(), 1u);
}

// ---- Document ----

TEST(SecretsDocument, ParseRules) {
  // Both the document and a pair may be written as arrays, where position replaces the name:
  // version then connections, api_key then api_secret. Unknown members are skipped, but a known
  // one may be neither missing nor repeated.
  struct Row {
    const char* name;
    const char* json;
    const char* error;  // nullptr: parses
  } rows[] = {
      {"object form", R"({"version":1,"connections":{"5":{"api_key":"a","api_secret":"b"}}})", nullptr},
      {"array forms", R"([1,{"5":["a","b"]}])", nullptr},
      {"unknown members skipped",
       R"({"note":[1,2],"version":1,"connections":{"5":{"x":0,"api_key":"a","api_secret":"b"}}})", nullptr},
      {"whitespace around", " \t\r\n{\"version\":1,\"connections\":{}}\n ", nullptr},
      {"missing version", R"({"connections":{}})", "secrets: format: missing field `version`"},
      {"missing secret", R"({"version":1,"connections":{"5":{"api_key":"a"}}})",
       "secrets: format: missing field `api_secret`"},
      {"duplicate version", R"({"version":1,"version":1,"connections":{}})",
       "secrets: format: duplicate field `version`"},
      {"short array", R"([1])", "secrets: format: invalid length 1, expected 2 elements"},
      {"version not a number", R"({"version":"1","connections":{}})",
       "secrets: format: invalid value for `version`, expected an unsigned 32-bit integer"},
      {"negative version", R"({"version":-1,"connections":{}})",
       "secrets: format: invalid value for `version`, expected an unsigned 32-bit integer"},
      {"key not a string", R"({"version":1,"connections":{"5":{"api_key":1,"api_secret":"b"}}})",
       "secrets: format: invalid type for `api_key`, expected a string"},
  };
  for (const auto& r : rows) {
    auto got = parse_secrets_json(r.json);
    if (!r.error) {
      // The streamed message is evaluated only when the expectation fails, so `error()` is not
      // called on a successful parse.
      EXPECT_TRUE(got.ok()) << r.name << ": " << got.error().message;
    } else {
      ASSERT_FALSE(got.ok()) << r.name;
      EXPECT_EQ(got.error().message, r.error) << r.name;
    }
  }
  // Malformed JSON, trailing bytes and an empty text fail with the reader's message.
  for (const char* bad : {"", "{", R"({"version":1,"connections":{}} x)", "\xef\xbb\xbf{}"}) {
    auto got = parse_secrets_json(bad);
    ASSERT_FALSE(got.ok()) << bad;
    // `rfind` with position 0 can match only at the start, which makes this a prefix test. The
    // rest of the message is the JSON reader's own wording and is left open.
    EXPECT_EQ(got.error().message.rfind("secrets: format: ", 0), 0u);
  }
}

TEST(SecretsDocument, RenderOrderAndShape) {
  // A default document already carries version 1, so the test never sets it.
  SecretsFile f;
  EXPECT_EQ(render_secrets_json(f), "{\n  \"version\": 1,\n  \"connections\": {}\n}");
  f.connections["2"] = {"QQ==", "Qg=="};
  // Ids are text here and sort as text: "10" comes before "2" because '1' is less than '2',
  // although it was added later.
  f.connections["10"] = {"Qw==", "RA=="};
  EXPECT_EQ(render_secrets_json(f),
            "{\n"
            "  \"version\": 1,\n"
            "  \"connections\": {\n"
            "    \"10\": {\n"
            "      \"api_key\": \"Qw==\",\n"
            "      \"api_secret\": \"RA==\"\n"
            "    },\n"
            "    \"2\": {\n"
            "      \"api_key\": \"QQ==\",\n"
            "      \"api_secret\": \"Qg==\"\n"
            "    }\n"
            "  }\n"
            "}");
  auto back = parse_secrets_json(render_secrets_json(f));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->connections, f.connections);
}

// ---- Store on disk ----

struct StoreFixture : ::testing::Test {
  // Must stay the first member: the paths below are initialized from it, and members are
  // initialized in the order of their declaration.
  TempDir tmp;
  // The fixture does not make the parent directories. A first save has to create them, for the
  // document as well as for the master key.
  stdfs::path secrets = tmp.path() / "config" / "secrets.bin";
  stdfs::path master = tmp.path() / "data" / "korvid-seal" / "master.key";
  stdfs::path other_master = tmp.path() / "other" / "master.key";

  // Starts from nothing without reading the document, unlike `load`. `changed` is still false, so
  // a save does nothing until `put` is called or the flag is set.
  KeyStore empty_store(const stdfs::path& key) {
    KeyStore s;
    s.path = secrets;
    s.master_key = key;
    return s;
  }
  Result<KeyStore> load(const stdfs::path& key) { return secrets_file_from_json(secrets, key); }
};

// A file that is not there is a successful, empty load. A file that is there but has no content is
// a format error, as FileErrors checks.
TEST_F(StoreFixture, MissingFileIsAnEmptyStore) {
  auto s = load(master);
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s->pairs.empty());
  EXPECT_TRUE(s->locked.empty());
  EXPECT_FALSE(s->changed);
  EXPECT_EQ(s->path, secrets);
}

TEST_F(StoreFixture, UnchangedStoreWritesNothing) {
  KeyStore s = empty_store(master);
  // Writes to the map directly instead of through `put`, so `changed` stays false and the save has
  // to succeed without creating the document or a master key.
  s.pairs[1] = {"k", "s"};
  ASSERT_TRUE(exchange_keys_save(s).ok());
  EXPECT_FALSE(stdfs::exists(secrets));
  EXPECT_FALSE(stdfs::exists(master));
}

TEST_F(StoreFixture, SealedRoundTripNeverShowsTheKeys) {
  KeyStore s = empty_store(master);
  // All four values contain "plain", so one search of the saved text covers both fields of both
  // pairs.
  s.put(2, {"KEY-two-plain", "SECRET-two-plain"});
  s.put(10, {"KEY-ten-plain", "SECRET-ten-plain"});
  ASSERT_TRUE(exchange_keys_save(s).ok());
  EXPECT_FALSE(s.changed);

  std::string text = slurp(secrets);
  EXPECT_EQ(text.find("plain"), std::string::npos);
  EXPECT_LT(text.find("\"10\""), text.find("\"2\""));
  EXPECT_EQ(mode_of(secrets), 0600u);
  EXPECT_EQ(mode_of(master), 0600u);
  EXPECT_EQ(mode_of(master.parent_path()), 0700u);
  // The key file holds the raw key bytes and nothing else, so its size is exactly the key length.
  EXPECT_EQ(stdfs::file_size(master), kSealKeyBytes);

  auto back = load(master);
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->pairs.at(2), (KeyPair{"KEY-two-plain", "SECRET-two-plain"}));
  EXPECT_EQ(back->pairs.at(10), (KeyPair{"KEY-ten-plain", "SECRET-ten-plain"}));
  EXPECT_TRUE(back->locked.empty());
  auto got = exchange_keys_for_connection(*back, 10);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->value().api_key, "KEY-ten-plain");
  // The outer result reports failure and the inner optional tells whether the connection has keys.
  // An unknown id is therefore a success with an empty optional, while a locked id is an error.
  auto none = exchange_keys_for_connection(*back, 3);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST_F(StoreFixture, EmptyStoreWritesAnEmptyObject) {
  KeyStore s = empty_store(master);
  // Nothing was put, so the flag is set by hand to get past the check that skips unchanged stores.
  s.changed = true;
  ASSERT_TRUE(exchange_keys_save(s).ok());
  EXPECT_EQ(slurp(secrets), "{\n  \"version\": 1,\n  \"connections\": {}\n}");
}

TEST_F(StoreFixture, PairsDoNotOpenForAnotherKeyIdOrField) {
  KeyStore s = empty_store(master);
  s.put(7, {"key7", "secret7"});
  s.put(8, {"key8", "secret8"});
  ASSERT_TRUE(exchange_keys_save(s).ok());
  auto doc = parse_secrets_json(slurp(secrets));
  ASSERT_TRUE(doc.ok());
  // The sealed form of pair 7, kept so that it can be opened below with one argument changed at a
  // time.
  const SealedPair p7 = doc->connections.at("7");

  // Another user's master key: nothing opens, one warn line per pair, no key in any text.
  {
    LogCapture cap;
    ASSERT_TRUE(dpapi_seal("x", "y", other_master).ok());  // the other user has a key of their own
    auto other = load(other_master);
    ASSERT_TRUE(other.ok());
    EXPECT_TRUE(other->pairs.empty());
    EXPECT_EQ(other->locked, (std::set<uint64_t>{7, 8}));
    EXPECT_TRUE(cap.contains_level(
        spdlog::level::warn, "secrets: keys of connection 7 do not open (another user or machine) — re-enter them"));
    // A locked pair must not look like a connection without keys: the caller gets an error that
    // asks for the keys again, not an empty optional.
    auto got = exchange_keys_for_connection(*other, 7);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message, "secrets: the keys do not open on this user or machine — re-enter them");
    for (auto& t : cap.texts()) EXPECT_EQ(t.find("key7"), std::string::npos);
  }
  // Another connection id, or the fields swapped, or a broken Base64 length: Locked.
  EXPECT_FALSE(key_pair_open(p7, 8, master).ok());
  // A sealed text is bound to its field as well as to its connection id, so an api_secret put in
  // the api_key place does not open even with the right id and key.
  EXPECT_FALSE(key_pair_open({p7.api_secret, p7.api_key}, 7, master).ok());
  EXPECT_FALSE(key_pair_open({p7.api_key + "A", p7.api_secret}, 7, master).ok());
  // The control case: the same pair opens with the right id and key, so the failures above come
  // from the changed argument alone.
  EXPECT_TRUE(key_pair_open(p7, 7, master).ok());
  // No master key at all: the pair does not open, and opening never creates a key.
  EXPECT_FALSE(key_pair_open(p7, 7, tmp.path() / "none" / "master.key").ok());
  EXPECT_FALSE(stdfs::exists(tmp.path() / "none"));
}

TEST_F(StoreFixture, LockedPairIsKeptWhenOthersAreSaved) {
  KeyStore s = empty_store(master);
  s.put(7, {"key7", "secret7"});
  ASSERT_TRUE(exchange_keys_save(s).ok());
  // The sealed text itself is kept, because equal text after the next save shows that the locked
  // entry was carried over as it stood and not sealed anew.
  const std::string sealed7 = parse_secrets_json(slurp(secrets))->connections.at("7").api_key;

  // Called for its side effect, the master key file of the second user; the sealed result is
  // dropped.
  ASSERT_TRUE(dpapi_seal("x", "y", other_master).ok());
  auto other = load(other_master);
  ASSERT_TRUE(other.ok());
  other->put(9, {"key9", "secret9"});
  // The document now mixes two users: pair 7 is sealed under `master` and pair 9 under
  // `other_master`.
  ASSERT_TRUE(exchange_keys_save(*other).ok());

  auto doc = parse_secrets_json(slurp(secrets));
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->connections.at("7").api_key, sealed7);
  // The first user still opens their pair; entering new keys replaces it.
  auto mine = load(master);
  ASSERT_TRUE(mine.ok());
  EXPECT_EQ(mine->pairs.at(7).api_key, "key7");
  // Id 7 is still locked in this store. The new pair has to take the place of the sealed text, and
  // the reload below checks that 7 is no longer listed as locked.
  other->put(7, {"new7", "newsecret7"});
  other->forget(9);
  ASSERT_TRUE(exchange_keys_save(*other).ok());
  auto again = load(other_master);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->pairs.at(7).api_key, "new7");
  EXPECT_FALSE(again->pairs.count(9));
  EXPECT_TRUE(again->locked.empty());
}

TEST_F(StoreFixture, FileErrors) {
  stdfs::create_directories(secrets.parent_path());
  // Connection ids must fit an unsigned 64-bit integer. 18446744073709551616 is 2^64, one above
  // the largest value, and must be refused rather than wrapped to 0.
  struct Row {
    const char* content;
    const char* error;
  } rows[] = {
      {"", nullptr},  // reader's end-of-input message
      {R"({"version":2,"connections":{}})", "secrets: format: unsupported secrets version 2"},
      {R"({"version":1,"connections":{"abc":{"api_key":"","api_secret":""}}})",
       "secrets: format: bad connection id abc"},
      {R"({"version":1,"connections":{"-1":{"api_key":"","api_secret":""}}})", "secrets: format: bad connection id -1"},
      {R"({"version":1,"connections":{"18446744073709551616":{"api_key":"","api_secret":""}}})",
       "secrets: format: bad connection id 18446744073709551616"},
  };
  for (const auto& r : rows) {
    put_file(secrets, r.content);
    auto s = load(master);
    ASSERT_FALSE(s.ok()) << r.content;
    if (r.error) {
      EXPECT_EQ(s.error().message, r.error);
    } else {
      EXPECT_EQ(s.error().message.rfind("secrets: format: ", 0), 0u) << s.error().message;
    }
  }
  // "+5" is connection 5 (it does not open here, which is no error of the file).
  put_file(secrets, R"({"version":1,"connections":{"+5":{"api_key":"QQ==","api_secret":"QQ=="}}})");
  auto s = load(master);
  ASSERT_TRUE(s.ok());
  // "QQ==" is valid Base64 but decodes to a single byte, which is no sealed value. The pair ends
  // up locked and the load still succeeds, with the id read as 5.
  EXPECT_EQ(s->locked, std::set<uint64_t>{5});

  // An unreadable file is an io error.
  stdfs::remove(secrets);
  // A directory at the path exists but cannot be read as a file, so this is not the missing-file
  // case. It fails for root too, whom permission bits would not stop.
  stdfs::create_directory(secrets);
  auto dir = load(master);
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().message.rfind("secrets: io: ", 0), 0u) << dir.error().message;
}

TEST_F(StoreFixture, MasterKeyOthersCanReadIsRefused) {
  // Creates the key with mode 0600; the chmod then lets group and others read it.
  ASSERT_TRUE(dpapi_seal("x", "y", master).ok());
  ::chmod(master.c_str(), 0644);
  KeyStore s = empty_store(master);
  s.put(1, {"k", "s"});
  Status st = exchange_keys_save(s);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message.rfind("secrets: dpapi: ", 0), 0u) << st.error().message;
  EXPECT_TRUE(s.changed);
  // The refused key stops the save before the document is created, and `changed` stays true so
  // that a later save tries again.
  EXPECT_FALSE(stdfs::exists(secrets));
}

// Fail each file step of a save in turn: the file is always the old or the new document,
// and a failed save stays marked changed.
TEST_F(StoreFixture, EveryFailingStepLeavesOldOrNew) {
  KeyStore base = empty_store(master);
  base.put(1, {"k1", "s1"});
  ASSERT_TRUE(exchange_keys_save(base).ok());
  const std::string old_text = slurp(secrets);

  // A run without a fault counts the file steps of a save and logs their names; the loop below
  // uses both. The master key already exists from the first save, so creating it is not among the
  // steps.
  FaultFileOps probe;
  KeyStore p = empty_store(master);
  p.put(1, {"k1", "s1"});
  p.put(2, {"k2", "s2"});
  ASSERT_TRUE(exchange_keys_save(p, probe).ok());
  const std::string new_text = slurp(secrets);
  // Back to the one-pair document, so that the first failing run starts from the old state.
  put_file(secrets, old_text);

  for (int n = 0; n < probe.calls; ++n) {
    SCOPED_TRACE("fail at " + probe.log[static_cast<size_t>(n)]);
    FaultFileOps ops;
    ops.fail_at = n;
    // A new store for each step, marked changed by its `put` calls and saved over the old
    // document.
    KeyStore s = empty_store(master);
    s.put(1, {"k1", "s1"});
    s.put(2, {"k2", "s2"});
    Status st = exchange_keys_save(s, ops);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.error().message.rfind("secrets: io: ", 0), 0u);
    EXPECT_TRUE(s.changed);
    auto now = load(master);
    ASSERT_TRUE(now.ok());
    // One pair means the old document, two the new one. A half-written file would already have
    // failed to load above.
    EXPECT_TRUE(now->pairs.size() == 1 || now->pairs.size() == 2);
    // A failed run may have left the new document in place, so the old one is restored before the
    // next step is tried.
    put_file(secrets, old_text);
  }
}

}  // namespace
}  // namespace korvid::settings
