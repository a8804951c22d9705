// The one GPU device all windows share: an OpenGL 3.3 core context (through SDL) living on a
// hidden window, made current on each window's surface in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "korvid/ui/render/gpu_choice.h"
#include "korvid/util/result.h"

struct SDL_Window;

namespace korvid::ui::render {

struct GpuInstance {
  std::uint8_t backends = 0;  // the set the instance was made for
  Backend opened = Backend::Gl;
};

struct GpuAdapterInfo {
  std::string name;    // GL_RENDERER
  std::string vendor;  // GL_VENDOR
  std::string driver;  // GL_VERSION
  std::string device_type;
  std::string backend;
  std::string debug_text() const;
};

// The GL context and the hidden window it was made on. Main thread only.
struct GpuDevice {
  SDL_Window* hidden_window = nullptr;
  void* gl_context = nullptr;  // SDL_GLContext
  bool owns_video = false;     // this device started SDL's video subsystem
  SDL_Window* current = nullptr;  // made current last (null: none, or that failed)
  std::uint64_t switches = 0;     // how often the current window changed
  ~GpuDevice();
};

struct GpuContext {
  std::shared_ptr<const GpuInstance> instance;
  std::shared_ptr<const GpuAdapterInfo> adapter;
  std::shared_ptr<GpuDevice> device;
  std::shared_ptr<GpuDevice> queue;  // GL submits through the context: the same object
};

// Opens the device; the errors are the fatal messages of gpu_init.
Result<GpuContext> gpu_try_init(RendererBackend choice);
// As gpu_try_init, but a failure ends the program.
GpuContext gpu_init(RendererBackend choice);

// Makes the shared context current on a window (or on the hidden window for nullptr).
bool gpu_make_current(const GpuContext& gpu, SDL_Window* window);

}  // namespace korvid::ui::render
