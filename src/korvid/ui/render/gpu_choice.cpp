/*
 * Maps the renderer setting to backend bits, prints such sets and parses the smooth-frames text.
 * The set asked for and the backend opened are separate answers, so a caller can report the
 * difference.
 */
#include "korvid/ui/render/gpu_choice.h"

#include <cstdlib>
#include <cstring>

namespace korvid::ui::render {

std::uint8_t backend_set_for(RendererBackend choice) {
  switch (choice) {
    case RendererBackend::Gl: return static_cast<std::uint8_t>(Backend::Gl);
    case RendererBackend::Vulkan: return static_cast<std::uint8_t>(Backend::Vulkan);
    case RendererBackend::Metal: return static_cast<std::uint8_t>(Backend::Metal);
    case RendererBackend::Auto:
    case RendererBackend::Dx12: break;
  }
  // Auto and Dx12 both leave the switch and share this bit.
  return static_cast<std::uint8_t>(Backend::Dx12);
}

std::string backend_set_name(std::uint8_t set) {
  std::string out = "Backends(";
  bool first = true;
  // Names appear in the order of the calls below, not of the bits: 12 prints "Backends(DX12 | GL)"
  // and 0 prints "Backends()".
  auto add = [&](Backend b, const char* name) {
    if (set & static_cast<std::uint8_t>(b)) {
      if (!first) out += " | ";
      out += name;
      first = false;
    }
  };
  add(Backend::Vulkan, "VULKAN");
  add(Backend::Metal, "METAL");
  add(Backend::Dx12, "DX12");
  add(Backend::Gl, "GL");
  out += ")";
  return out;
}

Backend backend_available_for(RendererBackend) { return Backend::Gl; }

bool smooth_frames_value_on(const char* v) {
  // Unset means on.
  if (!v) return true;
  return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "FALSE") == 0 ||
           std::strcmp(v, "False") == 0);
}

}  // namespace korvid::ui::render
