// A loopback release service for the launcher: the fake HTTP server in its TLS mode, a key
// pair made here (the launcher only ever sees its public half), signing, SHA-256, and a
// launcher state whose workers run inline and whose spawns and exit are recorded.
#pragma once

#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/download.h"
#include "launcher/state.h"
#include "support/fake_binance.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvid::launcher::testing {

// Provides what the launcher tests need of a release server and of the system around the launcher.
// ReleaseService serves a manifest with its signature over TLS, KeyPair makes the signatures, and
// RecordingSpawner notes each program start. Launcher ties these to a state whose workers run
// inline, so a test publishes a release, builds a Launcher, steps it and presses the banner
// without waiting for threads.
inline std::string to_hex(const std::vector<std::uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

// Malformed hex gives an empty vector instead of an error, so a mistyped constant shows up only
// where the bytes are used.
inline std::vector<std::uint8_t> from_hex(std::string_view h) { return hex_decode(h).value_or(std::vector<std::uint8_t>{}); }

// An Ed25519 key pair, made fresh or from a 32-byte seed.
class KeyPair {
 public:
  KeyPair() {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(c);
    // Allocates the key because key_ starts as null.
    EVP_PKEY_keygen(c, &key_);
    EVP_PKEY_CTX_free(c);
  }
  // A seed of any length but 32 leaves key_ null.
  explicit KeyPair(const std::vector<std::uint8_t>& seed)
      : key_(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size())) {}
  ~KeyPair() { EVP_PKEY_free(key_); }
  // The key is freed by the destructor, so a copy would free it twice.
  KeyPair(const KeyPair&) = delete;
  KeyPair& operator=(const KeyPair&) = delete;

  PublicKey public_key() const {
    PublicKey k{};
    // Goes in as the buffer's capacity and comes back as the length written.
    size_t n = k.size();
    EVP_PKEY_get_raw_public_key(key_, k.data(), &n);
    return k;
  }
  std::string public_hex() const {
    auto k = public_key();
    return to_hex({k.begin(), k.end()});
  }
  std::vector<std::uint8_t> sign(std::string_view msg) const {
    // An Ed25519 signature is always 64 bytes.
    std::vector<std::uint8_t> sig(64);
    size_t n = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing. It therefore signs the whole
    // message in one call, without update steps.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig.data(), &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }

 private:
  EVP_PKEY* key_ = nullptr;
};

inline std::string sha256_hex(std::string_view data) {
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  return to_hex(std::vector<std::uint8_t>(md, md + n));
}

inline std::string installer_script(const std::string& marker) {
  // The script writes its arguments to the marker file, one per line, so the file shows both that
  // it ran and with what. The path stands in single quotes and must not contain one.
  return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + "'\n";
}

struct RecordingSpawner final : Spawner {
  struct Call {
    std::filesystem::path program;
    std::vector<std::string> args;
    bool detached;
  };
  std::vector<Call> calls;
  std::shared_ptr<Spawner> real;  // when set, the call is made for real too
  Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                      bool detached) override {
    // Recorded before the real call, so a spawn that fails is counted too.
    calls.push_back({program, args, detached});
    if (real) return real->spawn(program, args, detached);
    // No process stands behind this number.
    return pid_t{4242};
  }
};

inline std::string read_file(const std::filesystem::path& p) {
  // A missing file reads as an empty string, the same as an empty one.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& p, std::string_view data) {
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the data can be read by the next
  // line.
  std::ofstream(p, std::ios::binary) << data;
}

// Regular files with an execute bit in a folder (none when it does not exist).
inline std::vector<std::string> executables_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // A directory that cannot be opened sets ec, and the loop ends before it looks at an entry.
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    // lstat does not follow links, so a link to an executable is not counted. One execute bit of
    // the three is enough.
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0)
      out.push_back(it->path().filename().string());
  }
  return out;
}

