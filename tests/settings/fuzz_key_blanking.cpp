// Any bytes as a file to set aside: blanking never crashes, and a text that parses gives a
// text that parses with nothing left to blank.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "korvid/settings/files.h"
#include "korvid/settings/toml_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvid::settings;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)blank_key_texts_in_text(text);
  std::string out = blank_key_texts(text);
  if (!toml_parse(text).ok()) return 0;
  if (!toml_parse(out).ok()) std::abort();
  if (blank_key_texts(out) != out) std::abort();
  return 0;
}
