/*
 * Describes the application-wide settings records to the settings reader and writer, and splits
 * favourites keys. Each record_desc overload pairs the key texts of one struct with its members;
 * the unnamed pointer argument only selects the overload by type and is not read. Each descriptor
 * is a function-local static, so it is built once on first call, safely across threads, and the
 * returned reference stays valid afterwards. parse_favorite_key stands apart from the descriptors,
 * since favorites are stored as plain texts and split only when it is called.
 */
#include "korvid/settings/app_sections.h"

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<InterfaceSettings>& record_desc(const InterfaceSettings*) {
  using R = InterfaceSettings;
  // The string is the stored key and the member pointer is where its value lives. Renaming a
  // member here leaves the stored key alone, while changing the string changes the key itself.
  static const RecordDesc<R> d("InterfaceSettings", {
                                                        field("scheme", &R::scheme),
                                                        field("language", &R::language),
                                                        field("dim_inactive", &R::dim_inactive),
                                                        field("tooltips", &R::tooltips),
                                                        field("scheme_chosen", &R::scheme_chosen),
                                                    });
  return d;
}

const RecordDesc<RendererSettings>& record_desc(const RendererSettings*) {
  static const RecordDesc<RendererSettings> d("RendererSettings", {field("backend", &RendererSettings::backend)});
  return d;
}

const RecordDesc<DataSettings>& record_desc(const DataSettings*) {
  static const RecordDesc<DataSettings> d("DataSettings", {field("archive_mode", &DataSettings::archive_mode)});
  return d;
}

const RecordDesc<ScreenerSettings>& record_desc(const ScreenerSettings*) {
  static const RecordDesc<ScreenerSettings> d("ScreenerSettings", {field("favorites", &ScreenerSettings::favorites)});
  return d;
}

// For example "binance:spot/AB/C" gives source 2 and symbol "AB/C". "QUIK/AB" gives nothing
// because the comparison is case-sensitive, and blanks are not trimmed either.
std::optional<FavoriteKey> parse_favorite_key(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view source = text.substr(0, slash);
  std::string_view symbol = text.substr(slash + 1);
  if (symbol.empty()) return std::nullopt;
  // Left without a value because the chain below either assigns it or returns; a new branch must
  // do one of the two.
  uint8_t s;
  if (source == "quik") s = 0;
  else if (source == "binance:futures") s = 1;
  else if (source == "binance:spot") s = 2;
  else return std::nullopt;
  // source and symbol are views into the caller's text, so the symbol is copied and the result may
  // outlive that text.
  return FavoriteKey{s, std::string(symbol)};
}

const RecordDesc<ToolbarSettings>& record_desc(const ToolbarSettings*) {
  using R = ToolbarSettings;
  static const RecordDesc<R> d("ToolbarSettings", {
                                                      field("height", &R::height).required(),
                                                      field("button_height", &R::button_height).required(),
                                                      field("button_padding", &R::button_padding).required(),
                                                      field("button_spacing", &R::button_spacing).required(),
                                                  });
  return d;
}

const RecordDesc<LayoutSettings>& record_desc(const LayoutSettings*) {
  using R = LayoutSettings;
  static const RecordDesc<R> d("LayoutSettings", {
                                                     field("status_bar_height", &R::status_bar_height).required(),
                                                     field("dom_min_width", &R::dom_min_width).required(),
                                                     field("dom_max_width", &R::dom_max_width).required(),
                                                     field("tape_min_width", &R::tape_min_width).required(),
                                                     field("tape_max_width", &R::tape_max_width).required(),
                                                     field("dom_width_current", &R::dom_width_current),
                                                 });
  return d;
}

const RecordDesc<MainWindowGeometry>& record_desc(const MainWindowGeometry*) {
  using R = MainWindowGeometry;
  // The position and size are required together, so a stored geometry cannot mix real coordinates
  // with the zero defaults; maximized may be left out.
  static const RecordDesc<R> d("MainWindowGeometry", {
                                                         field("x", &R::x).required(),
                                                         field("y", &R::y).required(),
                                                         field("width", &R::width).required(),
                                                         field("height", &R::height).required(),
                                                         field("maximized", &R::maximized),
                                                     });
  return d;
}

}  // namespace korvid::settings
