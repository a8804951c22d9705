// decode_print_block on any bytes: never a crash, and what decodes encodes back to the same prints.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvid/core/print_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto prints = korvid::core::decode_print_block(bytes);
  if (!prints) return 0;
  auto again = korvid::core::decode_print_block(korvid::core::encode_print_block(*prints));
  if (!again || *again != *prints) std::abort();
  return 0;
}
