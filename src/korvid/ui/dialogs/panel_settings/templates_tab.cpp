// Index: template files (load, save, list cache); the tab's texts and layout; actions on the target; the form;
// the window's pieces.
#include "korvid/ui/dialogs/panel_settings/templates_tab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "korvid/ui/dialogs/panel_settings/window_parts.h"
#include "korvid/ui/kit/draw_util.h"
#include "korvid/ui/kit/settings_tab.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::dialogs::panel_settings {
namespace {

// ---- template files (load, save, list cache) ----

namespace stdfs = std::filesystem;
using A = TemplateAction;
using HK = TemplatesHit::Kind;
// Drawing, hit testing and the first-row clamp all use this height, so a row is pressed where it
// is drawn.
constexpr float kRow = detail::kRow;

spdlog::logger& log_apply() { return log::get("korvid::ui::render::panels::settings::tab_templates_apply"); }
spdlog::logger& log_click() { return log::get("korvid::ui::render::panels::settings::tab_templates_click"); }

// Indexed by the action's numeric value in template_action_name, so the order must follow the
// enum. The names go to the log, not to the buttons.
constexpr std::array<std::string_view, 7> kActionNames = {"Load", "Reset", "SetDefault", "Add",
                                                          "Save", "Delete", "Rename"};

// These texts reach the user as the tab's failure or the form's message, and several are logged as
// well.
constexpr std::string_view kNoTarget = "панель-источник не выбрана";
constexpr std::string_view kLockFailed = "workspace: ошибка блокировки";
constexpr std::string_view kGone = "панель-источник удалена";
constexpr std::string_view kWrongKind = "тип панели-источника не совпадает с окном настроек";
constexpr std::string_view kNotSlug = "только латиница, цифры, _ и -";
constexpr std::string_view kTaken = "имя занято";

model::PanelKind panel_kind_of(TemplateKind k) {
  switch (k) {
    case TemplateKind::Dom: return model::PanelKind::Dom;
    case TemplateKind::Tape: return model::PanelKind::Tape;
    case TemplateKind::Chart: return model::PanelKind::Chart;
    case TemplateKind::BubbleDom: return model::PanelKind::BubbleDom;
  }
  // Reached only with a value outside the enum.
  return model::PanelKind::Dom;
}

// The storage marks permission and existence refusals by their texts.
bool refused(const Error& e) { return e.message.rfind("cannot ", 0) == 0 && e.message.find("factory") != std::string::npos; }
// Depends on the wording of the storage's message. If that wording changes, a taken name is
// reported through the general rename error instead of the short form text.
bool already_exists(const Error& e) { return e.message.find("already exists") != std::string::npos; }

std::string load_error_text(std::string_view name, const Error& e) {
  if (e.kind == ErrorKind::NotFound) return fmt::format("шаблон '{}' не найден", name);
  return fmt::format("не удалось загрузить шаблон: {}", e.message);
}
std::string save_error_text(std::string_view name, const Error& e) {
  if (refused(e)) return "нельзя перезаписать заводской шаблон";
  return fmt::format("не удалось сохранить '{}': {}", name, e.message);
}

// Wraps a kind's own result into the draft variant and passes an error through unchanged, so
// load_template can return one type for every kind.
template <class R>
Result<SettingsDraft> as_draft(Result<R> r) {
  if (!r) return r.error();
  return SettingsDraft{std::move(*r)};
}

Result<SettingsDraft> load_template(TemplateKind k, std::string_view name) {
  switch (k) {
    case TemplateKind::Dom: return as_draft(model::template_load_dom(name));
    case TemplateKind::Tape: return as_draft(model::template_load_tape(name));
    case TemplateKind::Chart: return as_draft(model::template_load_chart(name));
    case TemplateKind::BubbleDom: return as_draft(model::template_load_bubble_dom(name));
  }
  return Error(ErrorKind::Invalid, "no such template kind");
}

// The type held by the draft picks the writer, not a separate kind argument. Heatmap and trading
// drafts have no writer here and end in the Invalid error.
Status save_template(std::string_view name, bool factory, bool is_default, const SettingsDraft& d) {
  if (const auto* r = std::get_if<settings::DomPanelSettings>(&d)) return model::template_save_dom(name, factory, is_default, *r);
  if (const auto* r = std::get_if<settings::TapePanelSettings>(&d)) return model::template_save_tape(name, factory, is_default, *r);
  if (const auto* r = std::get_if<settings::ChartPanelSettings>(&d))
    return model::template_save_chart(name, factory, is_default, *r);
  if (const auto* r = std::get_if<settings::BubbleDomPanelSettings>(&d))
    return model::template_save_bubble_dom(name, factory, is_default, *r);
  return Error(ErrorKind::Invalid, "no template for this panel kind");
}

// Null means either no selection or a selected name that is no longer in the list; callers that
// care test the selection itself. The pointer is into the list and lasts only as long as it does.
const TemplateListEntry* entry_named(const std::vector<TemplateListEntry>& list, const std::optional<std::string>& n) {
  if (!n) return nullptr;
  for (const auto& e : list)
    if (e.slug == *n) return &e;
  return nullptr;
}

// Lets the actions return a literal or formatted text directly. In their results a text means
// failure and an empty optional means success.
std::optional<std::string> fail(std::string text) { return text; }

void close_form(TemplatesTabState& st) { st.form.reset(); }

// The template files' names, sizes and modification times, by name; empty when unreadable.
TemplatesListCache::Stamp directory_stamp(const stdfs::path& dir) {
  TemplatesListCache::Stamp out;
  std::error_code ec;
  // Both the constructor and increment report through ec, so an unreadable directory ends the loop
  // instead of throwing.
  for (stdfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The length test comes first because size() - 5 would wrap around for a shorter name.
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".toml") != 0) continue;
    std::error_code e2;
    const auto size = it->file_size(e2);
    const auto mtime = it->last_write_time(e2).time_since_epoch().count();
    // If the last query on the file fails, both numbers are stored as 0, so the file still counts
    // in the stamp by its name.
    out.push_back({std::move(name), {e2 ? 0 : size, e2 ? 0 : static_cast<int64_t>(mtime)}});
  }
  // A listing broken off halfway must not pass for the directory's state; list_panel_templates
  // never accepts an empty stamp as a match.
  if (ec) out.clear();
  // Directory order is unspecified, so without sorting two stamps of the same files could differ.
  std::sort(out.begin(), out.end());
  return out;
}

