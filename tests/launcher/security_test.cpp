// Crafted releases against a loopback TLS release service: every one is refused with its own
// text before anything is saved under an executable name or run; the good ones install.
#include <gtest/gtest.h>

#include <unistd.h>

#include "launcher/release_fixture.h"
#include "support/log_capture.h"

namespace korvid::launcher {
namespace {

using namespace testing;
using korvid::test::FakeResponse;

// Drives a launcher, step by step, against a service that publishes a manifest, its signature and
// an installer. Table rows prepare the service first, because the launcher takes its keys and base
// URL at construction. The first `step()` makes the update check, `click_banner()` accepts the
// offer, and the next `step()` downloads and starts the installer. Results are read from the
// launcher's state, its captured log, its update folder and the recorded spawner calls. Two
// further tests go below that flow and check Ed25519 verification directly, and the last one calls
// the download and the start separately so that a file can change in between.
const std::string kInstaller = installer_script("/dev/null") + std::string(5000, '#');

// The newline makes the published text 129 bytes. Rows that use this helper expect the "no key
// signed it" text, not the "not 128 hex characters" one, so a trailing newline has to pass the
// format check.
std::string sig_hex(const std::vector<std::uint8_t>& sig) { return to_hex(sig) + "\n"; }

// S + L over a valid signature: the same point arithmetic, a non-canonical scalar.
std::vector<std::uint8_t> add_order(std::vector<std::uint8_t> sig) {
  // Least significant byte first, the order in which Ed25519 stores S, so the addition below can
  // run upwards from index 0.
  static const std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                         0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  // S is the second half of the signature, bytes 32 to 63, and R in bytes 0 to 31 stays as signed.
  // A byte sum above 255 passes its high part on: 0x20 + 0xed = 0x10d stores 0x0d and carries 1. A
  // valid S is below L, so S + L is below 2L and fits in 32 bytes with no carry left at the end.
  unsigned carry = 0;
  for (int i = 0; i < 32; ++i) {
    unsigned v = sig[32 + i] + order[i] + carry;
    sig[32 + i] = static_cast<std::uint8_t>(v);
    carry = v >> 8;
  }
  return sig;
}

// The identity point (y = 1) and its non-canonical encoding y = p + 1.
const std::string kIdentity = "01" + std::string(62, '0');
// Coordinates are little-endian and p = 2^255 - 19, so p + 1 starts with the byte ee and ends with
// 7f. It reduces to y = 1, the same point as above under different bytes, which a plain byte
// comparison with kIdentity would not match.
const std::string kYp1 = "ee" + std::string(60, 'f') + "7f";

// Tells the test loop how far a row gets: CheckFailed stops in the first step with no release
// offered, while DownloadFailed needs a valid offer and a click on the banner before it fails.
enum class Outcome { CheckFailed, DownloadFailed, Installed };

// One crafted release. `setup` may replace `keys`, which starts with the public half of the row's
// key pair, so it has to run before the launcher is built. `prefix` is for texts whose tail the
// row can't know in advance, and `check` lets a row shorten the time limits of the update check.
struct Row {
  const char* name;
  // Publishes on the service; returns the expected text (or a prefix when `prefix`).
  std::function<std::string(ReleaseService&, const KeyPair&, std::vector<PublicKey>& keys)> setup;
  Outcome outcome;
  bool prefix = false;
  AgentOptions check = AgentOptions::release_check();
};

// Splices both arguments in as they are, without escaping, so a row can put malformed values into
// an otherwise well-formed manifest.
std::string manifest_with(ReleaseService& rs, const std::string& setup_json, const std::string& version = "0.2.0") {
  (void)rs;
  return R"({"version":")" + version + R"(","setup":)" + setup_json + "}";
}

// `size` is text and not a number, so that a row can write literals such as 1.5 or 1099511627776
// into the JSON unchanged.
std::string setup_json(ReleaseService& rs, const std::string& url_path, const std::string& size,
                       const std::string& digest) {
  return R"({"url":")" + rs.server.base() + url_path + R"(","size":)" + size + R"(,"sha256":")" + digest + R"("})";
}

const std::string kBad = "подпись манифеста обновлений не сходится: ";
const std::string kUnparsed = "манифест обновлений не разобран: ";

// Signs the body with the key the launcher trusts, so the signature holds and the refusal has to
// come from parsing. Returns the full expected text.
std::string signed_parse_row(ReleaseService& rs, const KeyPair& k, const std::string& body, const std::string& what) {
  rs.publish_signed(body, k);
  return kUnparsed + what;
}

// Publishes a valid signed manifest next to an installer response that may not match it. `digest`
// and `size` are what the manifest promises, whatever the response delivers. The empty return
// value is ignored by the rows, which build their own expected text.
std::string installer_row(ReleaseService& rs, const KeyPair& k, FakeResponse installer, const std::string& digest,
                          std::uint64_t size) {
  rs.server.route("GET", "/dl/KORVID-0.2.0.run", std::move(installer));
  rs.publish_signed(manifest_with(rs, setup_json(rs, "/dl/KORVID-0.2.0.run", std::to_string(size), digest)), k);
  return "";
}

// The rows outlive this function, so lambdas that need `n`, `good_digest` or `body_of` capture
// them by value; references would dangle once the vector is returned.
std::vector<Row> refused_rows() {
  const std::string good_digest = sha256_hex(kInstaller);
  const std::uint64_t n = kInstaller.size();
  auto body_of = [](std::string b) { return FakeResponse::json(std::move(b)); };
  return {
      {"one added space",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         // The signature covers `m` without the space. The longer body is still valid JSON, so
         // this row shows that the signature is checked over the exact bytes received.
         rs.publish(m + " ", sig_hex(k.sign(m)));
         return kBad + "ни один зашитый ключ не подписывал";
       },
       Outcome::CheckFailed},
      {"another key",
       [](ReleaseService& rs, const KeyPair&, auto&) {
         // The signature is well formed and correct for `other`, but `keys` still holds just the
         // public half of `k`.
         KeyPair other;
         rs.publish_signed(rs.manifest("0.2.0", kInstaller), other);
         return kBad + "ни один зашитый ключ не подписывал";
       },
       Outcome::CheckFailed},
      {"identity key, R identity, S 0",
       [](ReleaseService& rs, const KeyPair&, std::vector<PublicKey>& keys) {
         // Makes the identity point the launcher's trusted key. With R also the identity and S =
         // 0, the equation S·B = R + h·A holds for any message, so the refusal can't come from the
         // arithmetic alone. The signature has 64 + 64 = 128 digits and so passes the format
         // check.
         keys = parse_release_keys(kIdentity);
         rs.publish(rs.manifest("0.2.0", kInstaller), kIdentity + std::string(64, '0'));
         return kBad + "ни один зашитый ключ не подписывал";
       },
       Outcome::CheckFailed},
      {"key y = p + 1, R identity, S 0",
       [](ReleaseService& rs, const KeyPair&, std::vector<PublicKey>& keys) {
         // The same signature with the other encoding of the same point, so recognising kIdentity
         // by its bytes would not be enough here.
         keys = parse_release_keys(kYp1);
         rs.publish(rs.manifest("0.2.0", kInstaller), kIdentity + std::string(64, '0'));
         return kBad + "ни один зашитый ключ не подписывал";
       },
       Outcome::CheckFailed},
      {"S + L",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         // L·B is the identity, so S + L satisfies the same equation as S. The refusal depends on
         // requiring S to be below L.
         rs.publish(m, sig_hex(add_order(k.sign(m))));
         return kBad + "ни один зашитый ключ не подписывал";
       },
       Outcome::CheckFailed},
      {"126 digits",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         // One byte short: 63 bytes instead of 64. The 130-digit row is one byte too long, so the
         // two enclose the accepted length.
         rs.publish(m, to_hex(k.sign(m)).substr(0, 126));
         return kBad + "подпись не 128 hex-символов";
       },
       Outcome::CheckFailed},
      {"130 digits",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         rs.publish(m, to_hex(k.sign(m)) + "00");
         return kBad + "подпись не 128 hex-символов";
       },
       Outcome::CheckFailed},
      {"inner space",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         std::string s = to_hex(k.sign(m));
         // All 128 digits are present, so a parser that dropped whitespace everywhere would accept
         // this one. Space is tolerated around the digits, not between them.
         rs.publish(m, s.substr(0, 64) + " " + s.substr(64));
         return kBad + "подпись не 128 hex-символов";
       },
       Outcome::CheckFailed},
      {"1,025-byte signature",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         // 128 digits and 897 spaces make 1,025 bytes. Trimmed, this would be a correct signature,
         // so the length limit has to act on the raw response. The expected text therefore names
         // the URL and does not start with kBad.
         rs.publish(m, to_hex(k.sign(m)) + std::string(1025 - 128, ' '));
         return rs.sig_url() + ": ответ слишком длинный";
       },
       Outcome::CheckFailed},
      {"70,000-byte manifest",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         // Inserts a member before the closing brace, so the manifest stays valid JSON. The text
         // around the padding takes 9 bytes: 8 for the comma, name, colon and opening quote, and 1
         // for the closing quote. For a 300-byte manifest that gives 69,691 letters, and 300 + 9 +
         // 69,691 = 70,000.
         m.insert(m.size() - 1, R"(,"pad":")" + std::string(70000 - m.size() - 9, 'x') + "\"");
         EXPECT_EQ(m.size(), 70000u);
         // The signature covers the full 70,000 bytes, yet the expected refusal is the signature's
         // and not a "too long" text as for the signature response.
         rs.publish_signed(m, k);
         return kBad + "ни один зашитый ключ не подписывал";
       },
       Outcome::CheckFailed},
      {"rollback",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.1.3", kInstaller);
         // The replaced text `"min_from":null` is 15 characters long. 0.1.5 is above the installed
         // 0.1.4, so this manifest could be refused on two grounds, and the expected text fixes
         // that the version comparison is the one reported. The edit comes before signing, so the
         // signature stays valid.
         m.replace(m.find(R"("min_from":null)"), 15, R"("min_from":"0.1.5")");
         rs.publish_signed(m, k);
         return std::string("манифест предлагает версию 0.1.3 ниже установленной 0.1.4");
       },
       Outcome::CheckFailed},
      {"traversal in version",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         // The version matters as a path because it can become part of the saved file name, as in
         // KORVID-Setup-0.2.0.run in the install test below.
         return signed_parse_row(rs, k, rs.manifest("1.0/../../x", kInstaller), "version не номер версии");
       },
       Outcome::CheckFailed},
      {"url 3,000 bytes",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         return signed_parse_row(
             rs, k, manifest_with(rs, setup_json(rs, "/" + std::string(3000, 'a') + ".run", std::to_string(n), good_digest)),
             "setup.url не https-адрес");
       },
       Outcome::CheckFailed},
      {"http url",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = manifest_with(rs, setup_json(rs, "/dl/x.run", std::to_string(n), good_digest));
         // The version comes first in this manifest and holds no URL, so the first match is the
         // one in setup.url. Signing happens afterwards, which leaves the scheme as the one fault.
         m.replace(m.find("https://"), 8, "http://");
         return signed_parse_row(rs, k, m, "setup.url не https-адрес");
       },
       Outcome::CheckFailed},
      {"size 0",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         return signed_parse_row(rs, k, manifest_with(rs, setup_json(rs, "/dl/x.run", "0", good_digest)),
                                 "setup.size вне 1..2^30");
       },
       Outcome::CheckFailed},
      {"size 2^40",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         // 2^40 has its low 32 bits all zero, so the range has to be checked before any narrowing.
         // The accepted sizes run from 1 to 1,073,741,824.
         return signed_parse_row(rs, k, manifest_with(rs, setup_json(rs, "/dl/x.run", "1099511627776", good_digest)),
                                 "setup.size вне 1..2^30");
       },
       Outcome::CheckFailed},
      {"size 1.5",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         // A fraction fails as a type error while the number is read, before the range check,
         // hence a different text from the two rows above.
         return signed_parse_row(rs, k, manifest_with(rs, setup_json(rs, "/dl/x.run", "1.5", good_digest)),
                                 "size: ожидалось целое число");
       },
       Outcome::CheckFailed},
      {"63-digit sha256",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         return signed_parse_row(rs, k,
                                 manifest_with(rs, setup_json(rs, "/dl/x.run", std::to_string(n), good_digest.substr(1))),
                                 "setup.sha256 не 64 hex-символа");
       },
       Outcome::CheckFailed},
      {"duplicate key",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         // Position 1 is just after the opening brace, so 9.9.9 comes before the real version.
         // Refusing the repeat avoids having to choose which of the two counts.
         m.insert(1, R"("version":"9.9.9",)");
         return signed_parse_row(rs, k, m, "ключ version повторён");
       },
       Outcome::CheckFailed},
      {"no setup",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         return signed_parse_row(rs, k, R"({"version":"0.2.0"})", "нет ключа setup");
       },
       Outcome::CheckFailed},
      {"signature 404",
       [](ReleaseService& rs, const KeyPair&, auto&) {
         // Routes the manifest alone. The signature address has no response of its own, so the
         // check fails while fetching it.
         rs.server.route("GET", "/api/v1/releases/latest", FakeResponse::json(rs.manifest("0.2.0", kInstaller)));
         return rs.sig_url() + ": HTTP 404";
       },
       Outcome::CheckFailed},
      {"redirect to http",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         rs.publish_signed(m, k);
         // The release behind the redirect is complete and correctly signed, so the failure comes
         // from the step down from https to http. The text after the bracket is the transport's
         // own reason, which is why this row compares a prefix.
         FakeResponse moved{302, ""};
         moved.headers = {{"Location", "http://127.0.0.1:" + std::to_string(rs.server.port()) + "/plain"}};
         rs.server.script("GET", "/api/v1/releases/latest", moved);
         return rs.manifest_url() + ": нет связи (";
       },
       Outcome::CheckFailed, true},
      {"six redirects",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         rs.publish_signed(rs.manifest("0.2.0", kInstaller), k);
         // Answers every path without a route with one more redirect: /hop3 leads to /hop4, and a
         // path that is not a hop leads to /hop1. The chain has no end, so it stops only when the
         // client gives up.
         rs.server.fallback([base = rs.server.base()](const korvid::test::FakeRequest& r) {
           int hop = r.path.rfind("/hop", 0) == 0 ? std::stoi(r.path.substr(4)) : 0;
           FakeResponse moved{302, ""};
           moved.headers = {{"Location", base + "/hop" + std::to_string(hop + 1)}};
           return moved;
         });
         FakeResponse first{302, ""};
         first.headers = {{"Location", rs.server.base() + "/hop1"}};
         rs.server.script("GET", "/api/v1/releases/latest", first);
         return rs.manifest_url() + ": нет связи (";
       },
       Outcome::CheckFailed, true},
      {"time-out",
       [](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string m = rs.manifest("0.2.0", kInstaller);
         rs.publish_signed(m, k);
         FakeResponse slow = FakeResponse::json(m);
         // The delay has to outlast the limit set by this row's own AgentOptions. The delayed
         // manifest is otherwise valid, so lateness is the one reason to refuse it.
         slow.delay = std::chrono::milliseconds(2500);
         rs.server.script("GET", "/api/v1/releases/latest", slow);
         return rs.manifest_url() + ": нет связи (";
       },
       Outcome::CheckFailed, true, AgentOptions{1, 0, 30}},
      {"body 1 byte short",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         // The manifest promises `n` bytes and the body has n - 1. The digest differs too, but the
         // expected text is about size, so the length is judged first.
         installer_row(rs, k, body_of(kInstaller.substr(1)), good_digest, n);
         return "установщик скачался не полностью: " + std::to_string(n - 1) + " из " + std::to_string(n) + " байт";
       },
       Outcome::DownloadFailed},
      {"body 1 byte long",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         installer_row(rs, k, body_of(kInstaller + "#"), good_digest, n);
         return "установщик скачался не полностью: " + std::to_string(n + 1) + " из " + std::to_string(n) + " байт";
       },
       Outcome::DownloadFailed},
      {"endless body",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         FakeResponse r = body_of(kInstaller);
         // The number of bytes read before the launcher stops is not fixed, so the text is
         // compared up to that number. The size promised by the manifest has to bound the
         // download.
         r.endless = true;
         installer_row(rs, k, r, good_digest, n);
         return std::string("установщик скачался не полностью: ");
       },
       Outcome::DownloadFailed, true},
      {"wrong digest",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         std::string other = kInstaller;
         // Swaps the last '#' for '!', which keeps the length at `n`. The size check passes and
         // the digest has to catch the change. The message shows the first 12 digits of the digest
         // actually computed.
         other.back() = '!';
         installer_row(rs, k, body_of(other), good_digest, n);
         return "SHA-256 установщика не совпал с манифестом: " + sha256_hex(other).substr(0, 12);
       },
       Outcome::DownloadFailed},
      {"Content-Length lie",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         FakeResponse r = body_of(kInstaller);
         // The header announces 100 bytes more than the body holds. The expected text reports n +
         // 100, so the announced length is what gets compared with the manifest.
         r.content_length = n + 100;
         installer_row(rs, k, r, good_digest, n);
         return "установщик скачался не полностью: " + std::to_string(n + 100) + " из " + std::to_string(n) + " байт";
       },
       Outcome::DownloadFailed},
      {"drop mid-body",
       [=](ReleaseService& rs, const KeyPair& k, auto&) {
         FakeResponse r = body_of(kInstaller);
         // The connection ends half-way, which is reported as a read error and not as a short
         // download. Its tail comes from the transport, so only the start is compared.
         r.drop_after = n / 2;
         installer_row(rs, k, r, good_digest, n);
         return std::string("чтение установщика: ");
       },
       Outcome::DownloadFailed, true},
  };
}

