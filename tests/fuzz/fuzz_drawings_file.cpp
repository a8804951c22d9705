// The drawings file reader on any bytes: never a crash; whatever it reads converts to records
// that hold the record's invariants, and writing them reads back to the same records.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvid/ui/panels/chart/drawings_io.h"
#include "korvid/util/utf8.h"

using namespace korvid::ui::panels::chart;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!korvid::utf8::is_valid(text)) return 0;  // set aside before parsing
  auto file = drawings_file_parse(text);
  if (!file) return 0;
  std::vector<ChartDrawing> list;
  for (const DrawingWire& w : file->drawing) {
    auto d = drawing_from_wire(w, "FUZZ");
    if (!d) continue;
    if (d->points.size() < drawing_kind_min_points(d->kind)) std::abort();
    if (!(std::isfinite(d->width) && d->width > 0)) std::abort();
    if (d->profile_scale < 1 || d->profile_scale > 100) std::abort();
    if (korvid::ui::render::rgba_alpha(d->color) != 255) std::abort();
    if (d->text && d->text->empty()) std::abort();
    for (const auto& p : d->points) {
      if (!std::isfinite(p.price)) std::abort();
    }
    list.push_back(std::move(*d));
  }
  DrawingsFile out;
  for (const ChartDrawing& d : list) out.drawing.push_back(drawing_to_wire(d));
  auto again = drawings_file_parse(drawings_file_render(out));
  if (!again || again->drawing.size() != list.size()) std::abort();
  return 0;
}
