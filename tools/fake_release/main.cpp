// A release service for the launcher's journeys and screenshots: HTTPS on loopback with a CA
// of its own, a key pair made at start (only the public half leaves the process) and one
// scenario. Prints "ca PATH", "keys HEX", "base URL" and "ready", then serves until its life
// ends or it is stopped.
//
//   fake_release --dir DIR --scenario up-to-date|offer|bad-signature|bad-digest
//                --marker PATH [--life SECONDS] [--installer-kib N] [--pause-ms M]
// The installer is a shell script that writes its arguments to PATH, padded to N KiB (1536)
// and sent in 64 KiB pieces M ms apart (80: about two seconds), so the download can be watched.
#include <openssl/evp.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "support/fake_binance.h"

namespace {

volatile sig_atomic_t g_stop = 0;

std::string hex(const unsigned char* p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

struct Key {
  EVP_PKEY* k = nullptr;
  Key() {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(c);
    EVP_PKEY_keygen(c, &k);
    EVP_PKEY_CTX_free(c);
  }
  ~Key() { EVP_PKEY_free(k); }
  std::string public_hex() const {
    unsigned char pub[32];
    size_t n = sizeof pub;
    EVP_PKEY_get_raw_public_key(k, pub, &n);
    return hex(pub, n);
  }
  std::string sign_hex(const std::string& msg) const {
    unsigned char sig[64];
    size_t n = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, k);
    EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(ctx);
    return hex(sig, n);
  }
};

std::string sha256_hex(const std::string& data) {
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  return hex(md, n);
}

std::string arg(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = arg(argc, argv, "--dir", ".");
  const std::string scenario = arg(argc, argv, "--scenario", "offer");
  const std::string marker = arg(argc, argv, "--marker", "/dev/null");
  const int life = std::stoi(arg(argc, argv, "--life", "80"));
  ::signal(SIGTERM, [](int) { g_stop = 1; });
  ::signal(SIGINT, [](int) { g_stop = 1; });

  const std::string ca = dir + "/ca.pem";
  korvid::test::FakeHttpServer server(std::chrono::seconds(life), ca);
  Key key;
  std::string installer = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + "'\nexit 0\n# ";
  installer.resize(std::stoul(arg(argc, argv, "--installer-kib", "1536")) * 1024, '#');
  korvid::test::FakeResponse body = korvid::test::FakeResponse::json(installer);
  body.headers = {{"Content-Type", "application/octet-stream"}};
  body.piece = 65536;
  body.pause = std::chrono::milliseconds(std::stoi(arg(argc, argv, "--pause-ms", "80")));
  std::string served = installer;
  if (scenario == "bad-digest") {
    served.back() = '!';  // what a tampering mirror would send
    body.body = served;
  }
  server.route("GET", "/downloads/KORVID-0.2.0.run", body);
  const std::string version = scenario == "up-to-date" ? "0.1.4" : "0.2.0";
  const std::string manifest = R"({"version":")" + version + R"(","setup":{"url":")" + server.base() +
                               R"(/downloads/KORVID-0.2.0.run","size":)" + std::to_string(installer.size()) +
                               R"(,"sha256":")" + sha256_hex(installer) + R"("},"min_from":null,"notes_url":null})";
  std::string sig = key.sign_hex(manifest);
  if (scenario == "bad-signature") sig = Key().sign_hex(manifest);  // signed, but not by the trusted key
  server.route("GET", "/api/v1/releases/latest", korvid::test::FakeResponse::json(manifest));
  server.route("GET", "/api/v1/releases/latest.sig", korvid::test::FakeResponse::json(sig + "\n"));
  std::printf("ca %s\nkeys %s\nbase %s\nready\n", ca.c_str(), key.public_hex().c_str(), server.base().c_str());
  std::fflush(stdout);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(life);
  while (!g_stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