// The launcher's own text of the check's failure, as its log line carries it.
std::optional<std::string> check_failure(const korvid::testing::LogCapture& log) {
  // `rfind(lead, 0) == 0` tests whether a line starts with `lead`. The first such line is returned
  // without it; with no such line the result is empty, which the caller turns into a visible
  // mismatch.
  const std::string lead = "launcher: проверка обновлений: ";
  for (const auto& t : log.texts())
    if (t.rfind(lead, 0) == 0) return t.substr(lead.size());
  return std::nullopt;
}

// Each row gets its own service, key pair and folder, so nothing carries over between rows. An
// ASSERT that fails ends the whole test, including the rows still to come, while an EXPECT lets
// the loop go on.
TEST(LauncherSecurity, CraftedReleasesAreRefusedBeforeAnythingRuns) {
  for (const Row& row : refused_rows()) {
    SCOPED_TRACE(row.name);
    ReleaseService rs;
    KeyPair key;
    std::vector<PublicKey> keys{key.public_key()};
    const std::string want = row.setup(rs, key, keys);
    // Capture starts before the launcher exists, so its lines from construction onwards are
    // included.
    korvid::testing::LogCapture log;
    Launcher l(rs.dir.path(), rs.server.base(), keys, row.check);
    l.step();
    std::string got;
    if (row.outcome == Outcome::CheckFailed) {
      EXPECT_FALSE(l.state.offered_release);
      got = check_failure(log).value_or("<no check failure>");
    } else {
      // The download rows need a release that passed the check. This has to be an ASSERT because
      // the offer is dereferenced below.
      ASSERT_TRUE(l.state.offered_release) << check_failure(log).value_or("");
      l.click_banner();
      // The click only moves the state to Downloading; the failure appears after the next step,
      // which must also clear `busy` so that the launcher does not stay blocked.
      EXPECT_EQ(l.state.update_state.kind, UpdateStateKind::Downloading);
      l.step();
      EXPECT_FALSE(l.state.busy);
      ASSERT_EQ(l.state.update_state.kind, UpdateStateKind::Failed);
      got = l.state.update_state.text;
      EXPECT_TRUE(log.contains("launcher: обновление: " + got));
      auto shown = banner_text(*l.state.offered_release, l.state.update_state);
      EXPECT_EQ(shown, "Обновление не скачалось: " + got);
    }
    if (row.prefix) {
      // `substr` from position 0 accepts a text shorter than `want`, so a short message shows up
      // as a mismatch and not as an exception.
      EXPECT_EQ(got.substr(0, want.size()), want);
    } else {
      EXPECT_EQ(got, want);
    }
    // Checked for both outcomes: a refused download may not leave anything under an executable
    // name either.
    EXPECT_TRUE(executables_in(l.update_dir()).empty());
    EXPECT_TRUE(l.spawner->calls.empty());  // no terminal beside it, and no installer run
    EXPECT_TRUE(l.exits.empty());
  }
}

