// The renderer setting and the process-wide smooth-frames switch. No GPU calls here.
#pragma once

#include <cstdint>
#include <string>

namespace korvid::ui::render {

enum class RendererBackend : std::uint8_t { Auto = 0, Gl = 1, Vulkan = 2, Dx12 = 3, Metal = 4 };

enum class Backend : std::uint8_t { Vulkan = 1, Metal = 2, Dx12 = 4, Gl = 8 };

// The backend set asked for by the setting: one backend per value, "auto" the same as "dx12".
std::uint8_t backend_set_for(RendererBackend choice);
// Printed form of a backend set, e.g. "Backends(GL)".
std::string backend_set_name(std::uint8_t set);
// What this build can open: OpenGL for every choice.
Backend backend_available_for(RendererBackend choice);

// Only the exact texts "0", "false", "FALSE" and "False" switch smooth frames off.
bool smooth_frames_value_on(const char* value);

}  // namespace korvid::ui::render
