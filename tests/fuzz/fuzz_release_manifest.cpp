// Arbitrary bytes as a release manifest body and as a signature document: the reader, the
// hex decoder and the strict verification accept or refuse them, never crash. Whatever the
// reader accepts holds the data model (a version that cannot leave the update folder, an
// https URL, a bounded size, a 64-digit digest).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/download.h"
#include "launcher/update.h"

namespace kl = korvid::launcher;

// The scheme is case-blind (RFC 3986), as the reader and the HTTP agent take it.
static bool https_scheme(std::string_view url) {
  constexpr std::string_view want = "https://";
  if (url.size() < want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  if (auto m = kl::parse_manifest(body)) {
    if (!kl::version_text_valid(m->version) || m->release.sha256.size() != 64 || m->release.size == 0 ||
        m->release.size > (uint64_t{1} << 30) || !https_scheme(m->release.installer_url))
      std::abort();
    std::string name = kl::installer_file_name(m->release.installer_url, m->version);
    if (name.find('/') != std::string::npos || name.empty() || name.front() == '.') std::abort();
  }
  auto sig = kl::hex_decode(body);
  if (sig && sig->size() == 64) {
    kl::PublicKey key{};
    key[0] = 1;
    (void)kl::ed25519_verify_strict(key, std::span<const uint8_t, 64>(sig->data(), 64), body);
  }
  (void)kl::version_greater(body, "0.1.4");
  return 0;
}