TEST(LauncherSecurity, LibraryAloneTakesSmallOrderForgeriesOurCheckRefusesThem) {
  // The fixture that shows why the launcher checks encodings itself: the library verifies a
  // small-order key with R = identity and S = 0 over any message.
  auto sig = from_hex(kIdentity + std::string(64, '0'));
  for (const std::string& key_hex : {kIdentity, kYp1}) {
    auto key = parse_release_keys(key_hex);
    ASSERT_EQ(key.size(), 1u);
    EVP_PKEY* pk = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key[0].data(), 32);
    ASSERT_NE(pk, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 hashes the message itself; OpenSSL takes the message in
    // the single call that follows.
    EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pk);
    int library = EVP_DigestVerify(ctx, sig.data(), 64, reinterpret_cast<const unsigned char*>("any"), 3);
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(pk);
    // Whether the library accepts this signature depends on its build, so that result is only
    // logged. The assertion is on the strict check, which has to refuse in both cases.
    if (library != 1) GTEST_LOG_(INFO) << "this OpenSSL refuses the forgery itself for " << key_hex;
    EXPECT_FALSE(ed25519_verify_strict(key[0], std::span<const std::uint8_t, 64>(sig.data(), 64), "any"));
  }
}

// Runs known keys, messages and signatures through key derivation, signing and strict
// verification, so that the strictness tested above is shown not to turn away correct signatures.
TEST(LauncherSecurity, Rfc8032VectorsVerify) {
  struct Vector {
    const char *seed, *pub, *msg, *sig;
  };
  const Vector vectors[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
       "24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
       "eeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed2"
       "8dc027beceea1ec40a"},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.pub);
    KeyPair from_seed(from_hex(v.seed));
    EXPECT_EQ(from_seed.public_hex(), v.pub);
    // Messages are given in hex: "af82" stands for the two bytes 0xaf and 0x82, not for four
    // characters. An empty one skips the conversion.
    auto msg_bytes = std::string(v.msg).empty() ? std::vector<std::uint8_t>{} : from_hex(v.msg);
    std::string msg(msg_bytes.begin(), msg_bytes.end());
    // Ed25519 signatures are deterministic, so the result can be compared byte for byte with the
    // published one.
    EXPECT_EQ(to_hex(from_seed.sign(msg)), v.sig);
    auto key = parse_release_keys(v.pub);
    ASSERT_EQ(key.size(), 1u);
    auto sig = from_hex(v.sig);
    EXPECT_TRUE(ed25519_verify_strict(key[0], std::span<const std::uint8_t, 64>(sig.data(), 64), msg));
    // Flips one bit in the R half of the signature; the same key and message must then fail.
    sig[10] ^= 1;
    EXPECT_FALSE(ed25519_verify_strict(key[0], std::span<const std::uint8_t, 64>(sig.data(), 64), msg));
  }
}

