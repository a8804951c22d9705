// The settings window's templates tab: the template files of the target's kind, the seven
// actions (load, reset to the factory template, mark as default, add, save, delete, rename)
// and the add/rename name form. The panel is read under the workspace read lock and written
// under the write lock, each only for that step; files are read and written without a lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/texts/kit_texts.h"
#include "korvid/ui/dialogs/panel_settings/model.h"
#include "korvid/ui/kit/ui_context.h"
#include "korvid/ui/kit/ui_handles.h"
#include "korvid/ui/model/templates.h"
#include "korvid/ui/render/draw_list.h"

namespace korvid::ui::dialogs::panel_settings {

using model::TemplateKind;
using model::TemplateListEntry;

using render::Rect;

struct TemplateNameForm {
  texts::TextField field;
  std::optional<std::string> message;
  bool rename = false;
};

struct TemplatesTabState {
  std::optional<std::string> selected;  // a name: it outlives list changes
  std::optional<TemplateNameForm> form;
  size_t first_row = 0;
  std::optional<std::string> failure;  // the last action's failure, shown until the next press
};

enum class TemplateAction : uint8_t { Load, Reset, SetDefault, Add, Save, Delete, Rename };
std::string_view template_action_name(TemplateAction a);  // "SetDefault"

struct TemplatesHit {
  enum class Kind : uint8_t { None, ListNone, SelectItem, Button } kind = Kind::None;
  size_t index = 0;
  TemplateAction action{};
  friend bool operator==(const TemplatesHit&, const TemplatesHit&) = default;
};
// "None", "List(SelectItem(3))", "Buttons(Load)".
std::string templates_hit_text(const TemplatesHit& h);

// A list row's text: the name, "  (заводской)" and "  ★" as they apply.
std::string template_row_text(const TemplateListEntry& e);

bool template_action_enabled(TemplateAction a, const TemplatesTabState& st, const std::vector<TemplateListEntry>& list,
                             bool has_target);
// The first row shown, held so that the last row can be reached.
size_t templates_first_row(const TemplatesTabState& st, size_t count, const Rect& content);
// The rows and the enabled buttons with their rectangles; the first that holds a point wins.
std::vector<std::pair<TemplatesHit, Rect>> templates_tab_hits(const TemplatesTabState& st, const Rect& content,
                                                              const std::vector<TemplateListEntry>& list,
                                                              bool has_target);

struct TemplateFormLayout {
  Rect box, title_bar, close_box, label, field, message, ok_button, cancel_button;
};
TemplateFormLayout templates_form_layout(const Rect& content);

// "введите имя", "только латиница, цифры, _ и -", "имя занято" or none.
std::optional<std::string> template_name_message(std::string_view text, bool taken);

// The kind's templates, factory first; empty when listing fails (warned once per error). The
// listing is kept while the directory's entries (names, sizes, modification times) stay the same;
// the entries are looked at again `recheck` after the last look (a frame then costs no file
// system call), and at once after an action of the tab.
// A listing shared with the cache that holds it: a frame takes it without copying the entries.
using TemplateList = std::shared_ptr<const std::vector<TemplateListEntry>>;
struct TemplatesListCache {
  using Stamp = std::vector<std::pair<std::string, std::pair<uintmax_t, int64_t>>>;
  std::chrono::steady_clock::duration recheck = std::chrono::milliseconds(500);
  std::optional<std::chrono::steady_clock::time_point> checked_at;
  std::filesystem::path dir;
  Stamp stamp;
  TemplateList list = std::make_shared<const std::vector<TemplateListEntry>>();
  std::string last_error;
};
// Never null.
TemplateList list_panel_templates(TemplateKind kind, TemplatesListCache* cache = nullptr);
// The window's lists are looked at again at their next use (another configuration directory).
void templates_lists_forget();

// The target panel a template action reads or writes, with the stores it lives in.
struct TemplateTarget {
  std::optional<uint64_t> panel;
  TemplateKind kind = TemplateKind::Dom;
  kit::UiHandles* handles = nullptr;
};
// The target's effective settings, or the user text of why not.
Result<SettingsDraft> target_effective_settings(const TemplateTarget& t);
// Stores `d` as the target's own settings, or the user text of why not.
Status apply_template_to_panel(const TemplateTarget& t, const SettingsDraft& d);

// Each action: none on success, else its user text (also logged).
std::optional<std::string> template_do_load(const TemplateTarget& t, std::string_view name);
std::optional<std::string> template_do_reset(const TemplateTarget& t);
std::optional<std::string> template_do_set_default(TemplateKind kind, std::string_view name);
std::optional<std::string> template_do_save(const TemplateTarget& t, std::string_view name);
std::optional<std::string> template_do_delete(TemplateKind kind, std::string_view name);
std::optional<std::string> template_do_rename(TemplateKind kind, std::string_view from, std::string_view to);
std::optional<std::string> template_add_from_target(const TemplateTarget& t, std::string_view name);

// A press in the tab: true when it hit something (the window takes every press here).
bool templates_tab_click(TemplatesTabState& st, const Rect& content, const TemplateTarget& t, float x, float y,
                         TemplatesListCache* cache = nullptr);
// A key while the form is open; false when no form is open or the key is not the name field's.
bool templates_form_key(TemplatesTabState& st, const TemplateTarget& t, const kit::KeyEditInput& k);
void templates_form_submit(TemplatesTabState& st, const TemplateTarget& t);
void templates_form_validate(TemplatesTabState& st, TemplateKind kind);

}  // namespace korvid::ui::dialogs::panel_settings