// A rename starts with the selected name in the field, an addition with an empty one. No message
// is set yet, so an empty field doesn't complain before the first edit; the OK checks refuse empty
// text themselves.
void open_form(TemplatesTabState& st, bool rename) {
  TemplateNameForm f;
  f.field.focused = true;
  f.rename = rename;
  if (rename && st.selected) f.field.text = *st.selected;
  st.form = std::move(f);
}

}  // namespace

// ---- the tab's texts and layout ----

std::string template_row_text(const TemplateListEntry& e) {
  // The marks add up: a factory template named base that is also the default reads "base
  // (заводской)  ★".
  std::string label = e.slug;
  if (e.is_factory) label += "  (заводской)";
  if (e.is_default) label += "  \u2605";
  if (e.damaged) label += "  (повреждён, копия " + e.slug + ".toml.broken)";
  return label;
}

std::string_view template_action_name(TemplateAction a) {
  // The bounds check turns a value past the name table into "?" instead of reading beyond the
  // array.
  const auto i = static_cast<size_t>(a);
  return i < kActionNames.size() ? kActionNames[i] : "?";
}

std::string templates_hit_text(const TemplatesHit& h) {
  switch (h.kind) {
    case HK::None: return "None";
    case HK::ListNone: return "List(None)";
    case HK::SelectItem: return fmt::format("List(SelectItem({}))", h.index);
    case HK::Button: return fmt::format("Buttons({})", template_action_name(h.action));
  }
  return "None";
}

bool template_action_enabled(TemplateAction a, const TemplatesTabState& st, const std::vector<TemplateListEntry>& list,
                             bool has_target) {
  // e is null when the selected name has left the list. The factory, default and damaged checks
  // then don't apply, and only the selection itself counts.
  const TemplateListEntry* e = entry_named(list, st.selected);
  const bool sel = st.selected.has_value();
  // A damaged entry has no file to load, mark, delete or rename; saving writes a fresh one.
  if (e && e->damaged && a != A::Save && a != A::Add && a != A::Reset) return false;
  switch (a) {
    // Load writes into the panel, so it needs a target as well as a selection; Reset needs only
    // the target because its template is fixed.
    case A::Load: return sel && has_target;
    case A::Reset: return has_target;
    // An entry that is already the default has nothing to set, so the button is off for it.
    case A::SetDefault: return sel && !(e && e->is_default);
    case A::Add: return true;
    case A::Save:
    case A::Delete:
    // These three would change the selected file, so a factory template turns them off.
    case A::Rename: return sel && !(e && e->is_factory);
  }
  return false;
}

size_t templates_first_row(const TemplatesTabState& st, size_t count, const Rect& content) {
  const kit::TemplatesTabLayout L = kit::templates_tab_layout(content);
  const auto rows = static_cast<size_t>(std::max(std::floor(L.list.h / kRow), 0.0f));
  // Limits the stored row so that the last page stays full. With room for 10 rows and 25 entries a
  // stored 20 becomes 15; with 8 entries the result is 0 whatever is stored. The state isn't
  // changed, so a list that grows again can show the old position.
  return count <= rows ? 0 : std::min(st.first_row, count - rows);
}