class ReleaseService {
 public:
  ReleaseService()
      : server(std::chrono::seconds(60), (dir / "ca.pem").string()), ca_env("KORVID_TEST_CA_FILE", (dir / "ca.pem").c_str()) {}

  std::string manifest_url() const { return server.base() + "/api/v1/releases/latest"; }
  std::string sig_url() const { return server.base() + "/api/v1/releases/latest.sig"; }

  // A manifest document for this server's installer route.
  std::string manifest(const std::string& version, const std::string& installer, const std::string& path = "/dl/KORVID-0.2.0.run") const {
    // Size and hash are taken from the given bytes, so the manifest is true only if the test
    // serves those same bytes at the path.
    return R"({"version":")" + version + R"(","setup":{"url":")" + server.base() + path + R"(","size":)" +
           std::to_string(installer.size()) + R"(,"sha256":")" + sha256_hex(installer) + R"("},"min_from":null})";
  }
  // The two bodies are served as given, so a test can pair a manifest with a signature that does
  // not belong to it.
  void publish(const std::string& manifest_body, const std::string& sig_body) {
    server.route("GET", "/api/v1/releases/latest", korvid::test::FakeResponse::json(manifest_body));
    server.route("GET", "/api/v1/releases/latest.sig", korvid::test::FakeResponse::json(sig_body));
  }
  void publish_signed(const std::string& manifest_body, const KeyPair& key) {
    // The signature covers the exact bytes of the body: a changed space would break it. It is
    // served as hex text with a newline at the end.
    publish(manifest_body, to_hex(key.sign(manifest_body)) + "\n");
  }

  // Must stay first: the server and the environment variable are built from its path, and it is
  // destroyed after them.
  korvid::testing::TempDir dir;
  korvid::test::FakeHttpServer server;
  korvid::testing::ScopedEnv ca_env;
};

// A launcher whose release check and download run inline on the calling thread.
struct Launcher {
  std::filesystem::path root, config_dir, bin_dir;
  std::shared_ptr<RecordingSpawner> spawner = std::make_shared<RecordingSpawner>();
  std::vector<int> exits;
  LauncherState state;

  Launcher(const std::filesystem::path& root_dir, const std::string& base, std::vector<PublicKey> keys,
           AgentOptions check = AgentOptions::release_check(), AgentOptions download = {0, 5, 5})
      : root(root_dir), config_dir(root_dir / "base" / "config"), bin_dir(root_dir / "bin") {
    std::filesystem::create_directories(config_dir);
    std::filesystem::create_directories(bin_dir);
    LauncherSeams seams;
    seams.spawner = spawner;
    seams.self_exe = [bin = bin_dir]() -> Result<std::filesystem::path> { return bin / "KorvidLogin"; };
    // Holds the address of this Launcher, so the object must not be copied or moved.
    seams.exit_process = [this](int status) { exits.push_back(status); };
    // The worker has finished when the call that started it returns. Its results still wait in the
    // queue until the next step.
    seams.start_thread = [](std::function<void()> f) { f(); };
    seams.service_address = base;
    seams.keys = std::move(keys);
    seams.check_agent = check;
    seams.download_agent = download;
    state = new_launcher_state(config_dir, std::move(seams));
    // Tall enough for the banner from the start, so click_banner finds it without a window to
    // resize.
    state.logical_size = {kWindowWidth, kWindowHeightWithBanner};
  }
  std::filesystem::path update_dir() const { return root / "base" / "update"; }
  LauncherWake step() {
    return launcher_handle_event(state, std::chrono::steady_clock::now());
  }
  // A press on the banner, as the user accepts the offer.
  void click_banner() {
    // Worked out from the current state, so the offer must already have been taken in by a step.
    auto l = launcher_card_layout(state.logical_size[0], state.logical_size[1], state.offered_release.has_value());
    launcher_press(state, l.banner_rect.x + l.banner_rect.w / 2, l.banner_rect.y + l.banner_rect.h / 2);
  }
};

}  // namespace korvid::launcher::testing
