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

#include "korvid/settings/bubble_dom.h"
#include "korvid/settings/chart.h"
#include "korvid/settings/dom.h"
#include "korvid/settings/tape.h"
#include "korvid/util/result.h"

namespace korvid::ui::model {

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
  // A file that did not read, kept as "<slug>.toml.broken": listed so that its loss is seen.
  bool damaged = false;
  friend bool operator==(const TemplateListEntry&, const TemplateListEntry&) = default;
};

// Not empty, not starting with "-", only ASCII letters, digits, "_" and "-".
bool is_valid_template_slug(std::string_view slug);

// templates/<kind> inside the configuration directory of `config_path`.
Result<std::filesystem::path> templates_dir_for(const std::filesystem::path& config_path, TemplateKind kind);
// The same for the running terminal's configuration directory.
Result<std::filesystem::path> templates_dir(TemplateKind kind);
// dir / "<slug>.toml"; refuses slugs that would leave the directory ("", ".", "..", separators).
Result<std::filesystem::path> template_path_in(const std::filesystem::path& kind_dir, std::string_view slug);

// ---- Operations on the running terminal's templates ----
// Every operation resolves the configuration directory afresh.

Status ensure_default_template(TemplateKind kind);
Result<std::vector<TemplateListEntry>> templates_list(TemplateKind kind);
Result<TemplateMetaFile> template_read_meta(TemplateKind kind, std::string_view slug);
Status template_delete(TemplateKind kind, std::string_view slug);
Status template_rename(TemplateKind kind, std::string_view old_slug, std::string_view new_slug);
Status template_set_default(TemplateKind kind, std::string_view slug);

Result<settings::DomPanelSettings> template_load_dom(std::string_view slug);
Result<settings::TapePanelSettings> template_load_tape(std::string_view slug);
Result<settings::ChartPanelSettings> template_load_chart(std::string_view slug);
Result<settings::BubbleDomPanelSettings> template_load_bubble_dom(std::string_view slug);

Status template_save_dom(std::string_view slug, bool is_factory, bool is_default, const settings::DomPanelSettings& r);
Status template_save_tape(std::string_view slug, bool is_factory, bool is_default,
                          const settings::TapePanelSettings& r);
Status template_save_chart(std::string_view slug, bool is_factory, bool is_default,
                           const settings::ChartPanelSettings& r);
Status template_save_bubble_dom(std::string_view slug, bool is_factory, bool is_default,
                                const settings::BubbleDomPanelSettings& r);

Result<settings::DomPanelSettings> template_load_default_dom();
Result<settings::TapePanelSettings> template_load_default_tape();
Result<settings::ChartPanelSettings> template_load_default_chart();
Result<settings::BubbleDomPanelSettings> template_load_default_bubble_dom();

// The factory records: the kind's section of the default settings with the default theme's
// row height and font sizes as the style.
settings::DomPanelSettings factory_dom_panel_settings();
settings::TapePanelSettings factory_tape_panel_settings();
settings::ChartPanelSettings factory_chart_panel_settings();
settings::BubbleDomPanelSettings factory_bubble_dom_panel_settings();

}  // namespace korvid::ui::model