// Disabled buttons get no entry, so a press on one counts as no hit. Presses and accessibility
// items both come from this list and therefore agree on what can be used.
std::vector<std::pair<TemplatesHit, Rect>> templates_tab_hits(const TemplatesTabState& st, const Rect& content,
                                                              const std::vector<TemplateListEntry>& list,
                                                              bool has_target) {
  std::vector<std::pair<TemplatesHit, Rect>> out;
  const kit::TemplatesTabLayout L = kit::templates_tab_layout(content);
  const auto rows = static_cast<size_t>(std::max(std::floor(L.list.h / kRow), 0.0f));
  const size_t first = templates_first_row(st, list.size(), content);
  // The index is the position in the whole list while the rectangle counts from the first visible
  // row. With first at 15, the top row carries index 15.
  for (size_t i = 0; i < rows && first + i < list.size(); ++i)
    out.push_back({{HK::SelectItem, first + i, {}}, {L.list.x, L.list.y + kRow * static_cast<float>(i), L.list.w, kRow}});
  for (const auto* row : {&L.first_row, &L.second_row})
    for (const kit::TabButton& b : *row) {
      const auto a = static_cast<TemplateAction>(b.action);
      if (template_action_enabled(a, st, list, has_target)) out.push_back({{HK::Button, 0, a}, b.rect});
    }
  return out;
}

TemplateFormLayout templates_form_layout(const Rect& content) {
  const kit::TemplatesTabLayout L = kit::templates_tab_layout(content);
  // 160 and 75 are half of the form's 320 by 150, which centres it. An inner area of 600 by 400 at
  // the origin puts the form at (140, 125).
  const float fx = L.inner.x + L.inner.w / 2 - 160, fy = L.inner.y + L.inner.h / 2 - 75;
  // The rectangles are filled by position, so their order must match the struct's members. The
  // field, the message and the rightmost button all end at 308, leaving a 12 px margin.
  // templates_tab_render repeats some of these sizes as literals, so change them together.
  return {{fx, fy, 320, 150},       {fx, fy, 320, 28},       {fx + 292, fy, 28, 28},        {fx + 12, fy + 40, 40, 24},
          {fx + 52, fy + 40, 256, 24}, {fx + 12, fy + 66, 296, 16}, {fx + 122, fy + 116, 90, 22}, {fx + 218, fy + 116, 90, 22}};
}

// Only the first problem is reported, in the order empty, malformed, taken. No text means the name
// can be submitted.
std::optional<std::string> template_name_message(std::string_view text, bool taken) {
  if (text.empty()) return std::string("введите имя");
  if (!model::is_valid_template_slug(text)) return std::string(kNotSlug);
  if (taken) return std::string(kTaken);
  return std::nullopt;
}

TemplateList list_panel_templates(TemplateKind kind, TemplatesListCache* cache) {
  std::optional<stdfs::path> dir;
  const auto now = std::chrono::steady_clock::now();
  // Within the recheck time the cached list is returned without touching the disk. After a failure
  // this shortcut is off, so the next call tries again at once.
  if (cache && cache->checked_at && now - *cache->checked_at < cache->recheck && cache->last_error.empty())
    return cache->list;
  if (cache) cache->checked_at = now;
  if (cache) {
    if (auto d = model::templates_dir(kind)) {
      dir = *d;
      const auto stamp = directory_stamp(*dir);
      // Even when the time is up, an unchanged directory spares the full listing. An empty stamp
      // doesn't count as unchanged, so a directory that can't be read or holds no templates is
      // listed again.
      if (!stamp.empty() && cache->dir == *dir && cache->stamp == stamp) return cache->list;
    }
  }
  auto list = model::templates_list(kind);
  if (!list) {
    const std::string msg = list.error().message;
    // With a cache the same message is logged once, not at every repeated attempt; a different
    // message is logged anew.
    if (!cache || cache->last_error != msg) log_apply().warn("templates::list_templates failed: {}", msg);
    if (cache) {
      cache->last_error = msg;
      // The cleared stamp makes the next call list the directory again instead of matching old
      // contents.
      cache->stamp.clear();
      // An empty list rather than a null pointer, because callers dereference the result without a
      // check.
      cache->list = std::make_shared<const std::vector<TemplateListEntry>>();
    }
    return std::make_shared<const std::vector<TemplateListEntry>>();
  }
  // The list is shared and const: a caller that holds it keeps a valid copy even after the cache
  // moves on to a newer one.
  TemplateList shared = std::make_shared<const std::vector<TemplateListEntry>>(std::move(*list));
  if (cache) {
    cache->last_error.clear();
    cache->list = shared;
    cache->dir = dir.value_or(stdfs::path());
    // The listing may have written the factory template: stamp the directory as it is now.
    cache->stamp = dir ? directory_stamp(*dir) : TemplatesListCache::Stamp{};
  }
  return shared;
}

