// One OS window with its GPU surface, its two pipelines and its per-window drawing state,
// and window_render, which turns a finished frame into pixels.
//
// Sections: surface configuration · OsWindow · creation and geometry · frame submission.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "korvid/ui/render/damage.h"
#include "korvid/ui/render/draw_list.h"
#include "korvid/ui/render/frame_stats.h"
#include "korvid/ui/render/pipelines.h"
#include "korvid/ui/render/scroll_areas.h"
#include "korvid/util/clock.h"
#include "korvid/util/result.h"

struct SDL_Window;

namespace korvid::ui::render {

struct GpuContext;
class TextContext;

// ---- surface configuration ----------------------------------------------------------------

enum class SurfaceFormat : std::uint8_t { Rgba8UnormSrgb, Rgba8Unorm };
enum class PresentMode : std::uint8_t { Fifo };
enum class AlphaMode : std::uint8_t { Opaque };

struct SurfaceConfig {
  SurfaceFormat format = SurfaceFormat::Rgba8UnormSrgb;
  std::uint32_t width = 1, height = 1;  // physical pixels, at least 1
  PresentMode present_mode = PresentMode::Fifo;
  std::uint32_t max_frame_latency = 2;
  AlphaMode alpha_mode = AlphaMode::Opaque;
};

// What acquiring the next surface texture gave.
enum class SurfaceStatus : std::uint8_t { Success, Suboptimal, Timeout, Occluded, Outdated, Lost, Validation };
const char* surface_status_name(SurfaceStatus s);

// ---- OsWindow -----------------------------------------------------------------------------

using SdlWindowHandle = std::shared_ptr<SDL_Window>;

// An offscreen colour target standing in for a window's surface (tests, tools).
struct OffscreenTarget {
  std::uint32_t fbo = 0;
  std::uint32_t color = 0;
  OffscreenTarget() = default;
  OffscreenTarget(OffscreenTarget&&) noexcept;
  OffscreenTarget& operator=(OffscreenTarget&&) noexcept;
  ~OffscreenTarget();
};

// The picture a window keeps between frames, so that a frame draws again only the tiles it
// changes. An offscreen window's target is its own picture. An OS window whose driver copies
// boxes of the back buffer to the screen keeps its picture on the screen: a frame draws its
// changed boxes whole into the back buffer and copies just those. Any other OS window keeps it
// in `target` and shows the whole of it every frame.
struct KeptFrame {
  std::optional<OffscreenTarget> target;  // an OS window's picture
  std::uint32_t width = 0, height = 0;    // of `target`, or the back buffer's the driver knows
  DamageTiles tiles;
  std::uint64_t atlas_generation = 0;
  std::optional<bool> screen_kept;  // boxes go to the screen; known after the first frame
  std::uint64_t switches = 0;       // the device's window switches at the last frame shown
  std::vector<ScrollAreaKept> scroll_areas;  // the moving parts of the picture kept
  std::optional<OffscreenTarget> move_scratch;  // what a move copies through
  std::uint32_t move_scratch_width = 0, move_scratch_height = 0;
  // A move taking more copies within the picture than this goes through the scratch target.
  std::size_t move_copies_max = 64;
  // The last frame's share drawn again, and frames shown as boxes (tests, logs).
  std::uint64_t pixels_drawn = 0;
  std::uint64_t partial_frames = 0;
  std::uint64_t box_presents = 0;
  std::uint64_t moves = 0;  // moves of a scrolling part made instead of drawing it
  // A frame whose leading opaque fills write fewer pixels goes without the sRGB switch: its two
  // flushes cost more than the conversions they save (a live book's few rows).
  std::uint64_t bytes_min_pixels = 1u << 17;
  PassPixels pixels;        // the last frame's, pass by pass
  PassPixels pixels_total;  // every frame's since the window was made
};

struct MapTextureHash {
  std::size_t seed = 0;
  std::size_t operator()(std::uint64_t k) const noexcept;
};

struct OsWindow {
  std::vector<TextureInstance> texture_instances;  // scratch, refilled every frame
  SurfaceConfig config;
  Instant redraw_started{}, redraw_marked{};
  SdlWindowHandle window;  // null for an offscreen window
  std::optional<OffscreenTarget> offscreen;
  RectPipeline rects;
  TexturePipeline textures;
  std::unordered_map<std::uint64_t, MapTexture, MapTextureHash> map_textures;
  float cursor[2] = {-1, -1};     // logical pixels; -1, -1 outside
  void* accessibility = nullptr;  // attached by the window synchronisation
  double scale_factor = 1.0;
  bool dock_wants_frame = false;
  bool repaint_pending = false;
  bool redraw_reset = false;
  bool is_main = false;
  bool has_title_bar = false;
  bool shown = false;
  bool animation_pending = false;
  bool slow_animation_pending = false;

