// Any bytes as a settings file: reading never crashes, and whatever reads is written as a
// document that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvid/settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvid::settings;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvid::Result<SettingsFile> f = parse_settings_file(text);
  if (!f.ok()) return 0;
  korvid::Result<std::string> out = settings_file_text(*f);
  if (!out.ok()) std::abort();
  if (!parse_settings_file(*out).ok()) std::abort();
  return 0;
}
