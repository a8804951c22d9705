#include "korvid/ui/render/window.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include "korvid/ui/render/geometry.h"
#include "korvid/ui/render/gl_util.h"
#include "korvid/ui/render/gpu.h"
#include "korvid/ui/render/rect_passes.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/log.h"

namespace korvid::ui::render {

const char* surface_status_name(SurfaceStatus s) {
  switch (s) {
    case SurfaceStatus::Success: return "Success";
    case SurfaceStatus::Suboptimal: return "Suboptimal";
    case SurfaceStatus::Timeout: return "Timeout";
    case SurfaceStatus::Occluded: return "Occluded";
    case SurfaceStatus::Outdated: return "Outdated";
    case SurfaceStatus::Lost: return "Lost";
    case SurfaceStatus::Validation: return "Validation";
  }
  return "Unknown";
}

std::size_t MapTextureHash::operator()(std::uint64_t k) const noexcept {
  std::uint64_t h = (k ^ seed) * 0x9e3779b97f4a7c15ull;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

OffscreenTarget::OffscreenTarget(OffscreenTarget&& o) noexcept
    : fbo(std::exchange(o.fbo, 0)), color(std::exchange(o.color, 0)) {}
OffscreenTarget& OffscreenTarget::operator=(OffscreenTarget&& o) noexcept {
  if (this != &o) {
    this->~OffscreenTarget();
    new (this) OffscreenTarget(std::move(o));
  }
  return *this;
}
OffscreenTarget::~OffscreenTarget() {
  if (!SDL_GL_GetCurrentContext()) return;
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (color) glDeleteTextures(1, &color);
}

namespace {

spdlog::logger& ops_log() { return log::get("korvid::ui::render::window::ops"); }
spdlog::logger& render_log() { return log::get("korvid::ui::render::window::window_render"); }

std::size_t fresh_seed() {
  std::random_device rd;
  return (static_cast<std::size_t>(rd()) << 32) ^ rd();
}

Status alloc_offscreen(OffscreenTarget& t, std::uint32_t w, std::uint32_t h) {
  gl_clear_errors();
  if (!t.color) glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (!t.fbo) glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  GLenum st = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (st != GL_FRAMEBUFFER_COMPLETE)
    return Error(ErrorKind::Other, fmt::format("offscreen target incomplete (0x{:04x})", st));
  return gl_check("offscreen target");
}

Result<OsWindow> finish_window(OsWindow w, const GpuContext& gpu, const Clock& clock) {
  auto rp = rect_pipeline_new(gpu);
  if (!rp) return rp.error();
  auto tp = texture_pipeline_new(gpu);
  if (!tp) return tp.error();
  w.rects = std::move(rp).value();
  w.textures = std::move(tp).value();
  w.redraw_started = w.redraw_marked = clock.now();
  w.map_textures = std::unordered_map<std::uint64_t, MapTexture, MapTextureHash>(0, MapTextureHash{fresh_seed()});
  return w;
}

}  // namespace

SdlWindowHandle sdl_window_create(const char* title, int w, int h, bool hidden) {
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (hidden) flags |= SDL_WINDOW_HIDDEN;
  SDL_Window* win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
  if (!win) return nullptr;
  return SdlWindowHandle(win, [](SDL_Window* p) { SDL_DestroyWindow(p); });
}

Result<OsWindow> os_window_try_new(SdlWindowHandle window, const GpuContext& gpu, bool is_main, bool has_title_bar,
                                   const Clock& clock) {
  if (!window) return Error(ErrorKind::Invalid, "не удалось создать surface: нет окна");
  if (!gpu_make_current(gpu, window.get()))
    return Error(ErrorKind::Other, fmt::format("не удалось создать surface: {}", SDL_GetError()));
  OsWindow w;
  int pw = 0, ph = 0;
  SDL_GL_GetDrawableSize(window.get(), &pw, &ph);
  int lw = 0, lh = 0;
  SDL_GetWindowSize(window.get(), &lw, &lh);
  w.scale_factor = lw > 0 && pw > 0 ? static_cast<double>(pw) / lw : 1.0;
  // The default framebuffer's encoding: sRGB when the visual offers it, else what there is.
  GLint enc = GL_LINEAR;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &enc);
  gl_clear_errors();
  w.config.format = enc == GL_SRGB ? SurfaceFormat::Rgba8UnormSrgb : SurfaceFormat::Rgba8Unorm;
  w.config.width = static_cast<std::uint32_t>(std::max(pw, 1));
  w.config.height = static_cast<std::uint32_t>(std::max(ph, 1));
  SDL_GL_SetSwapInterval(1);  // first-in-first-out: wait for the vertical blank
  w.window = std::move(window);
  w.is_main = is_main;
  w.has_title_bar = has_title_bar;
  return finish_window(std::move(w), gpu, clock);
}

OsWindow os_window_new(SdlWindowHandle window, const GpuContext& gpu, bool is_main, bool has_title_bar) {
  auto r = os_window_try_new(std::move(window), gpu, is_main, has_title_bar);
  if (!r) {
    auto& l = ops_log();
    l.critical("{}", r.error().message);
    l.flush();
    std::exit(EXIT_FAILURE);
  }
  return std::move(r).value();
}

Result<OsWindow> os_window_new_offscreen(const GpuContext& gpu, std::uint32_t width, std::uint32_t height) {
  if (!gpu_make_current(gpu, nullptr)) return Error(ErrorKind::Other, "GL context cannot be made current");
  OsWindow w;
  w.config.width = std::max(width, 1u);
  w.config.height = std::max(height, 1u);
  w.offscreen.emplace();
  if (Status s = alloc_offscreen(*w.offscreen, w.config.width, w.config.height); !s) return s.error();
  return finish_window(std::move(w), gpu, system_clock());
}

void window_resize_surface(OsWindow& w, std::uint32_t width, std::uint32_t height, const GpuContext& gpu) {
  if (width == 0 || height == 0) return;
  ops_log().debug("window resize: {}x{} (was {}x{}) main={} scale={}", width, height, w.config.width, w.config.height,
                  w.is_main, w.scale_factor);
  w.config.width = width;
  w.config.height = height;
  if (w.offscreen && gpu_make_current(gpu, nullptr)) {
    if (Status s = alloc_offscreen(*w.offscreen, width, height); !s)
      ops_log().warn("window resize: {}", s.error().message);
  }
}

std::optional<PhysicalPos> window_outer_position(const OsWindow& w) {
  if (!w.window) return std::nullopt;
  SDL_Window* win = w.window.get();
  if (SDL_GetWindowFlags(win) & SDL_WINDOW_MAXIMIZED) {
    SDL_Rect r;
    int d = SDL_GetWindowDisplayIndex(win);
    if (d < 0 || SDL_GetDisplayBounds(d, &r) != 0) return PhysicalPos{0, 0};
    return PhysicalPos{r.x, r.y};
  }
  int x = 0, y = 0, top = 0, left = 0;
  SDL_GetWindowPosition(win, &x, &y);
  if (SDL_GetWindowBordersSize(win, &top, &left, nullptr, nullptr) != 0) top = left = 0;
  return PhysicalPos{x - left, y - top};
}

std::array<float, 2> window_inner_size_logical(const OsWindow& w) {
  double s = w.scale_factor > 0 ? w.scale_factor : 1.0;
  return {static_cast<float>(w.config.width / s), static_cast<float>(w.config.height / s)};
}

void window_toggle_maximize(SDL_Window* window, std::optional<RestoreRect>& restore, bool& maximized) {
  if (!window) return;
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED)) {
    int x = 0, y = 0, wd = 0, ht = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &wd, &ht);
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    int ow = wd + left + right, oh = ht + top + bottom;
    if (ow > 0 && oh > 0)
      restore = RestoreRect{x - left, y - top, static_cast<std::uint32_t>(ow), static_cast<std::uint32_t>(oh)};
    maximized = true;
    SDL_MaximizeWindow(window);
    return;
  }
  SDL_RestoreWindow(window);
  if (auto r = std::exchange(restore, std::nullopt)) {
    SDL_SetWindowPosition(window, r->x, r->y);
    SDL_SetWindowSize(window, static_cast<int>(r->width), static_cast<int>(r->height));
  }
  maximized = false;
}

