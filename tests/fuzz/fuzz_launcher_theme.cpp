// Arbitrary bytes as the launcher's theme.toml: a theme or a refusal, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/theme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)korvid::launcher::parse_launcher_theme(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