// `setup` runs before the launcher exists and so receives a null pointer for it. `before_click`
// runs between the check and the download, when the update folder's path is known but nothing has
// been saved there.
struct PassRow {
  const char* name;
  // Publishes; returns the file name the installer must be saved under.
  std::function<std::string(ReleaseService&, const KeyPair&, Launcher*)> setup;
  std::function<void(Launcher&)> before_click = [](Launcher&) {};
};

TEST(LauncherSecurity, GoodReleasesInstallAndRunWithSilentFlag) {
  const std::string digest = sha256_hex(kInstaller);
  const std::string n = std::to_string(kInstaller.size());
  // Capturing by reference is enough here, since the rows are used up inside this function.
  const std::vector<PassRow> rows = {
      {"upper-case digest",
       [&](ReleaseService& rs, const KeyPair& k, Launcher*) {
         std::string up = digest;
         for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         // Upper case and surrounding spaces are both accepted. The offered release must still
         // carry the digest in lower case and trimmed, as the loop compares it with `digest`.
         rs.publish_signed(manifest_with(rs, setup_json(rs, "/dl/KORVID-0.2.0.run", n, "  " + up + " ")), k);
         return std::string("KORVID-0.2.0.run");
       }},
      {"unknown keys",
       [&](ReleaseService& rs, const KeyPair& k, Launcher*) {
         // Adds unknown members at the top level, inside `setup` and as nested values; they have
         // to be skipped without disturbing the known ones.
         std::string m = R"({"channel":{"a":[1,2,{"b":null}]},"version":"0.2.0","setup":{"arch":"x86_64","url":")" +
                         rs.server.base() + R"(/dl/KORVID-0.2.0.run","size":)" + n + R"(,"sha256":")" + digest +
                         R"(","extra":true},"notes_url":"https://example.invalid/n"})";
         rs.publish_signed(m, k);
         return std::string("KORVID-0.2.0.run");
       }},
      {"array form",
       [&](ReleaseService& rs, const KeyPair& k, Launcher*) {
         // The same data by position: version, then setup as URL, size and digest, then two nulls.
         std::string m = R"(["0.2.0",[")" + rs.server.base() + R"(/dl/KORVID-0.2.0.run",)" + n + R"(,")" + digest +
                         R"("],null,null])";
         rs.publish_signed(m, k);
         return std::string("KORVID-0.2.0.run");
       }},
      {"escaped traversal in the URL name",
       [&](ReleaseService& rs, const KeyPair& k, Launcher*) {
         // The route keeps the escapes, so the request has to arrive with them intact. Decoded,
         // the last part of the URL would climb out of the folder, so the expected name is built
         // from the version instead.
         rs.server.route("GET", "/dl/..%2F..%2Fx.run", FakeResponse::json(kInstaller));
         rs.publish_signed(manifest_with(rs, setup_json(rs, "/dl/..%2F..%2Fx.run", n, digest)), k);
         return std::string("KORVID-Setup-0.2.0.run");
       }},
      {"symlinks planted at the .part and final names",
       [&](ReleaseService& rs, const KeyPair& k, Launcher*) {
         rs.publish_signed(manifest_with(rs, setup_json(rs, "/dl/KORVID-0.2.0.run", n, digest)), k);
         return std::string("KORVID-0.2.0.run");
       },
       [](Launcher& l) {
         // The folder has to be created here because no download has run yet. Writing through
         // either link would change a victim file, so the download must replace the links and
         // leave their targets alone.
         std::filesystem::create_directories(l.update_dir());
         write_file(l.root / "victim-part", "keep me");
         write_file(l.root / "victim-final", "keep me too");
         std::filesystem::create_symlink(l.root / "victim-part", l.update_dir() / "KORVID-0.2.0.run.part");
         std::filesystem::create_symlink(l.root / "victim-final", l.update_dir() / "KORVID-0.2.0.run");
       }},
  };
  for (const PassRow& row : rows) {
    SCOPED_TRACE(row.name);
    ReleaseService rs;
    KeyPair key;
    // Set before `setup`, so a row needs its own route only when its URL differs.
    rs.server.route("GET", "/dl/KORVID-0.2.0.run", FakeResponse::json(kInstaller));
    std::string want_name = row.setup(rs, key, nullptr);
    Launcher l(rs.dir.path(), rs.server.base(), {key.public_key()});
    l.step();
    ASSERT_TRUE(l.state.offered_release);
    EXPECT_EQ(l.state.offered_release->sha256, digest);
    row.before_click(l);
    l.click_banner();
    l.step();
    // An ASSERT, because `calls[0]` is read next; on failure it prints the launcher's own error
    // text.
    ASSERT_EQ(l.spawner->calls.size(), 1u) << l.state.update_state.text;
    EXPECT_EQ(l.spawner->calls[0].program, l.update_dir() / want_name);
    EXPECT_EQ(l.spawner->calls[0].args, std::vector<std::string>{"/S"});
    EXPECT_TRUE(l.spawner->calls[0].detached);
    EXPECT_EQ(l.exits, std::vector<int>{0});
    EXPECT_EQ(read_file(l.update_dir() / want_name), kInstaller);
    // The installer has to be the one executable in the folder, and its .part file must be gone
    // after the rename.
    EXPECT_EQ(executables_in(l.update_dir()), std::vector<std::string>{want_name});
    EXPECT_FALSE(std::filesystem::exists(l.update_dir() / (want_name + ".part")));
    // Only the symlink row creates these files, so the other rows skip the comparison.
    if (std::filesystem::exists(l.root / "victim-part")) {
      EXPECT_EQ(read_file(l.root / "victim-part"), "keep me");
      EXPECT_EQ(read_file(l.root / "victim-final"), "keep me too");
    }
  }
}