// ---- actions on the target ----

Result<SettingsDraft> target_effective_settings(const TemplateTarget& t) {
  if (!t.panel) return Error(std::string(kNoTarget));
  if (!t.handles || !t.handles->workspace) return Error(std::string(kLockFailed));
  // If the settings are absent or their lock is poisoned, the default-constructed settings are
  // used. The read guard ends before the workspace lock is taken.
  settings::Settings copy;
  if (t.handles->settings) {
    auto g = t.handles->settings->read();
    if (!g.poisoned()) copy = *g;
  }
  auto ws = t.handles->workspace->read();
  if (ws.poisoned()) return Error(std::string(kLockFailed));
  const model::PanelState* p = model::workspace_panel(*ws, *t.panel);
  if (!p) return Error(std::string(kGone));
  // The id alone doesn't prove the kind, and a snapshot of another kind would be saved under the
  // wrong kind of template.
  if (p->kind != panel_kind_of(t.kind)) return Error(std::string(kWrongKind));
  auto d = panel_settings_snapshot(*p, copy, detail::bubble_record(*p, copy));
  if (!d) return Error(std::string(kWrongKind));
  return std::move(*d);
}

// Lookup, kind check and replacement happen under one write lock, so the panel can't disappear or
// change between them. Every failure before the replacement leaves it as it was.
Status apply_template_to_panel(const TemplateTarget& t, const SettingsDraft& d) {
  if (!t.panel) return Error(std::string(kNoTarget));
  if (!t.handles || !t.handles->workspace) return Error(std::string(kLockFailed));
  auto ws = t.handles->workspace->write();
  if (ws.poisoned()) return Error(std::string(kLockFailed));
  model::PanelState* p = model::workspace_panel(*ws, *t.panel);
  if (!p) return Error(std::string(kGone));
  if (p->kind != panel_kind_of(t.kind) || !panel_settings_replace(*p, d)) return Error(std::string(kWrongKind));
  return {};
}

std::optional<std::string> template_do_load(const TemplateTarget& t, std::string_view name) {
  std::optional<std::string> err;
  // Each step of the chain runs only if the one before it succeeded, and d stays in scope for the
  // later branches. The file is read before apply_template_to_panel takes the write lock, so no
  // disk access happens under it.
  if (!t.panel) {
    err = std::string(kNoTarget);
  } else if (auto d = load_template(t.kind, name); !d) {
    err = load_error_text(name, d.error());
  } else if (auto st = apply_template_to_panel(t, *d); !st) {
    err = st.error().message;
  }
  if (err) log_click().warn("do_load '{}': {}", name, *err);
  return err;
}

std::optional<std::string> template_do_reset(const TemplateTarget& t) {
  std::optional<std::string> err;
  if (!t.panel) {
    // The factory file is ensured first, so a reset can work even if that file was missing
    // beforehand.
    err = std::string(kNoTarget);
  } else if (auto e = model::ensure_default_template(t.kind); !e) {
    err = fmt::format("не удалось загрузить заводской шаблон: {}", e.error().message);
  } else if (auto d = load_template(t.kind, model::kFactoryTemplateSlug); !d) {
    err = fmt::format("не удалось загрузить заводской шаблон: {}", d.error().message);
  } else if (auto st = apply_template_to_panel(t, *d); !st) {
    err = st.error().message;
  }
  if (err) log_click().warn("do_reset: {}", *err);
  return err;
}

