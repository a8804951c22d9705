/*
 * Derives the card's geometry from the window size in one function without state, then tests
 * points against the result. Callers must build the layout from the same size and banner flag for
 * drawing and for presses. The other functions word the banner from a release and the update
 * state.
 */
#include "launcher/layout.h"

#include <algorithm>

#include <fmt/format.h>

namespace korvid::launcher {

LauncherCardLayout launcher_card_layout(float w, float h, bool banner) {
  LauncherCardLayout l;
  l.w = w;
  l.h = h;
  l.banner = banner;
  l.cw = std::max(w - 2.0f, 1.0f);
  l.ch = std::max(h - 29.0f, 1.0f);
  if (banner) l.ch = std::max(l.ch - kBannerHeight, 1.0f);
  l.iw = l.cw - 44.0f;
  // At 400 x 330, iw is 354 and ch is 301, so 257 passes the limit of 256. With a banner, the
  // height of 356 gives the same ch.
  l.shown = l.iw >= 220.0f && l.ch - 44.0f >= 256.0f;
  l.banner_rect = Rect{1, h - 27.0f, l.cw, kBannerHeight};
  l.message = Rect{23, 204, l.iw, 30};
  // Start gets about 62% of the row: with iw 354, p is 214.52, start spans 31 to 237.52, and exit
  // 245.52 to 377, 8 apart.
  const float p = 0.62f * (l.iw - 8.0f);
  l.exit_button = Rect{31 + p, l.ch - 56.0f, l.iw - 8.0f - p, 32};
  l.start_button = Rect{31, l.ch - 56.0f, p - 8.0f, 32};
  return l;
}

bool in_rect_inclusive(const Rect& r, float x, float y) {
  return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

bool in_close_box(float w, float x, float y) { return x >= w - kCloseBoxWidth && x <= w && y >= 0 && y <= 28; }

bool in_banner(const LauncherCardLayout& l, float x, float y) {
  return l.banner && l.shown && x >= 1 && x <= l.cw + 1 && y >= l.h - 27 && y <= l.h - 1;
}

LauncherHit launcher_hit(const LauncherCardLayout& l, float x, float y) {
  // Tested first because the close box lies inside the title bar, where a press would start a
  // drag.
  if (in_close_box(l.w, x, y)) return LauncherHit::Close;
  if (y < kTitleBarHeight) return LauncherHit::Title;
  if (!l.shown) return LauncherHit::None;
  if (in_banner(l, x, y)) return LauncherHit::Banner;
  if (in_rect_inclusive(l.start_button, x, y)) return LauncherHit::Start;
  if (in_rect_inclusive(l.exit_button, x, y)) return LauncherHit::Exit;
  return LauncherHit::None;
}

std::string installer_size_text(std::uint64_t bytes) {
  // Under a kilobyte in bytes: a whole-kilobyte rounding would show a small file as "0 КБ".
  if (bytes < 1024) return fmt::format("{} Б", bytes);
  // The limit is tested before rounding, so 1048575 bytes reads "1024 КБ".
  if (bytes < 1048576) return fmt::format("{:.0f} КБ", static_cast<double>(bytes) / 1024.0);
  std::string n = fmt::format("{:.1f}", static_cast<double>(bytes) / 1048576.0);
  std::replace(n.begin(), n.end(), '.', ',');
  return n + " МБ";
}

std::string banner_text(const ReleaseInfo& release, const UpdateState& state) {
  switch (state.kind) {
    case UpdateStateKind::Idle:
      return fmt::format("Доступна версия {} · {} — нажмите, чтобы обновить", release.version,
                         installer_size_text(release.size));
    case UpdateStateKind::Downloading:
      return fmt::format("Скачиваем установщик {}…", release.version);
    case UpdateStateKind::Failed:
      return "Обновление не скачалось: " + state.text;
  }
  return {};
}

}  // namespace korvid::launcher
