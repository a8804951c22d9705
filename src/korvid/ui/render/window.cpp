// A window's GL surface and its frame.
// Index: surfaces and offscreen targets; window creation and the OS window; window_render: images;
// rect planning and damage; targets, kept pictures and present.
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
#include "korvid/ui/render/present.h"
#include "korvid/ui/render/rect_passes.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/util/log.h"

namespace korvid::ui::render {

// ---- surfaces and offscreen targets ----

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

Status alloc_offscreen(OffscreenTarget& t, std::uint32_t w, std::uint32_t h, bool srgb = true) {
  gl_clear_errors();
  if (!t.color) glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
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

// ---- window creation and the OS window ----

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
  w.kept.tiles.forget();
  if (w.offscreen && gpu_make_current(gpu, nullptr)) {
    if (Status s = alloc_offscreen(*w.offscreen, width, height); !s)
      ops_log().warn("window resize: {}", s.error().message);
  }
}

void window_front_lost(OsWindow& w) { w.kept.tiles.forget(); }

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

// ---- window_render: images ----

namespace {

SurfaceStatus acquire(OsWindow& w, const GpuContext& gpu) {
  if (w.next_status_override) return *std::exchange(w.next_status_override, std::nullopt);
  if (!w.window) return gpu_make_current(gpu, nullptr) ? SurfaceStatus::Success : SurfaceStatus::Lost;
  if (SDL_GetWindowFlags(w.window.get()) & SDL_WINDOW_MINIMIZED) return SurfaceStatus::Occluded;
  return gpu_make_current(gpu, w.window.get()) ? SurfaceStatus::Success : SurfaceStatus::Lost;
}

void reconfigure(OsWindow& w, const GpuContext& gpu) {
  ++w.reconfigurations;
  w.kept.tiles.forget();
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
      prev.emplace(std::move(cached->second));
      w.map_textures.erase(cached);
    }
    auto next = heatmap_map_texture_update(w.textures, r->second.width, r->second.height, im.version, r->second.pixels,
                                           std::move(prev));
    if (next) w.map_textures.emplace(im.image_key, std::move(*next));
  }
}

// ---- rect planning and damage ----

// One draw of a box: its clear, a draw of its rects or overlay rects, an image, its glyphs.
struct FrameStep {
  enum class Kind : std::uint8_t { Clear, Rects, Image, Text, OverlayRects, OverlayText };
  Kind kind = Kind::Rects;
  std::size_t box = 0;
  std::size_t index = 0;     // the plan's draw or the image
  std::uint32_t program = 0;  // steps of one program in a row switch nothing
};

// Every frame's rect plans, kept for their allocations; frames are drawn on one thread.
struct RectScratch {
  RectPlan main, overlay;
  std::vector<std::size_t> image_draws;  // per box: draws of the main plan made before each image
  std::vector<std::size_t> main_ends, overlay_ends;  // per box: the end of its draws
  std::vector<RectInstance> culled_main, culled_overlay;
  std::vector<std::uint64_t> image_at;  // where each image comes among the rects drawn
  std::vector<bool> image_paints;       // whether each image paints in the box at hand
  std::vector<std::optional<std::array<float, 3>>> unders;  // per image: the fill it lies on, if known
  std::vector<PixelBox> main_px, overlay_px;  // the pixels each rect may touch, as the tiles took them
  std::vector<TextRunPixels> main_glyph_px, overlay_glyph_px;  // the pixels each text run may touch
  std::vector<GlyphSpan> main_glyphs, overlay_glyphs;  // the runs of glyphs drawn, box after box
  std::vector<std::size_t> main_glyph_ends, overlay_glyph_ends;  // per box: the end of its runs
  std::vector<std::size_t> lead_ends;  // per box: the end of its draws made before the others
  std::vector<FrameStep> steps, ordered_steps;  // the draws after those, box after box and interleaved
  std::vector<std::size_t> step_ends, step_heads;  // per box: the end of its steps; its lane
  std::vector<std::vector<FrameStep>> lanes;       // the steps of each lane, in order
};

// What a frame's moving parts make of the kept picture: the moves, and what the next frame keeps.
struct FrameMoves {
  std::vector<ScrollMove> moves;
  std::vector<ScrollAreaKept> kept;
};
RectScratch& rect_scratch() {
  thread_local RectScratch s;
  return s;
}

// The logical box a rect instance's quad covers (a capsule's quad grows around its segment).
std::array<float, 4> rect_box(const RectInstance& r) {
  const float mode = r.shape[0];
  if (mode > 1.5f && mode < 2.5f) {
    const float pad = std::max(r.shape[1], 0.5f) + 1.0f;
    return {std::min(r.pos[0], r.size[0]) - pad, std::min(r.pos[1], r.size[1]) - pad,
            std::max(r.pos[0], r.size[0]) + pad, std::max(r.pos[1], r.size[1]) + pad};
  }
  return {r.pos[0], r.pos[1], r.pos[0] + r.size[0], r.pos[1] + r.size[1]};
}

// Adds the rects to the tiles (those of a moving part to its own), and the pixels each may touch
// to `px` (one for each).
void add_rects(DamageTiles& tiles, ScrollFrame& moving, std::span<const RectInstance> rects, std::uint64_t seed,
               PixelBox* px, bool overlay) {
  for (const RectInstance& r : rects) {
    const auto b = rect_box(r);
    *px = tiles.pixels(b[0], b[1], b[2], b[3]);
    std::uint64_t hash = damage_hash(&r, sizeof r, seed);
    if (!moving.take_rect(r, *px, hash, overlay)) tiles.add(*px, hash);
    ++px;
  }
}