// Works on the files alone, so unlike loading and saving it needs no target panel.
std::optional<std::string> template_do_set_default(TemplateKind kind, std::string_view name) {
  if (auto st = model::template_set_default(kind, name); !st) {
    std::string text = fmt::format("не удалось пометить шаблон: {}", st.error().message);
    log_click().warn("do_set_default '{}': {}", name, text);
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> template_do_save(const TemplateTarget& t, std::string_view name) {
  std::optional<std::string> err;
  if (!t.panel) {
    err = std::string(kNoTarget);
  } else {
    // Saving passes both marks to the writer, so they are read from the existing file first;
    // otherwise overwriting the default template would lose its mark. With no readable meta the
    // value-initialised one is used.
    const model::TemplateMetaFile meta = model::template_read_meta(t.kind, name).value_or(model::TemplateMetaFile{});
    // The settings are gathered and the workspace lock released before the file is written.
    if (auto d = target_effective_settings(t); !d) err = d.error().message;
    else if (auto st = save_template(name, meta.is_factory, meta.is_default, *d); !st)
      err = save_error_text(name, st.error());
  }
  if (err) log_click().warn("do_save '{}': {}", name, *err);
  return err;
}

std::optional<std::string> template_do_delete(TemplateKind kind, std::string_view name) {
  if (auto st = model::template_delete(kind, name); !st) {
    // A refusal to delete a factory template gets its own text; any other error carries the
    // storage's message.
    std::string text = refused(st.error()) ? std::string("нельзя удалить заводской шаблон")
                                           : fmt::format("не удалось удалить шаблон: {}", st.error().message);
    log_click().warn("do_delete '{}': {}", name, text);
    return text;
  }
  return std::nullopt;
}

// The name is checked before the storage is called. The returned text goes to the form, which
// stays open, so nothing is logged here.
std::optional<std::string> template_do_rename(TemplateKind kind, std::string_view from, std::string_view to) {
  if (!model::is_valid_template_slug(to)) return fail(std::string(kNotSlug));
  if (auto st = model::template_rename(kind, from, to); !st) {
    if (refused(st.error())) return fail("нельзя переименовать заводской шаблон");
    if (already_exists(st.error())) return fail(std::string(kTaken));
    return fail(fmt::format("не удалось переименовать: {}", st.error().message));
  }
  return std::nullopt;
}

std::optional<std::string> template_add_from_target(const TemplateTarget& t, std::string_view name) {
  if (!model::is_valid_template_slug(name)) return fail(std::string(kNotSlug));
  // If the directory or the path can't be had, this check is skipped and the save below reports
  // the error.
  if (auto dir = model::templates_dir(t.kind))
    if (auto path = model::template_path_in(*dir, name)) {
      std::error_code ec;
      // symlink_status looks at the entry itself, so a link whose target is gone still counts as a
      // taken name.
      if (stdfs::exists(stdfs::symlink_status(*path, ec))) return fail(std::string(kTaken));
    }
  // Checked after the name, so a bad or taken name is reported first even when no target is
  // chosen.
  if (!t.panel) return fail(std::string(kNoTarget));
  auto d = target_effective_settings(t);
  if (!d) return fail(d.error().message);
  // A new template starts as neither factory nor default.
  if (auto st = save_template(name, false, false, *d); !st) return fail(save_error_text(name, st.error()));
  return std::nullopt;
}

bool templates_tab_click(TemplatesTabState& st, const Rect& content, const TemplateTarget& t, float x, float y,
                         TemplatesListCache* cache) {
  // The failure text belongs to the last action, so any new press in the tab clears it.
  st.failure.reset();
  // What the press may change on disk is listed at the next frame.
  if (cache) cache->checked_at.reset();
  // The shared cache is reset too, because the one passed in may be null or a different object.
  // Only the time limit is lifted; the stamp comparison can still spare a full listing.
  detail::templates_list_cache(t.kind).checked_at.reset();
  // An open form takes every press: the close box, Cancel and a press outside it close the form,
  // while one on its body does nothing. Returning true keeps the list and buttons underneath from
  // reacting.
  if (st.form) {
    const TemplateFormLayout f = templates_form_layout(content);
    if (detail::contains(f.close_box, x, y) || detail::contains(f.cancel_button, x, y)) {
      close_form(st);
    } else if (detail::contains(f.ok_button, x, y)) {
      // The same condition lights the OK button and guards the Enter key, so all three must change
      // together.
      if (!st.form->message && !st.form->field.text.empty()) templates_form_submit(st, t);
    } else if (!detail::contains(f.box, x, y)) {
      close_form(st);
    }
    return true;
  }
  // Keeps the list alive while the reference below is in use, even if the cache is refilled
  // meanwhile.
  const TemplateList shared = list_panel_templates(t.kind, cache);
  const std::vector<TemplateListEntry>& list = *shared;
  TemplatesHit hit;
  for (const auto& [h, r] : templates_tab_hits(st, content, list, t.panel.has_value()))
    if (detail::contains(r, x, y)) {
      hit = h;
      break;
    }
  log_click().info("settings: templates hit={}", templates_hit_text(hit));
  switch (hit.kind) {
    case HK::None:
    case HK::ListNone: return false;
    case HK::SelectItem:
      // The selection is kept by name rather than by index, so it stays on the same template when
      // the list is reordered.
      if (hit.index < list.size()) st.selected = list[hit.index].slug;
      return true;
    case HK::Button: break;
  }
  // A copy, so the name stays valid while the action runs and after the selection is reset.
  const std::string name = st.selected.value_or(std::string());
  switch (hit.action) {
    case A::Load:
      if (st.selected) st.failure = template_do_load(t, name);
      break;
    case A::Reset: st.failure = template_do_reset(t); break;
    case A::SetDefault:
      if (st.selected) st.failure = template_do_set_default(t.kind, name);
      break;
    case A::Add: open_form(st, false); break;
    case A::Save:
      if (st.selected) st.failure = template_do_save(t, name);
      break;
    case A::Delete:
      if (st.selected) {
        st.failure = template_do_delete(t.kind, name);
        // After a failed deletion the selection stays, so the user still sees which template the
        // failure text is about.
        if (!st.failure) st.selected.reset();
      }
      break;
    case A::Rename:
      // Only opens the form here; the file is renamed when the form is submitted.
      if (st.selected) open_form(st, true);
      break;
  }
  return true;
}

// ---- the form ----

void templates_form_submit(TemplatesTabState& st, const TemplateTarget& t) {
  if (!st.form) return;
  // Copied because close_form destroys the field that holds it.
  const std::string text = st.form->field.text;
  const std::optional<std::string> err = st.form->rename
                                             ? template_do_rename(t.kind, st.selected.value_or(std::string()), text)
                                             : template_add_from_target(t, text);
  // On failure the form stays open with the typed text and shows the reason; the next edit
  // validates again and replaces the message.
  if (err) {
    st.form->message = *err;
    return;
  }
  // The selection follows the file: to the new name after a rename, or to the template just added.
  st.selected = text;
  close_form(st);
}

void templates_form_validate(TemplatesTabState& st, TemplateKind kind) {
  if (!st.form) return;
  const std::string& text = st.form->field.text;
  bool taken = false;
  // When renaming, the template's own current name isn't taken. The names come straight from the
  // storage and not from the cache, so a file added a moment ago counts. If the listing fails,
  // taken stays false and the check at submission decides.
  if (!(st.form->rename && st.selected && *st.selected == text))
    if (auto list = model::templates_list(kind))
      taken = std::any_of(list->begin(), list->end(), [&](const TemplateListEntry& e) { return e.slug == text; });
  st.form->message = template_name_message(text, taken);
}

bool templates_form_key(TemplatesTabState& st, const TemplateTarget& t, const kit::KeyEditInput& k) {
  if (!st.form) return false;
  detail::templates_list_cache(t.kind).checked_at.reset();
  if (k.escape) {
    close_form(st);
    return true;
  }
  if (k.enter) {
    if (!st.form->message && !st.form->field.text.empty()) templates_form_submit(st, t);
    // Enter is used up even when the name can't be submitted, so it doesn't pass to another
    // handler while the form is open.
    return true;
  }
  // A key that the field doesn't handle, or whose character is unprintable, is reported as unused.
  // Any other key is followed by validation, so the message always matches the current text.
  texts::FieldRefusal refused = texts::FieldRefusal::None;
  if (!kit::field_key(st.form->field, k, kit::FieldRule::Text, &refused) || refused == texts::FieldRefusal::Unprintable)
    return false;
  templates_form_validate(st, t.kind);
  return true;
}

// Replacing the whole cache also drops the stamp and last error, so the next call lists from disk
// and may log a repeated failure again.
void templates_lists_forget() {
  for (TemplateKind k : {TemplateKind::Dom, TemplateKind::Tape, TemplateKind::Chart, TemplateKind::BubbleDom})
    detail::templates_list_cache(k) = TemplatesListCache{};
}

// ---- the window's pieces ----

namespace detail {

// The form's text goes to the overlay queue, because its boxes are drawn in the overlay list and
// labels in the normal queue belong to the tab beneath.
void overlay_label_push(render::TextContext& text, std::string_view label, float x, float y, float size,
                        render::PackedRgba color) {
  render::TextRun run;
  run.text = std::string(label);
  run.x = x;
  run.y = y;
  run.size = size;
  run.color = color;
  render::text_queue_push_overlay(text, std::move(run));
}

void templates_tab_render(const TemplatesTabState& st, const SettingsWindowLayout& WL, model::PanelKind kind,
                          const std::vector<TemplateListEntry>& list, bool has_target, const render::UiMetrics& m,
                          float px, float py, render::DrawList& main, render::TextContext& text,
                          render::DrawList& overlay, uint64_t now_ms) {
  const kit::TemplatesTabLayout L = kit::templates_tab_layout(WL.content);
  const float fs = m.font_size_normal;
  const std::string_view title = kind == model::PanelKind::Dom    ? "Шаблоны DOM:"
                                 : kind == model::PanelKind::Tape ? "Шаблоны Tape:"
                                                                  : "Шаблоны:";
  kit::label_push(text, title, L.title.x, L.title.y + (kRow - fs) / 2, fs, m.text_secondary);
  if (st.failure) {
    // The failure text starts 12 px after the measured title, so it moves with the title of the
    // kind.
    const float tw = render::text_width_cached(text, title, fs);
    kit::label_push(text, *st.failure, L.title.x + tw + 12, L.title.y + (kRow - fs) / 2, fs, m.warning);
  }
  if (L.list.w > 0 && L.list.h > 0) kit::box_push(main, L.list.x, L.list.y, L.list.w, L.list.h, m.panel_background);
  frame_lines(L.list, m.border, main);
  const auto rows = static_cast<size_t>(std::max(std::floor(L.list.h / kRow), 0.0f));
  // The same clamped first row as in templates_tab_hits, so the drawn rows and the pressed ones
  // match after the list shrinks.
  const size_t first = templates_first_row(st, list.size(), WL.content);
  for (size_t i = 0; i < rows && first + i < list.size(); ++i) {
    const TemplateListEntry& e = list[first + i];
    const float t = L.list.y + kRow * static_cast<float>(i);
    const bool sel = st.selected && *st.selected == e.slug;
    // The lower edge is excluded, so a pointer on the border between two rows highlights only one.
    const bool hover = px >= L.list.x && px < L.list.x + L.list.w && py >= t && py < t + kRow;
    // Selected and hovered rows share the fill and differ by text colour. The fill is 1 px
    // narrower on each side to leave the frame visible.
    if ((sel || hover) && L.list.w - 2 > 0) kit::box_push(main, L.list.x + 1, t, L.list.w - 2, kRow, m.border);
    kit::label_push(text, template_row_text(e), L.list.x + 8, t + (kRow - fs) / 2, fs, sel ? m.text_primary : m.text_secondary);
  }
  if (list.empty()) kit::label_push(text, "нет шаблонов", L.list.x + 8, L.list.y + 8, fs, m.text_muted);
  for (const auto* row : {&L.first_row, &L.second_row})
    for (const kit::TabButton& b : *row) {
      // Uses the same rule as the hit list, so a greyed button is also one that can't be pressed.
      const bool on = template_action_enabled(static_cast<TemplateAction>(b.action), st, list, has_target);
      const Rect& r = b.rect;
      if (r.w > 0 && r.h > 0) kit::box_push(main, r.x, r.y, r.w, r.h, m.panel_background);
      frame_lines(r, m.border, main);
      if (on && contains(r, px, py)) kit::box_push(main, r.x, r.y, r.w, r.h, m.border);
      const std::string_view lbl = kit::template_action_label(b.action);
      const float w = render::text_width_cached(text, lbl, fs);
      kit::label_push(text, lbl, r.x + (r.w - w) / 2, r.y + (r.h - fs) / 2, fs, on ? m.text_primary : m.text_muted);
    }
  if (!st.form) return;
  // The name form, over everything.
  const TemplateFormLayout f = templates_form_layout(WL.content);
  auto overlay_text = [&](std::string_view s, float x, float y, float size, render::PackedRgba c) {
    overlay_label_push(text, s, x, y, size, c);
  };
  kit::box_push(overlay, f.box.x, f.box.y, f.box.w, f.box.h, m.panel_background);
  frame_lines(f.box, m.border, overlay);
  // Averages the two backgrounds one 8-bit channel at a time, so the carry of a sum can't spill
  // into the next channel. For example 0x1E and 0x2B add up to 73 and give 36, which is 0x24.
  render::PackedRgba bar = 0;
  for (int sh = 0; sh < 32; sh += 8)
    bar |= ((((m.background >> sh) & 0xffu) + ((m.panel_background >> sh) & 0xffu)) / 2) << sh;
  kit::box_push(overlay, f.title_bar.x, f.title_bar.y, 320, 28, bar);
  kit::box_push(overlay, f.title_bar.x, f.title_bar.y + 27, 320, 1, m.border);
  overlay_text(st.form->rename ? "Переименовать шаблон" : "Добавить шаблон", f.title_bar.x + 10,
               f.title_bar.y + (28 - fs) / 2, fs, m.text_secondary);
  const bool over_close = contains(f.close_box, px, py);
  if (over_close) kit::box_push(overlay, f.close_box.x, f.close_box.y, 28, 28, m.border);
  const float cx = f.close_box.x + 14, cy = f.close_box.y + 14;
  // Draws the cross as single pixels, 11 steps from -5 to 5 around the centre, one on each
  // diagonal per step.
  for (int k = -5; k <= 5; ++k) {
    const auto c = over_close ? m.text_primary : m.text_secondary;
    kit::box_push(overlay, cx + static_cast<float>(k), cy + static_cast<float>(k), 1, 1, c);
    kit::box_push(overlay, cx + static_cast<float>(k), cy - static_cast<float>(k), 1, 1, c);
  }
  overlay_text("Имя:", f.label.x, f.label.y + (24 - fs) / 2, fs, m.text_secondary);
  kit::box_push(overlay, f.field.x, f.field.y, 256, 24, m.panel_background);
  kit::box_push(overlay, f.field.x, f.field.y + 23, 256, 1, m.border);
  const std::string& t = st.form->field.text;
  // The highlight is cut at 246 px, the 256 px field less 5 on each side, so a long name doesn't
  // paint beyond it.
  if (st.form->field.selected && !t.empty())
    kit::box_push(overlay, f.field.x + 5, f.field.y + 4, std::min(render::text_width_cached(text, t, fs) + 2, 246.0f), 16,
                  kit::with_alpha(m.accent, 0x66));
  if (t.empty()) overlay_text("имя_шаблона", f.field.x + 6, f.field.y + (24 - fs) / 2, fs, m.text_muted);
  else overlay_text(t, f.field.x + 6, f.field.y + (24 - fs) / 2, fs, m.text_primary);
  // The caret is shown for 530 ms and hidden for the next 530: visible at 0 to 529, hidden at 530
  // to 1059. It moves only if the window is redrawn in between.
  if (st.form->field.focused && (now_ms / 530) % 2 == 0) {
    // The caret stands just after the measured text, or at the field's start when only the
    // placeholder is shown.
    const float cxr = t.empty() ? f.field.x + 5 : f.field.x + 6 + render::text_width_cached(text, t, fs) + 1;
    kit::box_push(overlay, cxr, f.field.y + 3, 1, 18, m.text_primary);
  }
  if (st.form->message) overlay_text(*st.form->message, f.message.x, f.message.y, m.font_size_small, m.warning);
  // Draws a form button in the overlay with the tab buttons' look; the hover fill appears only
  // when it is enabled.
  auto button = [&](const Rect& r, std::string_view lbl, bool on) {
    kit::box_push(overlay, r.x, r.y, r.w, r.h, m.panel_background);
    frame_lines(r, m.border, overlay);
    if (on && contains(r, px, py)) kit::box_push(overlay, r.x, r.y, r.w, r.h, m.border);
    const float w = render::text_width_cached(text, lbl, fs);
    overlay_text(lbl, r.x + (r.w - w) / 2, r.y + (r.h - fs) / 2, fs, on ? m.text_primary : m.text_muted);
  };
  button(f.ok_button, "ОК", !st.form->message && !t.empty());
  button(f.cancel_button, "Отмена", true);
}

namespace {
std::array<TemplatesListCache, 4>& list_caches() {
  // Built at the first call and kept for the rest of the process, so every settings window of a
  // kind shares one list.
  static std::array<TemplatesListCache, 4> caches;
  return caches;
}
}  // namespace

TemplatesListCache& templates_list_cache(TemplateKind kind) {
  auto& caches = list_caches();
  // The enum's value is the index, and a value past the end falls back to the last cache instead
  // of reading outside the array.
  return caches[std::min<size_t>(static_cast<size_t>(kind), caches.size() - 1)];
}

std::vector<ClickItem> templates_click_items(const TemplatesTabState& st, const SettingsWindowLayout& WL,
                                             const std::vector<TemplateListEntry>& list, bool has_target) {
  std::vector<ClickItem> out;
  // While the form is open only its controls are listed, just as templates_tab_click then ignores
  // everything beneath it.
  if (st.form) {
    const TemplateFormLayout f = templates_form_layout(WL.content);
    out.push_back({"Имя", f.field, st.form->field.text});
    out.push_back({"ОК", f.ok_button});
    out.push_back({"Отмена", f.cancel_button});
    out.push_back({"Закрыть форму", f.close_box});
    return out;
  }
  // The hits are built from this same list, so h.index is within its bounds.
  for (const auto& [h, r] : templates_tab_hits(st, WL.content, list, has_target))
    out.push_back({h.kind == HK::SelectItem ? template_row_text(list[h.index]) : std::string(kit::template_action_label(
                                                                       static_cast<uint8_t>(h.action))),
                   r});
  return out;
}

bool templates_wheel(TemplatesTabState& st, const SettingsWindowLayout& WL, size_t count, float steps, float x,
                     float y) {
  const kit::TemplatesTabLayout L = kit::templates_tab_layout(WL.content);
  // The list scrolls only with the pointer over it and no form open; otherwise the wheel is left
  // unused.
  if (st.form || !contains(L.list, x, y)) return false;
  const size_t cur = templates_first_row(st, count, WL.content);
  // A state with the largest possible first row makes the clamp return its upper limit: 15 for 25
  // entries and room for 10.
  const size_t max_first = templates_first_row({std::nullopt, std::nullopt, SIZE_MAX, std::nullopt}, count, WL.content);
  // Only the sign of steps matters, and each call moves three rows. With a limit of 15, down from
  // 14 stops at 15 and up from 2 stops at 0. Starting from the clamped row avoids dead turns after
  // the list has shrunk.
  st.first_row = steps > 0 ? (cur > 3 ? cur - 3 : 0) : steps < 0 ? std::min(cur + 3, max_first) : cur;
  return true;
}

}  // namespace detail
}  // namespace korvid::ui::dialogs::panel_settings
