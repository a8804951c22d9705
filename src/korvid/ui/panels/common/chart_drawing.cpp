#include "korvid/ui/panels/common/chart_drawing.h"

namespace korvid::ui::panels::common {

const std::array<DrawingKindInfo, kDrawingKindCount> kDrawingKinds = {{
    {"TrendLine", "trend", "Тренд", 2},
    {"HorizontalLine", "horizontal", "Горизонталь", 1},
    {"VerticalLine", "vertical", "Вертикаль", 1},
    {"Rectangle", "rectangle", "Прямоугольник", 2},
    {"Fibonacci", "fibonacci", "Фибоначчи", 2},
    {"ElliotWave", "elliott", "Волны", 3},
    {"Ray", "ray", "Луч", 2},
    {"ExtendedLine", "extended", "Продлённая линия", 2},
    {"HorizontalRay", "hray", "Горизонтальный луч", 1},
    {"CrossLine", "cross", "Перекрестие", 1},
    {"ParallelChannel", "channel", "Канал", 3},
    {"Arrow", "arrow", "Стрелка", 2},
    {"Text", "text", "Текст", 1},
    {"Measure", "measure", "Измерение", 2},
    {"VolumeProfile", "vprofile", "Профиль объёма", 2},
    {"VolumeProfileDynamic", "vprofile_dynamic", "Динамический профиль", 2},
    {"VolumeProfileWindow", "vprofile_window", "Профиль-окно", 2},
}};

namespace {
const DrawingKindInfo& info(DrawingKind k) { return kDrawingKinds[static_cast<uint8_t>(k)]; }
}  // namespace

std::optional<DrawingKind> drawing_kind_from_code(uint8_t code) {
  if (code >= kDrawingKindCount) return std::nullopt;
  return static_cast<DrawingKind>(code);
}

std::optional<DrawingKind> drawing_kind_from_key(std::string_view key) {
  for (size_t i = 0; i < kDrawingKinds.size(); ++i) {
    if (kDrawingKinds[i].key == key) return static_cast<DrawingKind>(i);
  }
  return std::nullopt;
}

std::string_view drawing_kind_key(DrawingKind k) { return info(k).key; }
std::string_view drawing_kind_title(DrawingKind k) { return info(k).title; }
std::string_view drawing_kind_name(DrawingKind k) { return info(k).name; }
uint8_t drawing_kind_min_points(DrawingKind k) { return info(k).min_points; }

bool is_volume_profile(DrawingKind k) {
  return k == DrawingKind::VolumeProfile || k == DrawingKind::VolumeProfileDynamic ||
         k == DrawingKind::VolumeProfileWindow;
}

ProfileSide default_profile_side(DrawingKind k) {
  return k == DrawingKind::VolumeProfile ? ProfileSide::Left : ProfileSide::Right;
}

ChartDrawing chart_drawing_new(DrawingKind kind) {
  ChartDrawing d;
  d.kind = kind;
  d.profile_side = default_profile_side(kind);
  return d;
}

}  // namespace korvid::ui::panels::common
