#include "korvid/app/startup.h"

#include <cstdint>

namespace korvid::app {

std::string symbol_from_args(const std::vector<std::string>& args, std::string_view fallback) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--symbol") continue;
    if (i + 1 >= args.size()) break;
    const std::string& value = args[i + 1];
    if (value.empty() || (value.size() > 1 && value.rfind("--", 0) == 0)) break;
    return value;
  }
  return std::string(fallback);
}

std::string_view renderer_backend_name(uint8_t backend) {
  switch (backend) {
    case 1: return "OpenGL (Glow)";
    case 2: return "Vulkan";
    case 3: return "DirectX 12";
    case 4: return "Metal";
    default: return "Авто";
  }
}

}  // namespace korvid::app