// The rects of items[first, ...) whose pixels `px` reach `box`, in their order (a rounded box
// whose outline misses the box as its inner fill); with `images`, where each image comes among
// them (after those queued before it).
void cull_rects(std::span<const RectInstance> items, std::span<const PixelBox> px, std::size_t first,
                const PixelBox& box, float scale, std::vector<RectInstance>& out, std::span<const ImageDraw> images,
                std::vector<std::uint64_t>& image_at) {
  out.clear();
  image_at.clear();
  std::size_t im = 0;
  for (std::size_t i = first; i < items.size(); ++i) {
    for (; im < images.size() && images[im].rect_index <= i; ++im) image_at.push_back(out.size());
    if (!DamageTiles::reaches(px[i], box)) continue;
    out.push_back(rect_rounded_as_fill(items[i], box, scale).value_or(items[i]));
  }
  for (; im < images.size(); ++im) image_at.push_back(out.size());
}

// Appends the draws of rects[first, ...) with the images placed at `image_at` to the plan. An
// image that paints nothing in the box (`paints` false) splits nothing: it takes the place of the
// next image that does, or the plan's end.
void plan_rects(RectPlan& plan, std::span<const RectInstance> rects, std::uint64_t first,
                const std::vector<std::uint64_t>& image_at, const std::vector<bool>& paints,
                std::vector<std::size_t>& image_draws) {
  const std::uint64_t n = rects.size();
  std::uint64_t drawn = std::min<std::uint64_t>(first, n);
  std::size_t placed = image_draws.size();
  for (std::size_t i = 0; i < image_at.size(); ++i) {
    image_draws.push_back(0);
    if (!paints[i]) continue;
    const std::uint64_t k = std::min<std::uint64_t>(image_at[i], n);
    if (k > drawn) rect_plan_append(plan, rects, drawn, k - drawn);
    drawn = std::max(drawn, k);
    for (; placed < image_draws.size(); ++placed) image_draws[placed] = plan.draws.size();
  }
  if (drawn < n) rect_plan_append(plan, rects, drawn, n - drawn);
  for (; placed < image_draws.size(); ++placed) image_draws[placed] = plan.draws.size();
}

// Whether an image of the frame paints in `box` of a partial frame: it has its texture and
// reaches the box.
bool image_paints(const OsWindow& w, const ImageDraw& im, const PixelBox& box) {
  return w.map_textures.contains(im.image_key) &&
         DamageTiles::reaches(w.kept.tiles.pixels(im.pos[0], im.pos[1], im.pos[0] + im.size[0], im.pos[1] + im.size[1]),
                              box);
}

// Per image, the colour of the opaque fill it lies on wholly (the clear's when nothing else lies
// under it), so that it is blended over it in its shader and written unblended; known only on an
// sRGB target, where the blend is made in linear light either way.
void image_unders(const OsWindow& w, const DrawList& main, std::uint64_t covered, const float cover[4],
                  std::vector<std::optional<std::array<float, 3>>>& unders) {
  unders.assign(main.images.size(), std::nullopt);
  if (w.config.format != SurfaceFormat::Rgba8UnormSrgb) return;
  std::optional<std::array<float, 3>> below;
  if (cover[3] == 1.0f && linear_is_srgb_levels(cover)) below = std::array<float, 3>{cover[0], cover[1], cover[2]};
  for (std::size_t i = 0; i < main.images.size(); ++i) {
    const ImageDraw& im = main.images[i];
    if (!w.map_textures.contains(im.image_key)) continue;
    const float quad[4] = {im.pos[0], im.pos[1], im.pos[0] + im.size[0], im.pos[1] + im.size[1]};
    unders[i] = rect_fill_under(main.rects, covered, im.rect_index, quad, below);
  }
}

// Every draw of the frame in drawing order, as the tiles see them: the clear (with the fills
// it stands for), the main rects with the images between them, the main text, the overlay
// rects and the overlay text; each only when the render below draws it. Returns what the moving
// parts make of the kept picture.
FrameMoves frame_damage(OsWindow& w, const float clear[4], std::uint64_t covered, const DrawList& main,
                        std::span<const RectInstance> overlay, const TextContext* text) {
  DamageTiles& tiles = w.kept.tiles;
  const float scale = main.target_size[0] > 0 ? static_cast<float>(w.config.width) / main.target_size[0] : 1.0f;
  tiles.begin(w.config.width, w.config.height, scale);
  RectScratch& scratch = rect_scratch();
  ScrollFrame moving;
  moving.begin(main.scrolls, scale, static_cast<int>(w.config.width), static_cast<int>(w.config.height),
               w.kept.scroll_areas);
  const float clear_key[5] = {clear[0], clear[1], clear[2], clear[3],
                              w.config.format == SurfaceFormat::Rgba8UnormSrgb ? 1.0f : 0.0f};
  tiles.add_everywhere(damage_hash(clear_key, sizeof clear_key, 0x636cu));
  const std::span<const RectInstance> rects = main.rects;
  scratch.main_px.resize(rects.size());
  scratch.overlay_px.resize(overlay.size());
  std::uint64_t at = std::min<std::uint64_t>(covered, rects.size());
  for (const ImageDraw& im : main.images) {
    const std::uint64_t k = std::max(at, std::min<std::uint64_t>(im.rect_index, rects.size()));
    add_rects(tiles, moving, rects.subspan(at, k - at), 0x6d72u, scratch.main_px.data() + at, false);
    at = k;
    auto t = w.map_textures.find(im.image_key);
    if (t == w.map_textures.end()) continue;  // not drawn
    const auto& under = scratch.unders[static_cast<std::size_t>(&im - main.images.data())];
    const float over[4] = {under ? 1.0f : 0.0f, under ? (*under)[0] : 0, under ? (*under)[1] : 0, under ? (*under)[2] : 0};
    const std::uint64_t shown[3] = {t->second.version, t->second.width,
                                    t->second.height ^ (damage_hash(over, sizeof over, 0x756eu) << 32)};
    const PixelBox px = tiles.pixels(im.pos[0], im.pos[1], im.pos[0] + im.size[0], im.pos[1] + im.size[1]);
    moving.add_foreign(px);
    // Where the image stands among the frame's rects is not what it paints: each tile's chain
    // holds it in its place among the draws there. (With the count of every rect queued before it
    // in its hash, a list growing a row anywhere above drew the whole image again.)
    ImageDraw painted = im;
    painted.rect_index = 0;
    tiles.add(px, damage_hash(shown, sizeof shown, damage_hash(&painted, sizeof painted, 0x696du)));
  }
  add_rects(tiles, moving, rects.subspan(at), 0x6d72u, scratch.main_px.data() + at, false);
  scratch.main_glyph_px.clear();
  scratch.overlay_glyph_px.clear();
  auto taker = [&](bool over) -> TextRunTaker {
    if (moving.empty()) return {};
    return [&moving, text, over](const TextRunPixels& run, std::uint64_t& hash) {
      return moving.take_run(run.box, hash, over,
                             [&](float origin) { return text_run_moved_hash(*text, over, run, origin); });
    };
  };
  if (text && text->main_prepared) text_damage_add(*text, false, tiles, scratch.main_glyph_px, taker(false));
  if (!overlay.empty()) {
    add_rects(tiles, moving, overlay, 0x6f72u, scratch.overlay_px.data(), true);
    if (text && text->overlay_prepared) text_damage_add(*text, true, tiles, scratch.overlay_glyph_px, taker(true));
  }
  moving.force_damage(tiles);
  return FrameMoves{moving.moves(), moving.kept()};
}