  KeptFrame kept;
  // Every frame draws the whole window (tests compare the kept picture with it).
  bool redraw_everything = false;

  // When set, the next frame's pixels are read back (RGBA rows, top first) before presenting.
  bool capture_next_frame = false;
  std::vector<std::uint8_t> captured;
  // Tests force what the next acquire reports.
  std::optional<SurfaceStatus> next_status_override;
  // Frames presented and surface reconfigurations (tests, logs).
  std::uint64_t frames_presented = 0;
  std::uint64_t reconfigurations = 0;
};

// ---- creation and geometry ------------------------------------------------------------------

// Creates the surface and pipelines of a new OS window; the error is the fatal
// "не удалось создать surface" of os_window_new.
Result<OsWindow> os_window_try_new(SdlWindowHandle window, const GpuContext& gpu, bool is_main, bool has_title_bar,
                                   const Clock& clock = system_clock());
OsWindow os_window_new(SdlWindowHandle window, const GpuContext& gpu, bool is_main, bool has_title_bar);
// A window without an OS window: draws into an offscreen sRGB target of w x h.
Result<OsWindow> os_window_new_offscreen(const GpuContext& gpu, std::uint32_t width, std::uint32_t height);

// Makes an SDL window able to hold a surface of the shared device (OpenGL flag set).
SdlWindowHandle sdl_window_create(const char* title, int w, int h, bool hidden);

void window_resize_surface(OsWindow& w, std::uint32_t width, std::uint32_t height, const GpuContext& gpu);
// The screen lost what the window showed (exposed, shown or restored): the next frame draws whole.
void window_front_lost(OsWindow& w);

struct PhysicalPos {
  std::int32_t x = 0, y = 0;
  friend bool operator==(const PhysicalPos&, const PhysicalPos&) = default;
};
std::optional<PhysicalPos> window_outer_position(const OsWindow& w);
std::array<float, 2> window_inner_size_logical(const OsWindow& w);

struct RestoreRect {
  std::int32_t x, y;
  std::uint32_t width, height;
};
void window_toggle_maximize(SDL_Window* window, std::optional<RestoreRect>& restore, bool& maximized);
// Rounded regions are a native-window feature of another platform; X11 windows keep their
// corners to the compositor, so this does nothing here.
void window_apply_rounded_region(SDL_Window* window);

// The veil rectangle of an unfocused window: the dock area, when dimming is on, a frame of the
// window has been completed and it has no focus.
std::optional<Rect> window_dock_area_rect(const OsWindow& w, bool dim_inactive, bool first_frame_done, bool focused);

// ---- frame submission ------------------------------------------------------------------

// One image's pixels, as the caller's raster map holds them.
struct RasterImage {
  std::span<const std::uint8_t> pixels;  // RGBA rows, top first
  std::uint32_t width = 0, height = 0;
};
using RasterMap = std::unordered_map<std::uint64_t, RasterImage>;

void window_render(OsWindow& w, const GpuContext& gpu, PackedRgba clear, const DrawList& main,
                   std::span<const RectInstance> overlay, TextContext* text, const RasterMap& rasters);

}  // namespace korvid::ui::render
