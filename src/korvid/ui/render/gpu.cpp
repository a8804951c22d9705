/*
 * Opens the shared OpenGL context on a hidden window through SDL, describes the adapter and
 * switches the context between windows. gpu_try_init fills a GpuDevice step by step, and the
 * device's destructor undoes whatever steps were reached, so an early return needs no cleanup of
 * its own. The resulting GpuContext shares ownership of the device, which lives until its last
 * holder lets go. Rendering code then picks its target through gpu_make_current.
 */
#include "korvid/ui/render/gpu.h"

#include <cstdlib>
#include <cstring>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include "korvid/util/log.h"

namespace korvid::ui::render {

namespace {
spdlog::logger& gpu_log() { return log::get("korvid::ui::render::gpu"); }

std::string gl_string(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : std::string();
}
}  // namespace

std::string GpuAdapterInfo::debug_text() const {
  return fmt::format("AdapterInfo {{ name: \"{}\", vendor: \"{}\", device_type: {}, driver: \"{}\", backend: {} }}",
                     name, vendor, device_type, driver, backend);
}

// Tears down in reverse order of creation: the context, its window, then the video subsystem.
// Fields still unset are skipped, which lets a half-opened device be destroyed.
GpuDevice::~GpuDevice() {
  if (gl_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_context));
  if (hidden_window) SDL_DestroyWindow(hidden_window);
  if (owns_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Result<GpuContext> gpu_try_init(RendererBackend choice) {
  auto instance = std::make_shared<GpuInstance>();
  // Only OpenGL exists here: "auto" opens it too, the other choices say so and fall back.
  instance->opened = backend_available_for(choice);
  instance->backends = static_cast<std::uint8_t>(instance->opened);
  if (choice == RendererBackend::Vulkan || choice == RendererBackend::Dx12 || choice == RendererBackend::Metal) {
    gpu_log().warn("{} здесь недоступен, используется OpenGL", backend_set_name(backend_set_for(choice)));
  }
  gpu_log().info("GPU backends: {}", backend_set_name(instance->backends));

  auto device = std::make_shared<GpuDevice>();
  // Video that is already running belongs to someone else. Only a successful start here sets
  // owns_video, so the destructor doesn't shut it down under another user.
  if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      return Error(ErrorKind::NotFound, fmt::format("не удалось получить GPU-адаптер: {}", SDL_GetError()));
    device->owns_video = true;
  }
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  device->hidden_window = SDL_CreateWindow("zelk device", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!device->hidden_window)
    return Error(ErrorKind::NotFound, fmt::format("не удалось получить GPU-адаптер: {}", SDL_GetError()));
  // Creating the context also makes it current, which the glGetString and epoxy calls below depend
  // on.
  device->gl_context = SDL_GL_CreateContext(device->hidden_window);
  if (!device->gl_context)
    return Error(ErrorKind::NotFound, fmt::format("не удалось получить GPU-адаптер: {}", SDL_GetError()));

  auto adapter = std::make_shared<GpuAdapterInfo>();
  adapter->name = gl_string(GL_RENDERER);
  adapter->vendor = gl_string(GL_VENDOR);
  adapter->driver = gl_string(GL_VERSION);
  adapter->backend = "Gl";
  // Mesa's software rasterisers are recognised by their renderer name.
  bool software =
      adapter->name.find("llvmpipe") != std::string::npos || adapter->name.find("softpipe") != std::string::npos;
  adapter->device_type = software ? "Cpu" : "Other";
  gpu_log().info("{}", adapter->debug_text());
  // epoxy reports the version as major * 10 + minor, so 33 is 3.3. The adapter is logged first, so
  // a refused one still appears in the log.
  if (epoxy_gl_version() < 33)
    return Error(ErrorKind::Invalid,
                 fmt::format("не удалось создать GPU-устройство: OpenGL {} ниже 3.3", adapter->driver));

  GpuContext ctx;
  ctx.instance = std::move(instance);
  ctx.adapter = std::move(adapter);
  // Copied before `device` is moved from on the next line; in the other order the queue would be
  // null.
  ctx.queue = device;
  ctx.device = std::move(device);
  return ctx;
}

GpuContext gpu_init(RendererBackend choice) {
  auto r = gpu_try_init(choice);
  if (!r) {
    gpu_log().critical("{}", r.error().message);
    // The process ends on the next line, so buffered log output is pushed out first.
    gpu_log().flush();
    std::exit(EXIT_FAILURE);
  }
  return std::move(r).value();
}

bool gpu_make_current(const GpuContext& gpu, SDL_Window* window) {
  if (!gpu.device || !gpu.device->gl_context) return false;
  GpuDevice& d = *gpu.device;
  SDL_Window* next = window ? window : d.hidden_window;
  // Counts changes of target, not calls. A failed switch is counted too, and as it resets
  // `current` to null, the next request counts again even for the same window.
  if (next != d.current) {
    d.current = next;
    ++d.switches;
  }
  const bool made = SDL_GL_MakeCurrent(next, static_cast<SDL_GLContext>(d.gl_context)) == 0;
  if (!made) d.current = nullptr;
  return made;
}

}  // namespace korvid::ui::render