// Each copy to the screen is a round trip to the display: boxes that overlap (a moved part and
// the rows drawn in it) are copied as one when their union adds little.
void join_overlapping(std::vector<PixelBox>& boxes) {
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < boxes.size() && !joined; ++i)
      for (std::size_t j = i + 1; j < boxes.size() && !joined; ++j) {
        const PixelBox& a = boxes[i];
        const PixelBox& b = boxes[j];
        if (!DamageTiles::reaches(a, b)) continue;
        const PixelBox u = box_union(a, b);
        if (u.area() * 10 > (a.area() + b.area()) * 11) continue;
        boxes[i] = u;
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
      }
  }
}

// Moves through a scratch target (a copy within one framebuffer must not overlap): two copies
// of each box; false when the scratch target cannot be made.
bool move_through_scratch(OsWindow& w, std::uint32_t target, std::span<const ScrollMove> moves) {
  if (moves.empty()) return true;
  int need_w = 0, need_h = 0;
  for (const ScrollMove& m : moves) {
    need_w = std::max(need_w, m.box.x1 - m.box.x0);
    need_h = std::max(need_h, m.box.y1 - m.box.y0);
  }
  KeptFrame& k = w.kept;
  if (!k.move_scratch || k.move_scratch_width < static_cast<std::uint32_t>(need_w) ||
      k.move_scratch_height < static_cast<std::uint32_t>(need_h)) {
    if (!k.move_scratch) k.move_scratch.emplace();
    k.move_scratch_width = static_cast<std::uint32_t>(need_w);
    k.move_scratch_height = static_cast<std::uint32_t>(need_h);
    if (Status s = alloc_offscreen(*k.move_scratch, k.move_scratch_width, k.move_scratch_height,
                                   w.config.format == SurfaceFormat::Rgba8UnormSrgb);
        !s) {
      render_log().warn("move scratch: {}", s.error().message);
      k.move_scratch.reset();
      k.move_scratch_width = k.move_scratch_height = 0;
      return false;
    }
  }
  const int H = static_cast<int>(w.config.height);
  for (const ScrollMove& m : moves) {
    const int bw = m.box.x1 - m.box.x0, bh = m.box.y1 - m.box.y0 - std::abs(m.dy);
    const int from = m.dy > 0 ? m.box.y0 : m.box.y0 - m.dy, to = from + m.dy;  // top rows, screen order
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, k.move_scratch->fbo);
    glBlitFramebuffer(m.box.x0, H - from - bh, m.box.x1, H - from, 0, 0, bw, bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, k.move_scratch->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, bw, bh, m.box.x0, H - to - bh, m.box.x1, H - to, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    ++k.moves;
    k.pixels.moved += 2 * static_cast<std::uint64_t>(bw) * static_cast<std::uint64_t>(bh);
  }
  return true;
}

