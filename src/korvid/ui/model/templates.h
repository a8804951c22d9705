// Panel templates: named copies of one panel's settings, one TOML file per template in
// templates/<kind>/<slug>.toml of the configuration directory, with the tables `meta`
// (is_factory, is_default) and `settings` (the panel record of the kind). "_default" is each
// kind's factory template, written whenever it is missing and never overwritten, deleted or
// renamed. Nothing is cached; every operation works on the files.
//
// Error kinds: not found -> NotFound; invalid input and invalid data -> Invalid; permission
// denied and already exists -> Other (the message tells them apart); system errors as reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::ui {

enum class TemplateKind : uint8_t { Dom = 0, Tape = 1, Chart = 2, BubbleDom = 3 };

// "dom", "tape", "chart", "bubble_dom".
std::string_view template_kind_dir_name(TemplateKind kind);
// The template kind of a panel kind byte (0 dom, 1 tape, 2 chart, 4 bubble DOM); none otherwise.
std::optional<TemplateKind> template_kind_for_panel(uint8_t panel_kind);

inline constexpr std::string_view kFactoryTemplateSlug = "_default";

struct TemplateMetaFile {
  bool is_factory = false;
  bool is_default = false;
  friend bool operator==(const TemplateMetaFile&, const TemplateMetaFile&) = default;
};

struct TemplateListEntry {
  std::string slug;
  bool is_factory = false;
  bool is_default = false;
  friend bool operator==(const TemplateListEntry&, const TemplateListEntry&) = default;
};

// Not empty, not starting with "-", only ASCII letters, digits, "_" and "-".
bool is_valid_template_slug(std::string_view slug);

// The slug between double quotes with backslash escapes, as error messages show it.
std::string quoted_slug(std::string_view slug);

// templates/<kind> inside the configuration directory of `config_path`.
Result<std::filesystem::path> templates_dir_for(const std::filesystem::path& config_path, TemplateKind kind);
// The same for the running terminal's configuration directory.
Result<std::filesystem::path> templates_dir(TemplateKind kind);
// dir / "<slug>.toml"; refuses slugs that would leave the directory ("", ".", "..", separators).
Result<std::filesystem::path> template_path_in(const std::filesystem::path& kind_dir, std::string_view slug);

}  // namespace korvid::ui