void window_apply_rounded_region(SDL_Window*) {}

std::optional<Rect> window_dock_area_rect(const OsWindow& w, bool dim_inactive, bool first_frame_done, bool focused) {
  if (!dim_inactive || !first_frame_done || focused) return std::nullopt;
  auto [lw, lh] = window_inner_size_logical(w);
  return dock_area_rect(lw, lh, w.is_main, w.has_title_bar);
}

// ---- window_render ----------------------------------------------------------------------

namespace {

SurfaceStatus acquire(OsWindow& w, const GpuContext& gpu) {
  if (w.next_status_override) return *std::exchange(w.next_status_override, std::nullopt);
  if (!w.window) return gpu_make_current(gpu, nullptr) ? SurfaceStatus::Success : SurfaceStatus::Lost;
  if (SDL_GetWindowFlags(w.window.get()) & SDL_WINDOW_MINIMIZED) return SurfaceStatus::Occluded;
  return gpu_make_current(gpu, w.window.get()) ? SurfaceStatus::Success : SurfaceStatus::Lost;
}

void reconfigure(OsWindow& w, const GpuContext& gpu) {
  ++w.reconfigurations;
  if (w.window && gpu_make_current(gpu, w.window.get())) SDL_GL_SetSwapInterval(1);
  if (w.offscreen && gpu_make_current(gpu, nullptr))
    (void)alloc_offscreen(*w.offscreen, w.config.width, w.config.height);
}

float srgb_to_linear_f(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

void update_images(OsWindow& w, const DrawList& main, const RasterMap& rasters) {
  if (main.images.empty()) {
    w.map_textures.clear();
    return;
  }
  w.texture_instances.clear();
  for (const ImageDraw& im : main.images) w.texture_instances.push_back(texture_instance_from(im));
  texture_vertex_buffer_grow(w.textures, w.texture_instances);
  for (auto it = w.map_textures.begin(); it != w.map_textures.end();) {
    bool used = false;
    for (const ImageDraw& im : main.images) used = used || im.image_key == it->first;
    it = used ? std::next(it) : w.map_textures.erase(it);
  }
  for (const ImageDraw& im : main.images) {
    auto r = rasters.find(im.image_key);
    if (r == rasters.end() || r->second.width != im.width || r->second.height != im.height) continue;
    auto cached = w.map_textures.find(im.image_key);
    if (cached != w.map_textures.end() && cached->second.version == im.version &&
        cached->second.width == r->second.width && cached->second.height == r->second.height)
      continue;
    std::optional<MapTexture> prev;
    if (cached != w.map_textures.end()) {
      prev = std::move(cached->second);
      w.map_textures.erase(cached);
    }
    auto next = heatmap_map_texture_update(w.textures, r->second.width, r->second.height, im.version, r->second.pixels,
                                           std::move(prev));
    if (next) w.map_textures.emplace(im.image_key, std::move(*next));
  }
}

// Every frame's rect plans, kept for their allocations; frames are drawn on one thread.
struct RectScratch {
  RectPlan main, overlay;
  std::vector<std::size_t> image_draws;  // draws of the main plan made before each image
};
RectScratch& rect_scratch() {
  thread_local RectScratch s;
  return s;
}

void capture(OsWindow& w) {
  const std::size_t row = static_cast<std::size_t>(w.config.width) * 4;
  std::vector<std::uint8_t> px(row * w.config.height);
  glReadBuffer(w.offscreen ? GL_COLOR_ATTACHMENT0 : GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(w.config.width), static_cast<GLsizei>(w.config.height), GL_RGBA,
               GL_UNSIGNED_BYTE, px.data());
  w.captured.resize(px.size());
  for (std::uint32_t y = 0; y < w.config.height; ++y)  // GL rows start at the bottom
    std::copy_n(&px[(w.config.height - 1 - y) * row], row, &w.captured[y * row]);
  w.capture_next_frame = false;
}

void draw_text_layer(TextContext& text, bool overlay, const OsWindow& w) {
  Status s = overlay ? text_render_overlay(text, static_cast<int>(w.config.width), static_cast<int>(w.config.height))
                     : text_render_main(text, static_cast<int>(w.config.width), static_cast<int>(w.config.height));
  if (!s) {
    log::get("korvid::ui::render::text::render")
        .warn("text render ({} pass) failed: {}", overlay ? "overlay" : "main", s.error().message);
  }
}

}  // namespace

void window_render(OsWindow& w, const GpuContext& gpu, PackedRgba clear, const DrawList& main,
                   std::span<const RectInstance> overlay, TextContext* text, const RasterMap& rasters) {
  // 1. Acquire.
  SurfaceStatus st = acquire(w, gpu);
  switch (st) {
    case SurfaceStatus::Success:
    case SurfaceStatus::Suboptimal: break;
    case SurfaceStatus::Outdated:
    case SurfaceStatus::Lost: reconfigure(w, gpu); return;
    case SurfaceStatus::Timeout:
    case SurfaceStatus::Occluded:
    case SurfaceStatus::Validation: render_log().warn("surface не готов: {}", surface_status_name(st)); return;
  }
  gl_clear_errors();
  // 2. The target.
  glBindFramebuffer(GL_FRAMEBUFFER, w.offscreen ? w.offscreen->fbo : 0);
  glViewport(0, 0, static_cast<GLsizei>(w.config.width), static_cast<GLsizei>(w.config.height));
  // 3-5. Uniforms and instance uploads, all before any draw.
  pipeline_write_uniforms(w.rects.uniforms, main.target_size[0], main.target_size[1]);
  // The rects in draw-call order, planned around the images they are queued between.
  RectScratch& scratch = rect_scratch();
  RectPlan& plan = scratch.main;
  plan.clear();
  std::vector<std::size_t>& image_draws = scratch.image_draws;
  image_draws.clear();
  // 7. Clear colour to linear. Fills under the whole window become the clear itself: on a
  // software rasteriser a full-window fill costs as much as all the panels' rows.
  float cr = srgb_to_linear_f(rgba_red(clear) / 255.0f), cg = srgb_to_linear_f(rgba_green(clear) / 255.0f),
        cb = srgb_to_linear_f(rgba_blue(clear) / 255.0f), ca = rgba_alpha(clear) / 255.0f;
  float cover[4];
  // Only rects before the first image: one queued before them is covered by them.
  std::span<const RectInstance> leading = main.rects;
  if (!main.images.empty()) leading = leading.first(std::min<std::size_t>(main.images.front().rect_index, leading.size()));
  const std::uint64_t covered = rect_leading_cover(leading, main.target_size[0], main.target_size[1], cover);
  if (covered > 0) {
    cr = cover[0];
    cg = cover[1];
    cb = cover[2];
    ca = cover[3];
  }
  {
    const std::uint64_t n = main.rects.size();
    std::uint64_t drawn = covered;
    for (const ImageDraw& im : main.images) {
      std::uint64_t k = std::min<std::uint64_t>(im.rect_index, n);
      if (k > drawn) rect_plan_append(plan, main.rects, drawn, k - drawn);
      drawn = std::max(drawn, k);
      image_draws.push_back(plan.draws.size());
    }
    if (drawn < n) rect_plan_append(plan, main.rects, drawn, n - drawn);
  }
  RectPlan& over = scratch.overlay;
  over.clear();
  rect_plan_append(over, overlay, 0, overlay.size());
  rect_buffer_upload(w.rects.main, plan.ordered, "rect vertex buffer (main, grown)");
  rect_buffer_upload(w.rects.overlay, over.ordered, "rect vertex buffer (overlay, grown)");
  pipeline_write_uniforms(w.textures.uniforms, main.target_size[0], main.target_size[1]);
  // 6. Images.
  update_images(w, main, rasters);
  // 9. Main pass.
  if (w.config.format == SurfaceFormat::Rgba8UnormSrgb) {
    glEnable(GL_FRAMEBUFFER_SRGB);
  } else {
    glDisable(GL_FRAMEBUFFER_SRGB);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(cr, cg, cb, ca);
  glClear(GL_COLOR_BUFFER_BIT);
  std::size_t done = 0;  // draws of the plan made
  const std::span<const RectDraw> draws = plan.draws;
  for (std::size_t i = 0; i < main.images.size(); ++i) {
    const ImageDraw& im = main.images[i];
    draw_rect_plan(w.rects, w.rects.main, draws.subspan(done, image_draws[i] - done));
    done = image_draws[i];
    if (auto t = w.map_textures.find(im.image_key); t != w.map_textures.end()) {
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      draw_texture_instance(w.textures, t->second, i);
    }
  }
  draw_rect_plan(w.rects, w.rects.main, draws.subspan(done));
  if (text && text->main_prepared) draw_text_layer(*text, false, w);

  // 10. Overlay pass, only with overlay rectangles.
  if (!overlay.empty()) {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    draw_rect_plan(w.rects, w.rects.overlay, over.draws);
    if (text && text->overlay_prepared) draw_text_layer(*text, true, w);
  }
  if (Status s = gl_check("window_render"); !s) render_log().warn("{}", s.error().message);

  // 11. Present.
  if (w.capture_next_frame) capture(w);
  if (w.window) {
    SDL_GL_SwapWindow(w.window.get());
  } else {
    glFlush();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ++w.frames_presented;
}

}  // namespace korvid::ui::render
