/*
 * Turns the global settings state into rows, rectangles, texts and hit results. A page and section
 * expand into a list of rows; that list is laid out against the viewport and scroll, and the
 * result is kept in the state for the hit tests and dropdown placement to reuse. Hotkey labels and
 * conflicts are derived separately and cached by the revision of the hotkeys they came from. Both
 * caches are filled through a const state, so even read-only calls may write to it. Values
 * recorded when the state is created serve as the baseline for telling which rows have changed.
 */
#include "korvid/ui/dialogs/global_settings/model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "korvid/settings/theme.h"
#include "korvid/texts/kit_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/ui/dialogs/common/dialog_layout.h"

namespace korvid::ui::dialogs::global_settings {
namespace {

// Height shared by section headers, rows and dropdown options. Counting, layout and hit tests all
// multiply by it, so they agree only while they use the same value; the wheel step repeats it as a
// literal 22.
constexpr float kRow = 22;
constexpr uint8_t kDragPanel = 10;  // the drag-panel binding: no revert mark

// Packs the 16 theme colours so that whole themes or single slots can be compared exactly, without
// comparing floating-point components.
std::array<PackedRgba, 16> packed_colors(const settings::ThemeSettings& t) {
  std::array<PackedRgba, 16> out{};
  const settings::ThemeColors c = settings::theme_colors(t);
  for (size_t i = 0; i < 16; ++i) out[i] = c[i].packed();
  return out;
}

// Half-open on both axes: the left and top edges belong to the rectangle, the right and bottom
// ones do not. Of two rows that touch, a point on the shared edge hits just the lower one.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

}  // namespace

namespace {
// One counter for the whole process rather than one per object, so separate assignments or edits
// get different numbers even when they happen in different dialog states or threads.
std::atomic<uint64_t> g_hotkeys_revisions{0};
}  // namespace

HotkeysShown& HotkeysShown::operator=(settings::HotkeysSettings h) {
  value_ = std::move(h);
  revision_ = ++g_hotkeys_revisions;
  return *this;
}

// The revision moves when the reference is handed out, not when something is written through it.
// Finish writing before the next `hotkey_groups` call: a later write through a kept reference
// leaves the revision unchanged, and the cached labels and conflicts stay as they were.
settings::HotkeysSettings& HotkeysShown::edit() {
  revision_ = ++g_hotkeys_revisions;
  return value_;
}

// Indexed by page number, in the same order as the cases in `walk_rows`.
const std::array<const char*, 3> kPageTitles = {"Интерфейс", "Система", "Горячие клавиши"};

// Records the `opened_` values that `row_changed` later compares with the live settings. The
// running backend is passed in separately because the stored choice may differ from what is in
// use, and the restart note depends on that difference.
GlobalSettingsState global_settings_state_new(const settings::Settings& s, uint8_t running_backend) {
  GlobalSettingsState st;
  st.opened_hotkeys = s.hotkeys;
  st.current_hotkeys = s.hotkeys;
  st.opened_colors = packed_colors(s.theme);
  st.opened_corner_radius = s.theme.corner_radius;
  st.opened_backend = static_cast<uint8_t>(s.renderer.backend);
  st.opened_language = static_cast<uint8_t>(s.interface.language);
  st.opened_archive_mode = static_cast<uint8_t>(s.data.archive_mode);
  st.opened_dim_inactive = s.interface.dim_inactive;
  st.opened_tooltips = s.interface.tooltips;
  st.running_backend = running_backend;
  st.chosen_backend = st.opened_backend;
  return st;
}

// A page above 2 becomes 2. The open list, scroll offset and hotkey capture refer to rows of the
// page being left, so they are dropped. The collapsed flags are kept: a section folded on one page
// is folded on the next one too.
void global_settings_set_page(GlobalSettingsState& st, uint8_t page) {
  st.page = std::min<uint8_t>(page, 2);
  st.open_dropdown.reset();
  st.scroll = 0;
  st.dropdown_first = 0;
  st.capture.reset();
}

// ---- texts ----

std::vector<std::string> dropdown_choices(Dropdown d) {
  switch (d) {
    case Dropdown::Scheme: return {"Тёмная", "Графит"};
    case Dropdown::Language: return {"Русский", "English", "中文", "हिन्दी"};
    case Dropdown::Renderer: return {"Авто", "OpenGL (Glow)"};  // what this build can run
    case Dropdown::ArchiveMode: return {"Кэш файла биржи", "Качать каждый раз"};
  }
  return {};
}

// Turns an option's position in `dropdown_choices` into the number to store. Reordering those
// choices therefore changes what gets saved.
uint8_t dropdown_value(Dropdown d, size_t option) {
  if (d == Dropdown::Renderer) return option == 0 ? 0 : 1;
  return static_cast<uint8_t>(option);
}

std::string backend_name(uint8_t b) {
  switch (b) {
    case 1: return "OpenGL (Glow)";
    case 2: return "Vulkan";
    case 3: return "DirectX 12";
    case 4: return "Metal";
    default: return "Авто";
  }
}

// The closed field can show texts that its list does not offer: "Своя" for colours matching
// neither built-in scheme, or "Vulkan" for a stored backend 2.
std::string dropdown_field_text(Dropdown d, const settings::Settings& s) {
  switch (d) {
    case Dropdown::Scheme: {
      const uint8_t which = settings::theme_colors_are_default(settings::theme_colors(s.theme));
      return which == settings::THEME_SCHEME_DARK       ? "Тёмная"
             : which == settings::THEME_SCHEME_GRAPHITE ? "Графит"
                                                        : "Своя";
    }
    // A language number past the end falls back to the last entry instead of indexing outside the
    // list.
    case Dropdown::Language: return dropdown_choices(d)[std::min<size_t>(static_cast<size_t>(s.interface.language), 3)];
    case Dropdown::Renderer: {
      const auto b = static_cast<uint8_t>(s.renderer.backend);
      return b == 0 ? "Авто" : backend_name(b);
    }
    case Dropdown::ArchiveMode:
      return dropdown_choices(d)[s.data.archive_mode == settings::ArchiveMode::Fetch ? 1 : 0];
  }
  return {};
}

std::string_view hotkey_row_label(uint8_t action) {
  if (action >= settings::HOTKEY_ACTION_COUNT) return {};
  return settings::hotkey_actions()[action].label;
}

// Short names for the conflict note, indexed by action number, so the order must follow the action
// enumeration. The array is sized by the action count: a new action without a name here compiles
// and yields an empty label.
std::string_view hotkey_short_label(uint8_t action) {
  static constexpr std::array<std::string_view, settings::HOTKEY_ACTION_COUNT> kShort = {
      "Подключения",       "Добавить стакан",   "Добавить ленту",   "Закрыть панель",      "Очистка колонки",
      "Очистка стакана",   "Шапка панели",      "Шапки всех панелей", "Центрировка стакана", "Центрировка всех",
      "Перетаскивание",    "Совмещение панелей", "Покупка по рынку", "Продажа по рынку",    "Покупка по биду",
      "Продажа по аску",   "Закрыть позицию",   "Перевернуть",      "Снять все заявки",    "Свернуть зону",
      "Сигнальный уровень", "Ручная линейка",   "Рабочий объём: лоты / $", "Сброс графика", "Приблизить",
      "Отдалить",          "Сдвиг в прошлое",   "Сдвиг к краю",     "Начало истории",      "Лог. шкала",
      "Проц. шкала",       "Инверсия шкалы",    "Тренд",            "Горизонталь",         "Вертикаль",
      "Прямоугольник",     "Фибоначчи",         "Волны Эллиотта",   "Магнит",              "Инструмент",
      "Замок рисунков",    "Скрыть рисунки",    "Удалить рисунки"};
  return action < kShort.size() ? kShort[action] : std::string_view{};
}

// Returns a view, so each branch must give text that outlives the call. For notes, `param` selects
// the message; for checks, colours and hotkeys it selects the item.
std::string_view row_label(const GlobalRow& r, const GlobalSettingsState& st) {
  static constexpr std::array<const char*, 4> kGroups = {"Фон", "Текст", "Данные", "Состояние"};
  switch (r.kind) {
    case RowKind::Scheme: return "Схема";
    case RowKind::CornerRadius: return "Скругление углов";
    case RowKind::Check: return r.param == 1 ? "Подсказки в стакане" : "Затемнять неактивные стаканы";
    case RowKind::Language: return "Язык";
    case RowKind::Renderer: return "Рендер";
    case RowKind::ArchiveMode: return "Архив биржи";
    case RowKind::DiskUsage: return "Занято на диске";
    case RowKind::DamagedDays: return "Повреждённые дни";
    case RowKind::ColorGroup: return kGroups[std::min<uint8_t>(r.param, 3)];
    case RowKind::ColorRow: return texts::theme_color_label(std::min<uint8_t>(r.param, 15));
    case RowKind::Hotkey: return hotkey_row_label(r.param);
    case RowKind::Note:
      switch (r.param) {
        case 0: return "Перевод появится позже — выбор пока сохраняется";
        case 1: {
          // Built once and kept for the life of the program, since `backend_name` returns a
          // temporary string and a view of text formatted on each call would dangle.
          static const std::array<std::string, 5> kRunning = [] {
            std::array<std::string, 5> out;
            for (uint8_t b = 0; b < out.size(); ++b) out[b] = fmt::format("Сейчас: {}", backend_name(b));
            return out;
          }();
          return kRunning[st.running_backend < kRunning.size() ? st.running_backend : 0];
        }
        case 2: return "Перезапустите программу";
        case 3: return "Нажмите на сочетание — назначить, ✕ — убрать";
        // This view points into the cached groups. It lasts only until the hotkeys change and the
        // groups are rebuilt, so copy it if it must be kept longer.
        default: return hotkey_groups(st).note;
      }
  }
  return {};
}

// Units step by 1024, with limits of 1024, 1048576 and 1073741824 bytes. For example, 1023 gives
// "1023 Б", 1536 gives "1.5 КБ" and 1610612736 gives "1.50 ГБ".
std::string format_byte_size(uint64_t n) {
  const double d = static_cast<double>(n);
  if (n < 1024) return fmt::format("{} Б", n);
  if (n < 1048576) return fmt::format("{:.1f} КБ", d / 1024);
  if (n < 1073741824) return fmt::format("{:.1f} МБ", d / 1048576);
  return fmt::format("{:.2f} ГБ", d / 1073741824);
}

std::string damaged_days_text(uint64_t n) {
  return fmt::format("{} {}", n, texts::russian_plural(n, "день", "дня", "дней"));
}

std::string clear_data_question(const GlobalSettingsState& st) {
  // A lone dash in the storage text stands for no size, and the question then leaves out the
  // bracketed part.
  const std::string size = st.storage_text == "—" ? std::string() : " (" + st.storage_text + ")";
  return "Удалить всю сохранённую историю свечей и сделок" + size + "? Вернуть её нельзя.";
}

namespace {
// Builds labels, bound flags and conflicts in one pass over the settings, then stamps them with
// the revision they came from so that `hotkey_groups` can tell when they are stale.
HotkeyGroups group_hotkeys(const settings::HotkeysSettings& h, uint64_t revision) {
  HotkeyGroups out{revision, {}, {}, {}, {}};
  for (uint8_t a = 0; a < settings::HOTKEY_ACTION_COUNT; ++a)
    out.labels[a] = settings::hotkey_binding_label(h, static_cast<settings::HotkeyAction>(a));
  // Actions by the canonical text of the key their binding parses to; bare modifiers never clash.
  std::map<std::string, std::vector<uint8_t>> by_key;
  for (uint8_t a = 0; a < settings::HOTKEY_ACTION_COUNT; ++a) {
    auto text = settings::hotkey_binding_text(h, static_cast<settings::HotkeyAction>(a));
    if (!text) continue;
    // Set before parsing, so a binding whose text cannot be parsed still counts as bound although
    // it can take no part in a conflict.
    out.bound[a] = !text->empty();
    auto combo = settings::parse_hotkey(*text);
    if (!combo || std::holds_alternative<settings::HotkeyModifier>(combo->key)) continue;
    // Grouping by the canonical text makes different spellings of one combination meet under one
    // key. The map also sorts by that text, which keeps the order of the note stable between
    // rebuilds.
    by_key[settings::key_combo_text(*combo)].push_back(a);
  }
  std::vector<std::string> groups;
  for (const auto& [key, actions] : by_key) {
    // A key used by a single action is no conflict. If actions 0 and 1 both parse to a key X, both
    // are flagged and the note reads "Конфликт: X — Подключения / Добавить стакан"; further keys
    // follow after "; ".
    if (actions.size() < 2) continue;
    std::vector<std::string> names;
    for (uint8_t a : actions) {
      names.emplace_back(hotkey_short_label(a));
      out.conflicted[a] = true;
    }
    groups.push_back(fmt::format("{} — {}", key, fmt::join(names, " / ")));
  }
  if (!groups.empty()) out.note = fmt::format("Конфликт: {}", fmt::join(groups, "; "));
  return out;
}
}  // namespace

namespace {
// The state whose groups an open `HotkeyGroupsHeld` vouches for on this thread.
thread_local const GlobalSettingsState* held_state = nullptr;
}  // namespace

// Lets a stretch of code call `hotkey_groups` repeatedly with one revision check at the start.
// Hotkeys must not be edited while the object lives, because the change would go unnoticed until
// it is gone. Nested holds for the same state skip the check.
HotkeyGroupsHeld::HotkeyGroupsHeld(const GlobalSettingsState& st) : outer_(held_state) {
  if (held_state != &st) {
    held_state = nullptr;  // checked now, then trusted
    (void)hotkey_groups(st);
  }
  held_state = &st;
}

// Gives trust back to the enclosing hold, so holds must end in the reverse order of their
// creation, as local variables do.
HotkeyGroupsHeld::~HotkeyGroupsHeld() { held_state = outer_; }

// Rebuilds only when nothing is cached or the revision has moved. The returned reference belongs
// to the state's shared pointer; a later rebuild replaces that object, so do not keep the
// reference across hotkey edits.
const HotkeyGroups& hotkey_groups(const GlobalSettingsState& st) {
  if (held_state == &st && st.hotkey_groups) return *st.hotkey_groups;
  if (!st.hotkey_groups || st.hotkey_groups->revision != st.current_hotkeys.revision())
    st.hotkey_groups =
        std::make_shared<const HotkeyGroups>(group_hotkeys(st.current_hotkeys.get(), st.current_hotkeys.revision()));
  return *st.hotkey_groups;
}

float corner_radius_shown(float stored) {
  if (!std::isfinite(stored)) return 6;
  return std::round(std::clamp(stored, 0.0f, 12.0f));
}

// Steps from the value on screen, not the stored one, so the number changes as the user expects: a
// stored 5.6 shows as 6, and one step up gives 7. At 12 a step up stays at 12.
float corner_radius_step(float stored, int step) {
  const float next = corner_radius_shown(stored) + static_cast<float>(step);
  return std::clamp(next, 0.0f, 12.0f);
}

namespace {
// The rows of one section in order, handed to `add`; counting and listing share it.
template <class Add>
void walk_rows(const GlobalSettingsState& st, uint8_t section, Add&& add) {
  using K = RowKind;
  switch (st.page) {
    case 0:
      if (section == 0) {
        add(K::Scheme), add(K::CornerRadius), add(K::Check, 0), add(K::Check, 1);
      } else {
        // Half-open ranges of colour slots, one per group title in `row_label`. Together they
        // cover slots 0 to 15 without gaps; a colour left out of them would get no row.
        const uint8_t groups[4][2] = {{0, 3}, {3, 6}, {6, 13}, {13, 16}};
        for (uint8_t g = 0; g < 4; ++g) {
          add(K::ColorGroup, g);
          for (uint8_t s = groups[g][0]; s < groups[g][1]; ++s) add(K::ColorRow, s);
        }
      }
      break;
    case 1:
      if (section == 0) {
        add(K::Language), add(K::Note, 0);
      } else {
        add(K::Renderer);
        // Backends this build lacks read as OpenGL; auto runs OpenGL here too.
        const uint8_t chosen = st.chosen_backend == 0 || st.chosen_backend > 1 ? 1 : st.chosen_backend;
        // At most one of the two notes appears: the restart note when the running backend is not
        // the one the choice leads to, otherwise the name of the running backend when the choice
        // is auto.
        if (chosen != st.running_backend) add(K::Note, 2);
        else if (st.chosen_backend == 0) add(K::Note, 1);
        add(K::ArchiveMode), add(K::DiskUsage), add(K::DamagedDays);
      }
      break;
    default:
      for (uint8_t a : texts::hotkey_group_actions(section != 0)) add(K::Hotkey, a);
      if (section == 0) {
        add(K::Note, 3);
      } else {
        // The conflict row exists only while there is a conflict, so editing a hotkey can change
        // the number of rows. This is why the row cache depends on the hotkey groups.
        if (!hotkey_groups(st).note.empty()) add(K::Note, 4);
      }
      break;
  }
}

size_t row_count(const GlobalSettingsState& st, uint8_t section) {
  size_t n = 0;
  // The default argument lets the walker hand over a row with or without a parameter; both
  // callbacks need it, as the walker calls them in both ways.
  walk_rows(st, section, [&](RowKind, uint8_t = 0) { ++n; });
  return n;
}
}  // namespace

std::vector<GlobalRow> global_settings_rows(const GlobalSettingsState& st, uint8_t section) {
  std::vector<GlobalRow> rows;
  walk_rows(st, section, [&](RowKind k, uint8_t p = 0) { rows.push_back({k, p}); });
  return rows;
}

// ---- layout ----

GlobalSettingsLayout global_settings_layout(const Rect& p) {
  GlobalSettingsLayout l;
  l.panel = p;
  l.tab_bar = {p.x, p.y, p.w, 28};
  const float w = std::max(p.w, 1.0f), h = std::max(p.h - 64, 1.0f);
  l.content = {p.x, p.y + 28, w, h};
  // Seven pixels narrower than the content, which leaves a strip free at the right of the rows.
  l.viewport = {p.x, p.y + 28, std::max(w - 7, 1.0f), h};
  l.bottom_bar = dialogs::common::dialog_footer_bar(p);
  l.close = dialogs::common::dialog_footer_button(p, dialogs::common::kFooterConfirm);
  // Both data buttons are placed leftwards from the close button, 150 wide with gaps of 8: this
  // one ends at 166 left of it, the next begins at 158.
  l.check_data = {l.close.x - 316, l.close.y, 150, 24};
  l.clear_data = {l.close.x - 158, l.close.y, 150, 24};
  return l;
}

// While confirmation is pending the buttons trade places: cancel appears where the clear button
// was, so a second click on the same spot cancels instead of deleting. The order in the array
// carries the meaning: entry 0 is reported as `CheckData` and entry 1 as `ClearData`, so during
// confirmation those hits mean cancel and delete.
std::array<DataButton, 2> data_buttons(const GlobalSettingsState& st, const GlobalSettingsLayout& l) {
  if (st.clear_confirm) return {{{l.clear_data, "Отмена"}, {l.check_data, "Да, удалить"}}};
  return {{{l.check_data, "Проверить данные"}, {l.clear_data, "Очистить данные"}}};
}

// This strip lies over the lower part of the rows instead of taking space from them, so hit
// testing has to check it before the content beneath.
Rect clear_question_rect(const GlobalSettingsLayout& l) { return {l.bottom_bar.x, l.bottom_bar.y - 26, l.bottom_bar.w, 26}; }

// Each section takes 30 pixels besides its rows: a 22-pixel header and a gap of 8. With four rows
// in an open first section, the second header is 30 + 88 = 118 below the first; when the first is
// collapsed, it is 30 below.
std::array<float, 2> section_header_y(const GlobalSettingsState& st, const Rect& vp) {
  const float y0 = vp.y - st.scroll;
  float y1 = y0 + 30;
  if (!st.collapsed[0]) y1 += kRow * static_cast<float>(row_count(st, 0));
  return {y0, y1};
}

namespace {
// Works inwards from the right edge: 8 pixels free, a 16-pixel revert mark, another 8, then the
// control ending at `K`. In a viewport 400 wide starting at 0, the mark covers 376–392 and a
// 220-wide dropdown covers 148–368. Controls shrink to `N` when space is short.
std::vector<GlobalRowRect> lay_out_rows(const GlobalSettingsState& st, const Rect& vp) {
  std::vector<GlobalRowRect> out;
  const float right = vp.x + std::max(vp.w - 8, 0.0f), K = right - 24, N = std::max(K - vp.x, 0.0f);
  const auto headers = section_header_y(st, vp);
  for (uint8_t section = 0; section < 2; ++section) {
    if (st.collapsed[section]) continue;
    float y = headers[section] + kRow;
    for (const GlobalRow& r : global_settings_rows(st, section)) {
      GlobalRowRect rr;
      rr.what = r;
      rr.row = {vp.x, y, vp.w, kRow};
      auto right_aligned = [&](float width) { return Rect{std::max(vp.x, K - width), y, width, kRow}; };
      switch (r.kind) {
        case RowKind::Scheme:
        case RowKind::Check:
        case RowKind::Language:
        case RowKind::Renderer:
        case RowKind::ArchiveMode: rr.control = right_aligned(std::min(N, 220.0f)); break;
        case RowKind::CornerRadius: rr.control = right_aligned(std::min(N, 104.0f)); break;
        case RowKind::Hotkey: rr.control = right_aligned(std::min(N, 150.0f)); break;
        case RowKind::ColorRow: {
          const float s = std::min(vp.w, 20.0f);
          rr.control = {std::max(vp.x, K - s), y + (kRow - s) / 2, s, s};
          break;
        }
        default: rr.control = rr.row; break;
      }
      // The comparison relies on the declaration order of `RowKind`: every kind up to
      // `ArchiveMode` gets a revert mark, so inserting or moving enumerators changes which rows
      // have one.
      const bool revert = r.kind <= RowKind::ArchiveMode || r.kind == RowKind::ColorRow ||
                          (r.kind == RowKind::Hotkey && r.param != kDragPanel);
      if (revert) rr.revert = {right - 16, y + 3, 16, 16};
      // Only rows wholly within the viewport accept the pointer; the small tolerance keeps
      // rounding from rejecting a row that sits exactly on an edge.
      rr.usable = y >= vp.y - 0.01f && y + kRow <= vp.y + vp.h + 0.01f;
      out.push_back(rr);
      y += kRow;
    }
  }
  return out;
}
}  // namespace

// The returned reference is owned by `rows_kept` and stays valid until a call with different
// inputs replaces it.
const std::vector<GlobalRowRect>& global_settings_row_layout(const GlobalSettingsState& st, const Rect& vp) {
  const HotkeyGroupsHeld held(st);
  const std::shared_ptr<const HotkeyGroups>& groups = st.hotkey_groups;  // current while held
  const GlobalRowsKept* k = st.rows_kept.get();
  // The key must name everything `lay_out_rows` reads, or stale rectangles would be returned after
  // a change. Groups are compared by address, which is reliable because the kept entry shares
  // ownership: a new object cannot reuse the old address meanwhile.
  if (k && k->page == st.page && k->chosen_backend == st.chosen_backend && k->running_backend == st.running_backend &&
      k->collapsed == st.collapsed && k->scroll == st.scroll && k->viewport.x == vp.x && k->viewport.y == vp.y &&
      k->viewport.w == vp.w && k->viewport.h == vp.h && k->groups == groups)
    return k->rows;
  auto kept = std::make_shared<GlobalRowsKept>(
      GlobalRowsKept{st.page, st.chosen_backend, st.running_backend, st.collapsed, st.scroll, vp, groups, {}});
  kept->rows = lay_out_rows(st, vp);
  st.rows_kept = kept;
  return kept->rows;
}

// Starts from 60, which is 30 for each of the two sections even when both are collapsed. The first
// page with both open has 4 + 20 rows, so 60 + 528 = 588.
float global_settings_content_height(const GlobalSettingsState& st) {
  float h = 60;
  for (uint8_t s = 0; s < 2; ++s)
    if (!st.collapsed[s]) h += kRow * static_cast<float>(row_count(st, s));
  return h;
}

std::array<Rect, 3> global_settings_tab_rects(const GlobalSettingsLayout& l) {
  std::array<Rect, 3> out{};
  const Rect& b = l.tab_bar;
  for (size_t i = 0; i < 3; ++i) {
    // Both edges come from the tab's index and not from a running sum, so neighbours share the
    // same computed edge and rounding does not build up.
    const float x0 = b.x + static_cast<float>(i) * b.w / 3, x1 = b.x + static_cast<float>(i + 1) * b.w / 3;
    out[i] = {x0, b.y, x1 - x0, 28};
  }
  return out;
}

// The order of the tests decides between overlapping areas: tabs, outside, buttons, the
// confirmation strip, then section headers. A point on a row gives `Inside`; which control it hit
// is for the separate row functions to find.
DialogHit global_settings_hit(const GlobalSettingsState& st, const GlobalSettingsLayout& l, float x, float y) {
  if (inside(l.tab_bar, x, y) && y <= l.tab_bar.y + 28) {
    const auto tabs = global_settings_tab_rects(l);
    // The first tab whose right edge reaches the point wins. Its index is cast directly, so the
    // first three `DialogHit` values must stay the tabs in page order.
    for (size_t i = 0; i < 3; ++i)
      if (tabs[i].x + tabs[i].w >= x) return static_cast<DialogHit>(i);
  }
  if (!inside(l.panel, x, y)) return DialogHit::Outside;
  if (inside(l.close, x, y)) return DialogHit::Close;
  const auto data = data_buttons(st, l);
  if (inside(data[0].rect, x, y)) return DialogHit::CheckData;
  if (inside(data[1].rect, x, y)) return DialogHit::ClearData;
  if (st.clear_confirm && inside(clear_question_rect(l), x, y)) return DialogHit::Inside;  // not the rows under it
  if (x >= l.viewport.x && x < l.viewport.x + l.viewport.w) {
    const auto h = section_header_y(st, l.viewport);
    if (y >= h[0] && y < h[0] + kRow) return DialogHit::Section0;
    if (y >= h[1] && y < h[1] + kRow) return DialogHit::Section1;
  }
  return DialogHit::Inside;
}

std::optional<GlobalRow> global_row_control_at(const GlobalSettingsState& st, const Rect& vp, float x, float y) {
  for (const GlobalRowRect& r : global_settings_row_layout(st, vp)) {
    if (!r.usable || !inside(r.control, x, y)) continue;
    const RowKind k = r.what.kind;
    // These rows have the whole row as their control rectangle but nothing to operate, so they are
    // filtered out by kind.
    if (k == RowKind::DiskUsage || k == RowKind::DamagedDays || k == RowKind::ColorGroup || k == RowKind::Note)
      return std::nullopt;
    return r.what;
  }
  return std::nullopt;
}

// A positive width is what marks a row as having a revert mark. Whether the value has actually
// changed is not checked here; `row_changed` answers that.
std::optional<GlobalRow> global_revert_box_at(const GlobalSettingsState& st, const Rect& vp, float x, float y) {
  for (const GlobalRowRect& r : global_settings_row_layout(st, vp))
    if (r.usable && r.revert.w > 0 && inside(r.revert, x, y)) return r.what;
  return std::nullopt;
}

std::optional<int> corner_radius_stepper_hit(const GlobalSettingsState& st, const Rect& vp, float x, float y) {
  for (const GlobalRowRect& r : global_settings_row_layout(st, vp)) {
    if (!r.usable || r.what.kind != RowKind::CornerRadius || !inside(r.control, x, y)) continue;
    // The control is 104 wide at full size: 22 for minus, 60 for the value, which gives no hit,
    // and 22 for plus.
    if (x < r.control.x + 22) return -1;
    if (x >= r.control.x + 82) return 1;
    return std::nullopt;
  }
  return std::nullopt;
}

// Gives nothing when no list is open or when its row is absent, for instance because the section
// is collapsed.
std::optional<DropdownPlacement> global_settings_dropdown_rect(const GlobalSettingsState& st,
                                                               const GlobalSettingsLayout& l) {
  if (!st.open_dropdown) return std::nullopt;
  const RowKind want = *st.open_dropdown == Dropdown::Scheme     ? RowKind::Scheme
                       : *st.open_dropdown == Dropdown::Language ? RowKind::Language
                       : *st.open_dropdown == Dropdown::Renderer ? RowKind::Renderer
                                                                 : RowKind::ArchiveMode;
  for (const GlobalRowRect& r : global_settings_row_layout(st, l.viewport)) {
    if (r.what.kind != want) continue;
    DropdownPlacement p;
    p.field = r.control;
    p.count = dropdown_choices(*st.open_dropdown).size();
    const Rect& f = r.control;
    const float below = std::max(l.content.y + l.content.h - (f.y + f.h), 0.0f);
    const float above = std::max(f.y - l.content.y, 0.0f);
    const float n = static_cast<float>(p.count);
    // Opens downwards if all options fit, otherwise on the side with more room, cut to whole rows.
    // Four languages need 88 pixels: with 50 below and 70 above, the list opens upwards showing 3
    // options and starts 66 above the field.
    if (kRow * n <= below) {
      p.shown = p.count;
      p.list = {f.x, f.y + f.h, f.w, kRow * n};
    } else if (above > below) {
      p.shown = std::min(p.count, static_cast<size_t>(std::floor(above / kRow)));
      p.list = {f.x, f.y - kRow * static_cast<float>(p.shown), f.w, kRow * static_cast<float>(p.shown)};
    } else {
      p.shown = std::min(p.count, static_cast<size_t>(std::floor(below / kRow)));
      p.list = {f.x, f.y + f.h, f.w, kRow * static_cast<float>(p.shown)};
    }
    // Limits the stored offset so that the window ends at the last option at the latest. With 4
    // options and 3 shown, the first is 0 or 1.
    p.first = std::min<uint64_t>(st.dropdown_first, p.count - p.shown);
    return p;
  }
  return std::nullopt;
}

std::optional<std::pair<Dropdown, size_t>> global_dropdown_option_at(const GlobalSettingsState& st,
                                                                     const GlobalSettingsLayout& l, float x, float y) {
  auto p = global_settings_dropdown_rect(st, l);
  if (!p || !(x >= p->field.x && x < p->field.x + p->field.w)) return std::nullopt;
  if (y < p->list.y || y >= p->list.y + kRow * static_cast<float>(p->shown)) return std::nullopt;
  // The position within the visible window; adding `first` gives the option's index in the full
  // list. A point 30 below the list's top is row 1, and with `first` at 1 that is option 2.
  const auto r = static_cast<size_t>((y - p->list.y) / kRow);
  if (r >= p->shown) return std::nullopt;
  return std::pair{*st.open_dropdown, p->first + r};
}

// Positive `lines` moves towards the start. A pointer over the open list moves that list by one
// option per call, however large `lines` is; anywhere else the page scrolls 22 pixels per line.
void global_settings_wheel_step(GlobalSettingsState& st, const GlobalSettingsLayout& l, float lines, float x, float y) {
  const float amount = -22 * lines;
  if (amount == 0) return;
  if (auto p = global_settings_dropdown_rect(st, l); p && inside(p->list, x, y)) {
    const uint64_t last = p->count > 0 ? p->count - 1 : 0;
    if (lines > 0) st.dropdown_first = st.dropdown_first > 0 ? st.dropdown_first - 1 : 0;
    else st.dropdown_first = std::min(st.dropdown_first + 1, last);
    return;
  }
  // Content shorter than the viewport gives a range of 0, which pins the scroll to the top.
  // Content of 588 in a viewport of 400 can scroll by 188 at most.
  const float range = std::max(global_settings_content_height(st) - l.viewport.h, 0.0f);
  st.scroll = std::clamp(st.scroll + amount, 0.0f, range);
}

bool row_changed(const GlobalSettingsState& st, const settings::Settings& s, const GlobalRow& r) {
  switch (r.kind) {
    case RowKind::Scheme: return packed_colors(s.theme) != st.opened_colors;
    case RowKind::CornerRadius: {
      // Maps non-finite values to 6 before comparing; a raw NaN differs from itself and would make
      // the row look changed for good.
      auto norm = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 12.0f) : 6.0f; };
      return norm(s.theme.corner_radius) != norm(st.opened_corner_radius);
    }
    case RowKind::Check:
      return r.param == 1 ? s.interface.tooltips != st.opened_tooltips : s.interface.dim_inactive != st.opened_dim_inactive;
    case RowKind::Language: return static_cast<uint8_t>(s.interface.language) != st.opened_language;
    case RowKind::Renderer: return static_cast<uint8_t>(s.renderer.backend) != st.opened_backend;
    case RowKind::ArchiveMode: return static_cast<uint8_t>(s.data.archive_mode) != st.opened_archive_mode;
    case RowKind::ColorRow: return r.param < 16 && packed_colors(s.theme)[r.param] != st.opened_colors[r.param];
    // Unlike the other rows, a hotkey is not compared with its value at opening: any bound action
    // counts as changed.
    case RowKind::Hotkey: return r.param < settings::HOTKEY_ACTION_COUNT && hotkey_groups(st).bound[r.param];
    default: return false;
  }
}

