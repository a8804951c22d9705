// Any bytes as secrets.bin: the document reader and the Base64 decoder answer with a value or
// an error, never a crash; what parses renders and parses back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvid/settings/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)korvid::settings::base64_decode(text);
  auto file = korvid::settings::parse_secrets_json(text);
  if (file.ok()) {
    auto again = korvid::settings::parse_secrets_json(korvid::settings::render_secrets_json(*file));
    if (!again.ok() || again->connections != file->connections || again->version != file->version) std::abort();
  }
  return 0;
}
