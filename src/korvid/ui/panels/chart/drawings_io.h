// The drawings file: one TOML file per chart panel and instrument in the directory "drawings"
// beside the settings files, "panel-{id}-{safe symbol}.toml", read when a chart panel needs
// its drawings and rewritten whole after every edit. Files of the older per-instrument naming
// ("{safe symbol}.toml") are taken over once by renaming.
//
// Damage: a file that is not UTF-8, not TOML, larger than 16 MiB, without `version`, or with a
// value of the wrong type or range is set aside as "{name}.broken" and the set starts empty;
// any other read failure is returned and the file left alone. Saves go through
// write_file_atomic (".tmp", fsync, rename, directory fsync), so a crash leaves the old file or
// the new one. Log lines go to `korvid::ui::model::chart_drawings_io`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/ui/panels/chart/drawings.h"
#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::ui::panels::chart {

inline constexpr size_t kDrawingsFileMaxBytes = size_t{16} << 20;

// One drawing as stored; absent keys are nullopt. Numbers keep their TOML form's range
// checks at reading (fill_alpha 0..255, profile_scale 0..2^32-1).
struct DrawingWire {
  std::string kind;
  std::vector<std::pair<double, double>> points;  // time (s), price
  std::optional<std::string> color;               // "#rrggbb"
  std::optional<float> width;
  std::optional<std::string> line;  // "dash", "dot"; anything else is solid
  std::optional<uint8_t> fill_alpha;
  std::optional<bool> locked;
  std::optional<bool> hidden;
  std::optional<std::string> text;
  std::optional<uint32_t> profile_scale;
  std::optional<ProfileSide> profile_side;
  friend bool operator==(const DrawingWire&, const DrawingWire&) = default;
};

struct DrawingsFile {
  uint32_t version = 1;  // required when read, never compared
  std::vector<DrawingWire> drawing;
  friend bool operator==(const DrawingsFile&, const DrawingsFile&) = default;
};

// The text of a file; an error (ErrorKind::Invalid) says why the file is broken.
Result<DrawingsFile> drawings_file_parse(std::string_view text);
std::string drawings_file_render(const DrawingsFile& file);

// "#" and six hex digits after trimming white space; alpha 255. Anything else: none.
std::optional<PackedRgba> parse_drawing_color(std::string_view text);
// The stored form of one drawing: only what differs from the defaults beyond kind, points,
// colour (without alpha) and width.
DrawingWire drawing_to_wire(const ChartDrawing& d);
// None when the kind is unknown or too few finite anchors are left (each logged as a warning
// naming the chart key).
std::optional<ChartDrawing> drawing_from_wire(const DrawingWire& w, std::string_view chart_key);

// `config_path` is the settings' config path (App::config_dir, "…/config/ui.toml").
Result<std::filesystem::path> chart_drawings_dir(const std::filesystem::path& config_path);
Result<std::filesystem::path> chart_drawings_path(const std::filesystem::path& config_path, uint64_t panel_id,
                                                  std::string_view chart_key);
Result<std::filesystem::path> legacy_drawings_path(const std::filesystem::path& config_path,
                                                   std::string_view chart_key);

// The drawings in file order. A missing file gives an empty list; so does a broken one, which
// is set aside first. Other read failures are errors.
Result<std::vector<ChartDrawing>> load_chart_drawings(const std::filesystem::path& config_path, uint64_t panel_id,
                                                      std::string_view chart_key,
                                                      fs::FileOps& ops = fs::real_file_ops());
// An empty list deletes the file (a missing one counts as deleted); otherwise the whole list
// is written atomically. The previous file is untouched on failure, and a file there that
// cannot be opened for reading is neither replaced nor deleted (an error naming it).
Status save_chart_drawings(const std::filesystem::path& config_path, uint64_t panel_id, std::string_view chart_key,
                           const std::vector<ChartDrawing>& drawings, fs::FileOps& ops = fs::real_file_ops());

}  // namespace korvid::ui::panels::chart