// The row being captured shows a prompt, which differs for actions held as a modifier. Otherwise
// the result is a view into `groups`, so `groups` must outlive it.
std::string_view hotkey_field_text(const GlobalSettingsState& st, const HotkeyGroups& groups, uint8_t action) {
  if (st.capture == action) return settings::hotkey_is_held_modifier(action) ? "Зажмите…" : "Нажмите…";
  return groups.labels[std::min<size_t>(action, settings::HOTKEY_ACTION_COUNT - 1)];
}

// Describes a row's value as text plus state flags. The third field is true while that row's list
// is open; the last is 1 or 0 for a checkbox and 2 for rows without an on/off state. Rows that
// carry no value, such as notes and colours, give nothing.
std::optional<RowAccess> global_row_access_value(const GlobalSettingsState& st, const settings::Settings& s,
                                                 const GlobalRow& r) {
  auto dropdown = [&](Dropdown d) {
    return RowAccess{dropdown_field_text(d, s), true, st.open_dropdown == d, 2};
  };
  switch (r.kind) {
    case RowKind::Scheme: return dropdown(Dropdown::Scheme);
    case RowKind::Language: return dropdown(Dropdown::Language);
    case RowKind::Renderer: return dropdown(Dropdown::Renderer);
    case RowKind::ArchiveMode: return dropdown(Dropdown::ArchiveMode);
    case RowKind::CornerRadius:
      return RowAccess{fmt::format("{} px", static_cast<int>(corner_radius_shown(s.theme.corner_radius))), false, false, 2};
    case RowKind::Check: {
      const bool on = r.param == 1 ? s.interface.tooltips : s.interface.dim_inactive;
      return RowAccess{on ? "вкл" : "выкл", false, false, static_cast<uint8_t>(on ? 1 : 0)};
    }
    case RowKind::DiskUsage: return RowAccess{st.storage_text, false, false, 2};
    case RowKind::DamagedDays: return RowAccess{st.damaged_days_text, false, false, 2};
    case RowKind::Hotkey:
      return RowAccess{std::string(hotkey_field_text(st, hotkey_groups(st), r.param)), false, false, 2};
    default: return std::nullopt;
  }
}

}  // namespace korvid::ui::dialogs::global_settings