// Moves the kept picture inside each box by its rows: within the picture itself, in copies that
// do not overlap (a driver can copy such bytes as memory), or through a scratch target when the
// move would take more copies than the window's cap; false when the scratch cannot be made.
bool make_moves(OsWindow& w, std::uint32_t target, std::span<const ScrollMove> moves) {
  if (moves.empty()) return true;
  KeptFrame& k = w.kept;
  const int H = static_cast<int>(w.config.height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  std::vector<ScrollMove> through;
  for (const ScrollMove& m : moves) {
    const std::vector<RowCopy> copies = move_row_copies(m.box.y0, m.box.y1, m.dy);
    const int bw = m.box.x1 - m.box.x0;
    if (copies.size() > k.move_copies_max) {
      through.push_back(m);
      continue;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    // Read and written in the texture's own encoding (the bytes come back as they were), a
    // driver copies its bytes; the window's back buffer holds plain bytes either way.
    if (target != 0 && w.config.format == SurfaceFormat::Rgba8UnormSrgb) glEnable(GL_FRAMEBUFFER_SRGB);
    for (const RowCopy& c : copies) {  // GL counts rows from the bottom
      glBlitFramebuffer(m.box.x0, H - c.from - c.rows, m.box.x1, H - c.from, m.box.x0, H - c.to - c.rows, m.box.x1,
                        H - c.to, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      k.pixels.moved += static_cast<std::uint64_t>(bw) * static_cast<std::uint64_t>(c.rows);
    }
    glDisable(GL_FRAMEBUFFER_SRGB);
    ++k.moves;
  }
  const bool made = move_through_scratch(w, target, through);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  return made;
}

// ---- targets, kept pictures and present ----

// The framebuffer the frame draws into: an offscreen window's own; the back buffer (0) of a
// window whose screen keeps the picture; else the window's kept target (made again for a new
// size), or 0 with `kept` false when that cannot be made, and the frame then draws everything
// straight into the window. A back buffer keeps nothing: drivers need not keep it across a
// swap or a change of the current window, so only boxes drawn whole go from it to the screen.
std::uint32_t kept_target(OsWindow& w, const GpuContext& gpu, bool& kept) {
  kept = true;
  if (w.offscreen) return w.offscreen->fbo;
  KeptFrame& k = w.kept;
  if (!k.screen_kept) k.screen_kept = window_can_present_boxes(w.window.get());
  if (*k.screen_kept) {
    k.target.reset();
    if (k.width != w.config.width || k.height != w.config.height) {
      // A software driver reads a window's new size only when it is made current again (or
      // swapped, which these frames seldom are): bind another window and this one again.
      gpu_make_current(gpu, nullptr);
      gpu_make_current(gpu, w.window.get());
      k.width = w.config.width;
      k.height = w.config.height;
    }
    // Another window was current since (its surface may have replaced this one's), or the
    // frame is read back from the back buffer: all of it is drawn.
    if (k.switches != gpu.device->switches || w.capture_next_frame) k.tiles.forget();
    return 0;
  }
  if (k.target && k.width == w.config.width && k.height == w.config.height) return k.target->fbo;
  k.tiles.forget();
  if (!k.target) k.target.emplace();
  if (Status s = alloc_offscreen(*k.target, w.config.width, w.config.height,
                                 w.config.format == SurfaceFormat::Rgba8UnormSrgb);
      !s) {
    render_log().warn("kept frame: {}", s.error().message);
    k.target.reset();
    k.width = k.height = 0;
    kept = false;
    return 0;
  }
  k.width = w.config.width;
  k.height = w.config.height;
  return k.target->fbo;
}

// Copies the kept picture to the window's back buffer as it is (no colour conversion).
void show_kept(const OsWindow& w) {
  const auto W = static_cast<GLint>(w.config.width), H = static_cast<GLint>(w.config.height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, w.kept.target->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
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

// 1. Acquire: false when this frame is not drawn (the surface reconfigured or not ready).
bool surface_ready(OsWindow& w, const GpuContext& gpu) {
  SurfaceStatus st = acquire(w, gpu);
  switch (st) {
    case SurfaceStatus::Success:
    case SurfaceStatus::Suboptimal: return true;
    case SurfaceStatus::Outdated:
    case SurfaceStatus::Lost: reconfigure(w, gpu); return false;
    case SurfaceStatus::Timeout:
    case SurfaceStatus::Occluded:
    case SurfaceStatus::Validation: render_log().warn("surface не готов: {}", surface_status_name(st)); return false;
  }
  return false;
}

// 7. The clear colour in linear light. Fills under the whole window become the clear itself: on a
// software rasteriser a full-window fill costs as much as all the panels' rows. Returns how many
// leading rects the clear covers.
std::uint64_t frame_cover(PackedRgba clear, const DrawList& main, float cover[4]) {
  cover[0] = srgb_to_linear_f(rgba_red(clear) / 255.0f);
  cover[1] = srgb_to_linear_f(rgba_green(clear) / 255.0f);
  cover[2] = srgb_to_linear_f(rgba_blue(clear) / 255.0f);
  cover[3] = rgba_alpha(clear) / 255.0f;
  // Only rects before the first image: one queued before them is covered by them.
  std::span<const RectInstance> leading = main.rects;
  if (!main.images.empty()) leading = leading.first(std::min<std::size_t>(main.images.front().rect_index, leading.size()));
  float leading_cover[4];
  const std::uint64_t covered = rect_leading_cover(leading, main.target_size[0], main.target_size[1], leading_cover);
  if (covered > 0) std::copy_n(leading_cover, 4, cover);
  return covered;
}

// The boxes this frame draws: the changed tiles', or the whole window when most of it changed
// (scissors save nothing then).
std::vector<PixelBox> frame_boxes(OsWindow& w, bool& partial) {
  const PixelBox whole{0, 0, static_cast<int>(w.config.width), static_cast<int>(w.config.height)};
  std::vector<PixelBox> boxes = w.kept.tiles.changed(6);
  long long area = 0;
  for (const PixelBox& b : boxes) area += b.area();
  partial = area * 4 < whole.area() * 3;
  if (!partial) boxes = {whole};
  w.kept.pixels_drawn = static_cast<std::uint64_t>(partial ? area : whole.area());
  if (partial) ++w.kept.partial_frames;
  return boxes;
}

// The clear of a box as an opaque fill on whole logical pixels around it (the scissor keeps it to
// the box): the opaque fills over it cut it to what they leave.
RectInstance clear_fill(const PixelBox& box, const float color[4], float scale) {
  const float x0 = std::floor(static_cast<float>(box.x0) / scale), y0 = std::floor(static_cast<float>(box.y0) / scale);
  const float x1 = std::ceil(static_cast<float>(box.x1) / scale), y1 = std::ceil(static_cast<float>(box.y1) / scale);
  return make_rect_instance(x0, y0, x1 - x0, y1 - y0, LinearColor{color[0], color[1], color[2], color[3]});
}

// The rects in draw-call order, planned around the images they are queued between; each box has a
// plan of its own, of the rects that reach it, led by the box's clear when `clear` is given.
RectScratch& plan_boxes(OsWindow& w, const DrawList& main, std::span<const RectInstance> overlay,
                        std::uint64_t covered, const std::vector<PixelBox>& boxes, const float* clear, float scale) {
  RectScratch& scratch = rect_scratch();
  RectPlan& plan = scratch.main;
  RectPlan& over = scratch.overlay;
  plan.clear();
  over.clear();
  scratch.image_draws.clear();
  scratch.main_ends.clear();
  scratch.overlay_ends.clear();
  for (const PixelBox& box : boxes) {
    cull_rects(main.rects, scratch.main_px, covered, box, scale, scratch.culled_main, main.images, scratch.image_at);
    if (clear) {
      scratch.culled_main.insert(scratch.culled_main.begin(), clear_fill(box, clear, scale));
      for (std::uint64_t& at : scratch.image_at) ++at;
    }
    scratch.image_paints.clear();
    for (const ImageDraw& im : main.images) scratch.image_paints.push_back(image_paints(w, im, box));
    // An image written unblended hides what lies under it.
    for (std::size_t i = 0; i < main.images.size(); ++i) {
      if (!scratch.unders[i] || !scratch.image_paints[i]) continue;
      const ImageDraw& im = main.images[i];
      const float quad[4] = {im.pos[0], im.pos[1], im.pos[0] + im.size[0], im.pos[1] + im.size[1]};
      const auto at = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(scratch.image_at[i], scratch.culled_main.size()));
      scratch.culled_main.insert(scratch.culled_main.begin() + at, rect_cover_only(quad));
      for (std::size_t j = i + 1; j < main.images.size(); ++j) ++scratch.image_at[j];
    }
    plan_rects(plan, scratch.culled_main, 0, scratch.image_at, scratch.image_paints, scratch.image_draws);
    cull_rects(overlay, scratch.overlay_px, 0, box, scale, scratch.culled_overlay, {}, scratch.image_at);
    rect_plan_append(over, scratch.culled_overlay, 0, scratch.culled_overlay.size());
    scratch.main_ends.push_back(plan.draws.size());
    scratch.overlay_ends.push_back(over.draws.size());
  }
  rect_buffer_upload(w.rects.main, plan.ordered, "rect vertex buffer (main, grown)");
  rect_buffer_upload(w.rects.overlay, over.ordered, "rect vertex buffer (overlay, grown)");
  return scratch;
}

// The boxes the frame draws, with the moving parts moved first (the boxes are drawn over the
// moved picture); `shown` gets what the screen is to be given, the moved parts too.
std::vector<PixelBox> moved_frame_boxes(OsWindow& w, std::uint32_t target, std::vector<ScrollMove> moves, bool& partial,
                                        std::vector<PixelBox>& shown) {
  std::vector<PixelBox> boxes = frame_boxes(w, partial);
  if (!partial) moves.clear();
  if (!make_moves(w, target, moves)) {
    w.kept.tiles.forget();
    moves.clear();
    boxes = frame_boxes(w, partial);
  }
  shown = boxes;
  for (const ScrollMove& m : moves) shown.push_back(m.box);
  join_overlapping(shown);
  return boxes;
}

// Shows the drawn frame: the kept picture copied to the back buffer, then the changed boxes or
// a swap; false when the boxes could not be shown.
bool present(OsWindow& w, std::uint32_t target, bool partial, const std::vector<PixelBox>& boxes) {
  if (!w.offscreen && target != 0) show_kept(w);
  if (w.capture_next_frame) capture(w);
  bool shown = true;
  if (!w.window) {
    glFlush();
  } else if (partial && w.kept.screen_kept.value_or(false)) {
    shown = window_present_boxes(w.window.get(), boxes, static_cast<int>(w.config.height));
    if (shown) ++w.kept.box_presents;
  } else {
    SDL_GL_SwapWindow(w.window.get());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return shown;
}

// The scissor of a box of a partial frame; none for a whole one.
void scissor_to(const OsWindow& w, const PixelBox& box, bool partial) {
  if (!partial) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(box.x0, static_cast<GLint>(w.config.height) - box.y1, box.x1 - box.x0, box.y1 - box.y0);
}

// Whether every rect's colour is made of sRGB levels, whose bytes the encoding writes exactly.
bool levels_only(std::span<const RectInstance> rects) {
  return std::all_of(rects.begin(), rects.end(), [](const RectInstance& r) { return linear_is_srgb_levels(r.color); });
}

// Draws each box's leading opaque draws (its clear and the fills nothing drawn before them lies
// under) with the target's sRGB encoding off, their colours given as the bytes the encoding would
// write (only colours of sRGB levels, so each pixel is the one the encoding would give): a
// software rasteriser writes such pixels without the float conversions. One switch off
// and one back for the whole frame, each costing the rasteriser a flush: a frame whose leading
// draws write fewer pixels than the window's bytes_min_pixels draws them with the others.
// Returns, per box, the end of the draws made (none unless `draw`).
const std::vector<std::size_t>& draw_leading_opaque(const OsWindow& w, RectScratch& scratch,
                                                    const std::vector<PixelBox>& boxes, bool partial,
                                                    std::size_t images, bool draw, float scale,
                                                    RectDrawState& state) {
  std::vector<std::size_t>& lead = scratch.lead_ends;
  lead.clear();
  if (!draw) {
    lead.assign(boxes.size(), 0);
    return lead;
  }
  const std::span<const RectDraw> draws = scratch.main.draws;
  std::uint64_t pixels = 0;
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const std::size_t from = b == 0 ? 0 : scratch.main_ends[b - 1];
    const std::size_t until = images > 0 ? scratch.image_draws[b * images] : scratch.main_ends[b];
    std::size_t k = from;
    // A box over an earlier one draws whole after it: its translucent draws would else blend over
    // the earlier box's in their common pixels.
    const bool alone = std::none_of(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(b),
                                    [&](const PixelBox& o) { return DamageTiles::reaches(o, boxes[b]); });
    while (alone && k < until && (draws[k].pass == RectPass::Solid || draws[k].pass == RectPass::InnerSolid) &&
           levels_only(std::span<const RectInstance>(scratch.main.ordered).subspan(draws[k].first, draws[k].count)))
      pixels += rect_draw_pixels(scratch.main.ordered, draws[k++], boxes[b], scale);
    lead.push_back(k);
  }
  if (pixels < w.kept.bytes_min_pixels) {
    lead.assign(boxes.size(), 0);
    return lead;
  }
  glDisable(GL_FRAMEBUFFER_SRGB);
  glEnable(GL_BLEND);
  state.blending = true;
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const std::size_t from = b == 0 ? 0 : scratch.main_ends[b - 1];
    if (lead[b] == from) continue;
    scissor_to(w, boxes[b], partial);
    draw_rect_plan(w.rects, w.rects.main, draws.subspan(from, lead[b] - from), true, state);
  }
  glEnable(GL_FRAMEBUFFER_SRGB);
  return lead;
}

std::uint32_t step_program(FrameStep::Kind kind, std::size_t pass_or_under) {
  switch (kind) {
    case FrameStep::Kind::Rects:
    case FrameStep::Kind::OverlayRects:
      return 1 + static_cast<std::uint32_t>(pass_or_under);
    case FrameStep::Kind::Image:
      return 32 + static_cast<std::uint32_t>(pass_or_under);
    case FrameStep::Kind::Text:
    case FrameStep::Kind::OverlayText:
      return 64;
    case FrameStep::Kind::Clear:
      break;
  }
  return 0;
}

// The frame's draws after the leading opaque ones, each box's in its own order. Boxes that share
// no pixel draw under their own scissors, so their steps may interleave: a step goes after one of
// the same program wherever one is next in a box, since a software rasteriser copies its whole
// shading state into the frame at each switch of program. Boxes that overlap keep box order.
const std::vector<FrameStep>& frame_steps(const OsWindow& w, RectScratch& scratch, const std::vector<PixelBox>& boxes,
                                          bool partial, const DrawList& main, const std::vector<std::size_t>& lead,
                                          bool no_overlay, const TextContext* text, bool clear_fills) {
  std::vector<FrameStep>& all = scratch.steps;
  std::vector<std::size_t>& ends = scratch.step_ends;
  all.clear();
  ends.clear();
  const std::span<const RectDraw> draws = scratch.main.draws, over_draws = scratch.overlay.draws;
  const std::size_t images = main.images.size();
  std::size_t done = 0, over_done = 0;
  auto rects = [&](FrameStep::Kind kind, std::span<const RectDraw> d, std::size_t b, std::size_t& from,
                   std::size_t until) {
    for (; from < until; ++from)
      all.push_back({kind, b, from, step_program(kind, static_cast<std::size_t>(d[from].pass))});
  };
  auto glyphs = [&](FrameStep::Kind kind, std::size_t b, bool over_pass) {
    if (!text || !(over_pass ? text->overlay_prepared : text->main_prepared)) return;
    if (!partial) {
      all.push_back({kind, b, 0, step_program(kind, 0)});
      return;
    }
    // A box's spans are one draw.
    const auto& span_ends = over_pass ? scratch.overlay_glyph_ends : scratch.main_glyph_ends;
    if (span_ends[b] > (b == 0 ? 0 : span_ends[b - 1])) all.push_back({kind, b, 0, step_program(kind, 0)});
  };
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    done = std::max(done, lead[b]);
    if (!clear_fills) all.push_back({FrameStep::Kind::Clear, b, 0, 0});
    for (std::size_t i = 0; i < images; ++i) {
      rects(FrameStep::Kind::Rects, draws, b, done, scratch.image_draws[b * images + i]);
      // An image away from the box costs a draw and paints nothing there.
      const ImageDraw& im = main.images[i];
      if ((!partial || image_paints(w, im, boxes[b])) && w.map_textures.contains(im.image_key))
        all.push_back({FrameStep::Kind::Image, b, i, step_program(FrameStep::Kind::Image, scratch.unders[i] ? 1 : 0)});
    }
    rects(FrameStep::Kind::Rects, draws, b, done, scratch.main_ends[b]);
    glyphs(FrameStep::Kind::Text, b, false);
    if (!no_overlay) {
      rects(FrameStep::Kind::OverlayRects, over_draws, b, over_done, scratch.overlay_ends[b]);
      glyphs(FrameStep::Kind::OverlayText, b, true);
    }
    over_done = scratch.overlay_ends[b];
    ends.push_back(all.size());
  }
  // Lanes: boxes that overlap, joined, keep box order among themselves; lanes share no pixel.
  std::vector<std::size_t>& lane = scratch.step_heads;
  lane.resize(boxes.size());
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    lane[b] = b;
    for (std::size_t o = 0; o < b; ++o)
      if (DamageTiles::reaches(boxes[o], boxes[b])) {
        const std::size_t from = lane[b], to = std::min(lane[b], lane[o]), other = std::max(lane[b], lane[o]);
        for (std::size_t& l : lane)
          if (l == other || l == from) l = to;
      }
  }
  std::vector<std::vector<FrameStep>>& lanes = scratch.lanes;
  for (auto& l : lanes) l.clear();
  if (lanes.size() < boxes.size()) lanes.resize(boxes.size());
  for (std::size_t b = 0; b < boxes.size(); ++b)
    lanes[lane[b]].insert(lanes[lane[b]].end(), all.begin() + static_cast<std::ptrdiff_t>(b == 0 ? 0 : ends[b - 1]),
                          all.begin() + static_cast<std::ptrdiff_t>(ends[b]));
  // Interleaved: from the lanes' heads, the next of the program in use, else of the program most
  // heads wait for (the earliest lane's among equals).
  std::vector<FrameStep>& out = scratch.ordered_steps;
  out.clear();
  std::vector<std::size_t> head(boxes.size(), 0);
  auto waiting = [&](std::size_t l) { return head[l] < lanes[l].size(); };
  std::optional<std::uint32_t> program;
  while (out.size() < all.size()) {
    std::optional<std::size_t> pick;
    for (std::size_t l = 0; l < boxes.size() && !pick; ++l)
      if (waiting(l) && program == lanes[l][head[l]].program) pick = l;
    if (!pick) {
      std::size_t most = 0;
      for (std::size_t l = 0; l < boxes.size(); ++l) {
        if (!waiting(l)) continue;
        std::size_t n = 0;
        for (std::size_t o = 0; o < boxes.size(); ++o)
          n += waiting(o) && lanes[o][head[o]].program == lanes[l][head[l]].program ? 1 : 0;
        if (n > most) {
          most = n;
          pick = l;
        }
      }
    }
    const FrameStep& st = lanes[*pick][head[*pick]++];
    program = st.program;
    out.push_back(st);
  }
  return out;
}

// Draws the steps in their order, each under its box's scissor; false when the text failed.
bool draw_frame_steps(OsWindow& w, const RectScratch& scratch, const std::vector<FrameStep>& steps,
                      const std::vector<PixelBox>& boxes, bool partial, const DrawList& main, TextContext* text,
                      RectDrawState& rect_state) {
  const std::span<const RectDraw> draws = scratch.main.draws, over_draws = scratch.overlay.draws;
  std::optional<std::size_t> scissored;
  bool text_failed = false;
  // On, whatever the leading opaque draws left: the state must say so, or a solid fill next
  // would keep blending on.
  glEnable(GL_BLEND);
  rect_state.blending = true;
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (const FrameStep& st : steps) {
    if (scissored != st.box) {
      scissor_to(w, boxes[st.box], partial);
      scissored = st.box;
    }
    switch (st.kind) {
      case FrameStep::Kind::Clear:
        glClear(GL_COLOR_BUFFER_BIT);
        break;
      case FrameStep::Kind::Rects:
      case FrameStep::Kind::OverlayRects: {
        const bool over_pass = st.kind == FrameStep::Kind::OverlayRects;
        const std::span<const RectDraw> d = over_pass ? over_draws : draws;
        draw_rect_plan(w.rects, over_pass ? w.rects.overlay : w.rects.main, d.subspan(st.index, 1), false,
                       rect_state);
        break;
      }
      case FrameStep::Kind::Image: {
        if (!rect_state.blending) glEnable(GL_BLEND);
        rect_state.invalidate();
        const ImageDraw& im = main.images[st.index];
        draw_texture_instance(w.textures, w.map_textures.find(im.image_key)->second, st.index,
                              scratch.unders[st.index] ? scratch.unders[st.index]->data() : nullptr);
        break;
      }
      case FrameStep::Kind::Text:
      case FrameStep::Kind::OverlayText: {
        if (!rect_state.blending) glEnable(GL_BLEND);
        rect_state.invalidate();
        if (text_failed) break;
        const bool over_pass = st.kind == FrameStep::Kind::OverlayText;
        static constexpr GlyphSpan kAll[1] = {{0, SIZE_MAX}};
        std::span<const GlyphSpan> spans = kAll;
        if (partial) {
          const auto& ends = over_pass ? scratch.overlay_glyph_ends : scratch.main_glyph_ends;
          const std::size_t from = st.box == 0 ? 0 : ends[st.box - 1];
          spans = std::span<const GlyphSpan>(over_pass ? scratch.overlay_glyphs : scratch.main_glyphs)
                      .subspan(from, ends[st.box] - from);
        }
        if (Status s = text_render_spans(*text, over_pass, spans, w.kept.pixels.glyph_quads); !s) {
          log::get("korvid::ui::render::text::render")
              .warn("text render ({} pass) failed: {}", over_pass ? "overlay" : "main", s.error().message);
          text_failed = true;
        }
        break;
      }
    }
  }
  glBindVertexArray(0);
  if (!rect_state.blending) glEnable(GL_BLEND);
  return !text_failed;
}

// What the frame's passes shade, box by box, into the window's counts.
void count_pixels(OsWindow& w, const RectScratch& scratch, const std::vector<PixelBox>& boxes, bool partial,
                  const DrawList& main, const TextContext* text, float scale, bool cleared) {
  PassPixels& px = w.kept.pixels;
  std::size_t done = 0, over_done = 0;
  for (std::size_t b = 0; b < boxes.size(); ++b) {
    const PixelBox& box = boxes[b];
    px.boxes += static_cast<std::uint64_t>(box.area());
    if (cleared) px.clear += static_cast<std::uint64_t>(box.area());
    auto rects = [&](const RectPlan& plan, std::size_t& from, std::size_t until, std::size_t lead) {
      for (; from < until; ++from) {
        const RectDraw& d = plan.draws[from];
        const std::uint64_t n = rect_draw_pixels(plan.ordered, d, box, scale);
        (d.pass == RectPass::Solid || d.pass == RectPass::InnerSolid ? px.opaque : px.blended) += n;
        if (from < lead) px.bytes += n;
      }
    };
    rects(scratch.main, done, scratch.main_ends[b], scratch.lead_ends[b]);
    rects(scratch.overlay, over_done, scratch.overlay_ends[b], 0);
    for (const ImageDraw& im : main.images)
      if (w.map_textures.contains(im.image_key))
        px.image += quad_pixels(im.pos[0], im.pos[1], im.pos[0] + im.size[0], im.pos[1] + im.size[1], box, scale);
    if (!text) continue;
    for (const bool over : {false, true}) {
      if (!(over ? text->overlay_prepared : text->main_prepared)) continue;
      if (!partial) {
        px.glyphs += text_span_pixels(*text, over, GlyphSpan{0, SIZE_MAX}, box, scale);
        continue;
      }
      const auto& all = over ? scratch.overlay_glyphs : scratch.main_glyphs;
      const auto& ends = over ? scratch.overlay_glyph_ends : scratch.main_glyph_ends;
      for (std::size_t i = b == 0 ? 0 : ends[b - 1]; i < ends[b]; ++i) px.glyphs += text_span_pixels(*text, over, all[i], box, scale);
    }
  }
  w.kept.pixels_total += px;
}

}  // namespace

