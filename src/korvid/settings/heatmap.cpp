/*
 * Maps the heatmap's two records to their TOML keys. Each descriptor pairs key names with the
 * struct members they fill, and the two colours go through a stricter reader than the general
 * colour codec. Descriptors are built on the first call and returned by reference, so callers
 * share one instance per record.
 */
#include "korvid/settings/heatmap.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

namespace {

// The heatmap's two colours take exactly four integers; other records ignore a fifth.
Status read_exact_colour(const TomlValue& v, std::optional<Rgba>& out, KeyPath& p) {
  // A value that is not an array passes this check and is judged by the general colour reader
  // below. An array of 3 or 5 entries stops here, with its real size in the error.
  if (const TomlArray* a = v.as_array(); a && a->size() != 4)
    return invalid_length(p, a->size(), "an array of 4 integers");
  // Read into a local first, so a failed read leaves `out` as it was.
  Rgba c;
  if (Status st = Codec<Rgba>::read(v, c, p); !st.ok()) return st;
  out = c;
  return {};
}

}  // namespace

// The pointer argument is never read; its type picks the overload. The strings are the names used
// in the file, so renaming one detaches values already saved under the old name.
const RecordDesc<HeatmapSettings>& record_desc(const HeatmapSettings*) {
  using R = HeatmapSettings;
  static const RecordDesc<R> d("HeatmapSettings", {
                                                      field("bucket_sec", &R::bucket_sec),
                                                      field("visible_buckets", &R::visible_buckets),
                                                      field("percentile", &R::percentile),
                                                      field("price_group", &R::price_group),
                                                      field("pause_on_open", &R::pause_on_open),
                                                      field("show_grid", &R::show_grid),
                                                      field("show_crosshair", &R::show_crosshair),
                                                      field("min_opacity", &R::min_opacity),
                                                      field("max_opacity", &R::max_opacity),
                                                      field("buy_color", &R::buy_color).read_with(read_exact_colour),
                                                      field("sell_color", &R::sell_color).read_with(read_exact_colour),
                                                  });
  return d;
}

const RecordDesc<HeatmapPanelSettings>& record_desc(const HeatmapPanelSettings*) {
  using R = HeatmapPanelSettings;
  static const RecordDesc<R> d("HeatmapPanelSettings", {
                                                           field("heatmap", &R::heatmap).required(),
                                                           field("style", &R::style).required(),
                                                       });
  return d;
}

}  // namespace korvid::settings
