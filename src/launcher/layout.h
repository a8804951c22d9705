// The launcher window's geometry: one computation from the logical size and whether a banner
// is shown serves the cursor shape, the presses and the drawing. Logical pixels.
#pragma once

#include <cstdint>
#include <string>

#include "korvid/ui/render/draw_list.h"
#include "launcher/update.h"

namespace korvid::launcher {

using ui::render::Rect;

inline constexpr float kTitleBarHeight = 28.0f;
inline constexpr float kCloseBoxWidth = 44.0f;
inline constexpr float kBannerHeight = 26.0f;
inline constexpr float kWindowWidth = 400.0f;
inline constexpr float kWindowHeight = 330.0f;
inline constexpr float kWindowHeightWithBanner = 356.0f;

struct LauncherCardLayout {
  float w = 0, h = 0;   // window
  float cw = 0, ch = 0, iw = 0;
  bool banner = false;  // a release is offered
  bool shown = false;   // card (and banner) visible
  Rect banner_rect, message, exit_button, start_button;
};

LauncherCardLayout launcher_card_layout(float w, float h, bool banner);

enum class LauncherHit : std::uint8_t { None, Close, Title, Banner, Start, Exit };

// First match wins: close box, title bar, then (card shown) banner, start and exit buttons.
LauncherHit launcher_hit(const LauncherCardLayout& l, float x, float y);

// Inclusive edges, as the pointer tests of the window use.
bool in_rect_inclusive(const Rect& r, float x, float y);
bool in_close_box(float w, float x, float y);
bool in_banner(const LauncherCardLayout& l, float x, float y);

// "68 Б", "1024 КБ", "1,0 МБ".
std::string installer_size_text(std::uint64_t bytes);

enum class UpdateStateKind : std::uint8_t { Idle, Downloading, Failed };
struct UpdateState {
  UpdateStateKind kind = UpdateStateKind::Idle;
  std::string text;  // Failed only
};

std::string banner_text(const ReleaseInfo& release, const UpdateState& state);

}  // namespace korvid::launcher