void window_render(OsWindow& w, const GpuContext& gpu, PackedRgba clear, const DrawList& main,
                   std::span<const RectInstance> overlay, TextContext* text, const RasterMap& rasters) {
  w.kept.pixels = {};
  if (!surface_ready(w, gpu)) return;
  gl_clear_errors();
  // 2. The target.
  bool kept = false;
  const std::uint32_t target = kept_target(w, gpu, kept);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, static_cast<GLsizei>(w.config.width), static_cast<GLsizei>(w.config.height));
  // 3-5. Uniforms and instance uploads, all before any draw.
  pipeline_write_uniforms(w.rects.uniforms, main.target_size[0], main.target_size[1]);
  float cover[4];
  const std::uint64_t covered = frame_cover(clear, main, cover);
  // 6. Images, then which tiles the frame changes against the kept picture.
  update_images(w, main, rasters);
  image_unders(w, main, covered, cover, rect_scratch().unders);
  FrameMoves moving = frame_damage(w, cover, covered, main, overlay, text);
  const std::uint64_t atlas = text ? text_atlas_generation(*text) : 0;
  if (atlas != w.kept.atlas_generation || !kept || w.redraw_everything) w.kept.tiles.forget();
  w.kept.atlas_generation = atlas;
  bool partial = false;
  std::vector<PixelBox> shown;
  const std::vector<PixelBox> boxes = moved_frame_boxes(w, target, std::move(moving.moves), partial, shown);
  const float scale = main.target_size[0] > 0 ? static_cast<float>(w.config.width) / main.target_size[0] : 1.0f;
  // An opaque clear is drawn as a fill, cut where opaque fills cover it; else it is a clear.
  const bool clear_fills = cover[3] == 1.0f && scale > 0;
  RectScratch& scratch = plan_boxes(w, main, overlay, covered, boxes, clear_fills ? cover : nullptr, scale);
  pipeline_write_uniforms(w.textures.uniforms, main.target_size[0], main.target_size[1]);
  // 9. Main pass.
  if (w.config.format == SurfaceFormat::Rgba8UnormSrgb) {
    glEnable(GL_FRAMEBUFFER_SRGB);
  } else {
    glDisable(GL_FRAMEBUFFER_SRGB);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glClearColor(cover[0], cover[1], cover[2], cover[3]);
  if (partial && text && text->main_prepared)
    text_glyphs_reaching(scratch.main_glyph_px, boxes, scratch.main_glyphs, scratch.main_glyph_ends);
  if (partial && text && text->overlay_prepared)
    text_glyphs_reaching(scratch.overlay_glyph_px, boxes, scratch.overlay_glyphs, scratch.overlay_glyph_ends);
  // 8. With the clear a fill on an sRGB target, the opaque draws that lead each box first.
  RectDrawState rect_state;
  const std::vector<std::size_t>& lead =
      draw_leading_opaque(w, scratch, boxes, partial, main.images.size(),
                          clear_fills && w.config.format == SurfaceFormat::Rgba8UnormSrgb, scale, rect_state);
  const std::vector<FrameStep>& steps = frame_steps(w, scratch, boxes, partial, main, lead, overlay.empty(), text,
                                                    clear_fills);
  const bool text_ok = draw_frame_steps(w, scratch, steps, boxes, partial, main, text, rect_state);
  w.kept.pixels.draws += rect_state.draws;
  w.kept.pixels.switches += rect_state.switches;
  glDisable(GL_SCISSOR_TEST);
  count_pixels(w, scratch, boxes, partial, main, text, scale, !clear_fills);
  const Status drawn = gl_check("window_render");
  if (!drawn) render_log().warn("{}", drawn.error().message);
  // What the kept picture holds after a failed draw is not what the tiles say.
  if (drawn && text_ok && kept) {
    w.kept.tiles.commit();
    w.kept.scroll_areas = std::move(moving.kept);
  } else {
    w.kept.tiles.forget();
  }

  // 11. Present. Not shown: the screen holds the frame before, and the next one draws whole.
  if (!present(w, target, partial, shown)) {
    w.kept.tiles.forget();
    return;
  }
  if (gpu.device) w.kept.switches = gpu.device->switches;
  ++w.frames_presented;
}

}  // namespace korvid::ui::render