// Lets the installer actually run: the script writes its arguments to the marker file, which
// proves that the saved file is executable and receives the flag.
TEST(LauncherSecurity, VerifiedInstallerReallyRunsWithSilentFlag) {
  ReleaseService rs;
  KeyPair key;
  const std::string marker = (rs.dir.path() / "installer-ran").string();
  const std::string installer = installer_script(marker);
  rs.server.route("GET", "/dl/KORVID-0.2.0.run", FakeResponse::json(installer));
  rs.publish_signed(rs.manifest("0.2.0", installer), key);
  Launcher l(rs.dir.path(), rs.server.base(), {key.public_key()});
  l.spawner->real = std::make_shared<PosixSpawner>();
  l.step();
  l.click_banner();
  l.step();
  ASSERT_EQ(l.exits, std::vector<int>{0}) << l.state.update_state.text;
  // The installer runs detached, so there is nothing to wait on. Polls up to 200 times at 10 ms,
  // about 2 seconds, and stops as soon as the marker has content.
  for (int i = 0; i < 200 && read_file(marker).empty(); ++i) ::usleep(10000);
  EXPECT_EQ(read_file(marker), "/S\n");
}

// Calls the download and the start directly instead of through the banner, which opens a gap
// between them for changing the file.
TEST(LauncherSecurity, InstallerChangedAfterTheCheckIsNotRun) {
  ReleaseService rs;
  KeyPair key;
  rs.server.route("GET", "/dl/KORVID-0.2.0.run", FakeResponse::json(kInstaller));
  rs.publish_signed(rs.manifest("0.2.0", kInstaller), key);
  Launcher l(rs.dir.path(), rs.server.base(), {key.public_key()});
  l.step();
  ASSERT_TRUE(l.state.offered_release);
  auto r = installer_download(*l.state.offered_release, l.update_dir(), AgentOptions{0, 5, 5});
  ASSERT_TRUE(r) << r.error().message;
  // Swapped for another file under the same name between the check and the start.
  std::filesystem::remove(r->path);
  // The new file has the same name and the same bytes, so comparing the digest again would not
  // tell them apart. It has to be recognised by the identity recorded at download.
  write_file(r->path, kInstaller);
  // Makes the replacement executable, so that a missing permission can't be the reason it is not
  // started.
  std::filesystem::permissions(r->path, std::filesystem::perms::owner_all);
  EXPECT_FALSE(run_installer(l.state, r->path, r->identity));
  EXPECT_EQ(l.state.update_state.text, "установщик не запущен: файл изменён после проверки");
  EXPECT_TRUE(l.spawner->calls.empty());
}

}  // namespace
}  // namespace korvid::launcher
