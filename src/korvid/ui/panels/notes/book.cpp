// Index: TOML writing; TOML reading: the records, then the pages; page texts; paths; notebook file; panel
// state; price notes.
#include "korvid/ui/panels/notes/book.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "korvid/core/history_paths.h"
#include "korvid/settings/broken_files.h"
#include "korvid/settings/toml_value.h"
#include "korvid/texts/date_texts.h"
#include "korvid/ui/panels/notes/book_scan.h"
#include "korvid/ui/panels/notes/state.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::notes {

using model::Notebook;
using model::NotePage;
using model::RichText;

namespace {

// 512 MiB, handed to fs::read_file as its size limit by read_optional.
constexpr size_t kMaxFileBytes = size_t{512} << 20;

Error no_parent() { return Error(ErrorKind::NotFound, "config path has no parent"); }

// Lowers A to Z and leaves other letters alone. Text that is not UTF-8 is not trimmed, as
// utf8::trim is called on valid text alone. " Center " gives "center".
std::string ascii_lower_trimmed(std::string_view s) {
  std::string_view t = utf8::is_valid(s) ? utf8::trim(s) : s;
  std::string out(t);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A missing file as "none", every other failure as the error.
Result<std::optional<std::string>> read_optional(const stdfs::path& path, fs::FileOps& ops) {
  std::error_code ec;
  // If the check itself fails, for example on a directory without access, the read below still
  // runs and reports the real error instead of "no file".
  if (!stdfs::exists(path, ec) && !ec) return std::optional<std::string>{};
  auto text = fs::read_file(path, kMaxFileBytes, ops);
  if (!text) {
    // The file can vanish between the check and the read; that counts as missing too.
    if (text.error().kind == ErrorKind::NotFound) return std::optional<std::string>{};
    return text.error();
  }
  return std::optional<std::string>{std::move(*text)};
}

// A directory that already exists makes create_directories return false without an error, so the
// code is tested and not the return value.
Status ensure_dir(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return fs::errno_error("create dir", dir, ec.value());
  return {};
}

// ---- TOML writing ----

void put_string(std::string& out, std::string_view s) {
  // Text with a line break takes the triple-quoted form, so it stays readable in the file; other
  // text stays on one line.
  const bool multi = s.find('\n') != std::string_view::npos;
  // TOML drops a line break that directly follows the opening triple quotes. The one added here is
  // that break, so a text starting with its own line break keeps it.
  out += multi ? "\"\"\"\n" : "\"";
  size_t pos = 0;
  while (pos < s.size()) {
    // decode moves `pos` past the character, so the start is kept to copy its original bytes or to
    // step over one bad byte.
    const size_t at = pos;
    auto c = utf8::decode(s, pos);
    if (!c) {  // never stored: the model holds valid text
      pos = at + 1;
      continue;
    }
    switch (*c) {
      // Quotes are escaped in the multi-line form too, so three quotes in a note cannot end the
      // string early.
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += multi ? "\n" : "\\n"; break;
      case '\t': out += "\\t"; break;
      // Written as an escape because a bare carriage return is not allowed in a TOML string.
      case '\r': out += "\\r"; break;
      default:
        if (*c < 0x20 || *c == 0x7f) {
          out += fmt::format("\\u{:04X}", static_cast<uint32_t>(*c));
        } else {
          out.append(s.substr(at, pos - at));
        }
    }
  }
  out += multi ? "\"\"\"" : "\"";
}

void put_key_string(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += " = ";
  put_string(out, value);
  out += '\n';
}

// Red, green, blue, alpha, the order note_color_parse reads: {255, 128, 0, 255} gives "#FF8000FF".
std::string color_text(const model::Rgba8& c) { return fmt::format("#{:02X}{:02X}{:02X}{:02X}", c[0], c[1], c[2], c[3]); }

bool style_is_default(const model::NoteStyle& s) {
  return s.family == model::FontFamilyKind::Mono && s.size == 1.0f && !s.bold && !s.italic && !s.underline &&
         !s.color && !s.highlight;
}

// Decides whether the body alone is enough to restore the page. One run or paragraph with a
// non-default attribute is enough to make notebook_format write the run and paragraph lists.
bool page_is_styled(const RichText& doc) {
  for (const auto& r : doc.runs)
    if (!style_is_default(r.style)) return true;
  for (const auto& p : doc.paras)
    if (!(p == model::ParaAttrs{})) return true;
  return false;
}

std::string date_text(const model::NoteDate& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); }

// ---- TOML reading: the records, then the pages ----

Error at(const toml::node& n, std::string what) {
  // The position is where the node's value starts, so a message points at the wrong value and not
  // at the record around it.
  const auto& b = n.source().begin;
  return Error(ErrorKind::Invalid, fmt::format("{} at line {}, column {}", what, b.line, b.column));
}

std::string_view kind_name(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    default: return "value";
  }
}

// For a text in place of a page id it reads: invalid type for `id`: string, expected an unsigned
// integer, followed by the position.
Error wrong_type(const toml::node& n, std::string_view key, std::string_view wanted) {
  return at(n, fmt::format("invalid type for `{}`: {}, expected {}", key, kind_name(n), wanted));
}

// Nothing is converted: a number where a text is expected is an error. `out` is written on success
// alone.
Status read_text(const toml::node& n, std::string_view key, std::string& out) {
  const auto* s = n.as_string();
  if (!s) return wrong_type(n, key, "a string");
  out = s->get();
  return {};
}
// The optional form lets the caller tell a key that is absent from one holding an empty text.
Status read_text(const toml::node& n, std::string_view key, std::optional<std::string>& out) {
  std::string v;
  if (Status st = read_text(n, key, v); !st) return st;
  out = std::move(v);
  return {};
}
Status read_bool(const toml::node& n, std::string_view key, std::optional<bool>& out) {
  const auto* b = n.as_boolean();
  if (!b) return wrong_type(n, key, "a boolean");
  out = b->get();
  return {};
}

// Visits a record given as a table (by key) or an array (by position).
template <class F>
Status read_record(const toml::node& n, std::string_view what, const std::vector<std::string_view>& keys, F&& field,
                   bool* saw_first = nullptr) {
  // toml++ keeps a table sorted by key, so fields arrive in that order and not in the file's. A
  // `field` callback must not count on one key coming before another.
  if (const auto* t = n.as_table()) {
    for (const auto& [k, v] : *t) {
      // The position in `keys` is the number handed to `field`, so each caller's switch must
      // follow the order of its own key list.
      const auto it = std::find(keys.begin(), keys.end(), k.str());
      if (it == keys.end()) continue;  // unknown keys are skipped at every level
      if (saw_first && it == keys.begin()) *saw_first = true;
      if (Status st = field(static_cast<size_t>(it - keys.begin()), v); !st) return st;
    }
    return {};
  }
  if (const auto* a = n.as_array()) {
    // An array may be shorter than the key list, which leaves the later fields unset, or longer,
    // which ignores the rest. For a style, ["mono", 1.5] sets the family and the size.
    for (size_t i = 0; i < a->size() && i < keys.size(); ++i) {
      if (saw_first && i == 0) *saw_first = true;
      if (Status st = field(i, (*a)[i]); !st) return st;
    }
    return {};
  }
  return wrong_type(n, what, "a table");
}

// Checks types and nothing more; style_of decides later which sizes, families and colours are
// usable.
Status read_style(const toml::node& n, StyleFile& s) {
  static const std::vector<std::string_view> keys = {"family", "size", "bold", "italic", "underline", "color",
                                                     "highlight"};
  return read_record(n, "style", keys, [&](size_t i, const toml::node& v) -> Status {
    switch (i) {
      case 0: return read_text(v, "family", s.family);
      case 1:
        // TOML tells 2 from 2.0, and a hand-written "size = 2" should work as well, so both kinds
        // of number are taken.
        if (auto f = v.as_floating_point()) {
          s.size = static_cast<float>(f->get());
        } else if (auto n2 = v.as_integer()) {
          s.size = static_cast<float>(n2->get());
        } else {
          return wrong_type(v, "size", "a float");
        }
        return {};
      case 2: return read_bool(v, "bold", s.bold);
      case 3: return read_bool(v, "italic", s.italic);
      case 4: return read_bool(v, "underline", s.underline);
      case 5: return read_text(v, "color", s.color);
      default: return read_text(v, "highlight", s.highlight);
    }
  });
}

// Stops at the first bad element and returns its error; the elements read before it stay in `out`,
// which the caller is expected to discard.
template <class T, class F>
Status read_list(const toml::node& n, std::string_view key, std::vector<T>& out, F&& one) {
  const auto* a = n.as_array();
  if (!a) return wrong_type(n, key, "an array");
  out.reserve(a->size());
  for (const auto& e : *a) {
    T item;
    if (Status st = one(e, item); !st) return st;
    out.push_back(std::move(item));
  }
  return {};
}

Status read_run(const toml::node& n, RunFile& r) {
  static const std::vector<std::string_view> keys = {"text", "style"};
  // An empty text and a missing one look alike in the record, so the presence of the key is noted
  // separately. `text` has to stay first in `keys` for that.
  bool has_text = false;
  Status st = read_record(
      n, "run", keys,
      [&](size_t i, const toml::node& v) -> Status { return i == 0 ? read_text(v, "text", r.text) : read_style(v, r.style); },
      &has_text);
  if (!st) return st;
  // There is no value to point at, so the position is that of the run itself.
  if (!has_text) return at(n, "missing field `text`");
  return {};
}

// Any text is accepted here; para_of leaves the default in place for words it does not know.
Status read_para(const toml::node& n, ParaFile& p) {
  static const std::vector<std::string_view> keys = {"align", "list"};
  return read_record(n, "para", keys, [&](size_t i, const toml::node& v) -> Status {
    return read_text(v, i == 0 ? "align" : "list", i == 0 ? p.align : p.list);
  });
}

Status read_page(const toml::node& n, PageFile& p) {
  static const std::vector<std::string_view> keys = {"id", "date", "ticker", "caption", "body", "run", "para"};
  return read_record(n, "page", keys, [&](size_t i, const toml::node& v) -> Status {
    switch (i) {
      case 0: {
        const auto* x = v.as_integer();
        if (!x) return wrong_type(v, "id", "an unsigned integer");
        // TOML integers are signed, so a negative id is refused before the cast could turn it into
        // a huge one. Zero passes and gets a number in notebook_of_records.
        if (x->get() < 0) return at(v, fmt::format("invalid value for `id`: {}, expected 0 or more", x->get()));
        p.id = static_cast<uint64_t>(x->get());
        return {};
      }
      case 1: return read_text(v, "date", p.date);
      case 2: return read_text(v, "ticker", p.ticker);
      case 3: return read_text(v, "caption", p.caption);
      case 4: return read_text(v, "body", p.body);
      case 5: return read_list(v, "run", p.run, read_run);
      default: return read_list(v, "para", p.para, read_para);
    }
  });
}

// A file without a `page` key gives an empty list, the same as the "page = []" that
// notebook_format writes for a notebook with no pages.
Result<std::vector<PageFile>> read_notebook_records(const toml::table& root) {
  std::vector<PageFile> pages;
  if (const toml::node* n = root.get("page")) {
    if (Status st = read_list(*n, "page", pages, read_page); !st) return st.error();
  }
  return pages;
}

model::ParaAttrs para_of(const ParaFile& f) {
  model::ParaAttrs a;
  const std::string al = f.align ? ascii_lower_trimmed(*f.align) : std::string();
  if (al == "center") a.align = model::ParaAlign::Center;
  if (al == "right") a.align = model::ParaAlign::Right;
  if (al == "justify") a.align = model::ParaAlign::Justify;
  const std::string li = f.list ? ascii_lower_trimmed(*f.list) : std::string();
  if (li == "bullet") a.list = model::ListKind::Bullet;
  if (li == "numbered") a.list = model::ListKind::Numbered;
  return a;
}

// Lenient on purpose of reading: an unknown family becomes Mono and an unreadable colour becomes
// no colour, so a bad style value does not cost the page its text.
model::NoteStyle style_of(const StyleFile& f) {
  model::NoteStyle s;
  if (f.family) s.family = model::font_family_kind_parse(*f.family).value_or(model::FontFamilyKind::Mono);
  // Sizes are held to 0.5 to 4.0, so 10 becomes 4. Zero, negative and non-finite sizes are passed
  // over and the model's own default stays.
  if (f.size && std::isfinite(*f.size) && *f.size > 0) s.size = std::clamp(*f.size, 0.5f, 4.0f);
  s.bold = f.bold.value_or(false);
  s.italic = f.italic.value_or(false);
  s.underline = f.underline.value_or(false);
  if (f.color) s.color = note_color_parse(*f.color);
  if (f.highlight) s.highlight = note_color_parse(*f.highlight);
  return s;
}

// The body is the page's true text and the runs only dress it. Takes the record by rvalue because
// its texts are moved into the page.
NotePage page_of(PageFile&& f) {
  std::vector<model::ParaAttrs> paras;
  paras.reserve(f.para.size());
  for (const auto& p : f.para) paras.push_back(para_of(p));
  RichText doc;
  bool built = false;
  if (!f.run.empty()) {
    doc.runs.reserve(f.run.size());
    for (auto& r : f.run) doc.runs.push_back(model::RichRun{std::move(r.text), style_of(r.style)});
    model::rich_text_normalize(doc);
    // Runs whose text differs from the body are dropped. With the body "abc" and the runs "ab" and
    // "d" the page shows plain "abc", so a body edited by hand wins over old styling.
    built = doc.text == f.body;
  }
  if (!built) doc = model::rich_text_from_plain(f.body);
  if (!paras.empty()) {
    // Set after the text is final, since either branch above builds the whole document anew.
    // Normalising again fits the file's paragraph list to that text.
    doc.paras = std::move(paras);
    model::rich_text_normalize(doc);
  }
  NotePage page;
  page.doc = std::move(doc);
  if (f.date) page.date = model::notes_parse_date(*f.date);
  page.ticker = std::move(f.ticker);
  page.caption = std::move(f.caption);
  page.id = f.id;
  return page;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with an optional leading "+", within 64 bits.
std::optional<uint64_t> parse_u64(std::string_view s) {
  // "+7" gives 7, while "+" alone and "-7" give none: the digit check comes after one plus sign is
  // taken off, and from_chars itself takes no plus.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (!all_digits(s)) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number past 64 bits, such as 18446744073709551616, sets the error code and gives none
  // instead of a cut value.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The fallback for bytes that are not UTF-8. It looks at blanks, tabs and carriage returns alone,
// so no byte of a broken sequence is taken off.
std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view trim_any(std::string_view s) { return utf8::is_valid(s) ? utf8::trim(s) : trim_ascii(s); }

}  // namespace

// ---- page texts ----

std::string notes_caption_text(const NotePage& page) {
  // Parts that are blank after trimming are left out together with their separator: a page with
  // just a ticker "ABC" and a caption "Plan" gives "ABC · Plan", and a page with none of the three
  // gives a dash.
  std::vector<std::string> parts;
  if (page.date) parts.push_back(texts::format_date_dmy(texts::Date{page.date->year, page.date->month, page.date->day}));
  if (auto t = trim_any(page.ticker); !t.empty()) parts.emplace_back(t);
  if (auto c = trim_any(page.caption); !c.empty()) parts.emplace_back(c);
  if (parts.empty()) return "—";
  std::string out = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) out += " · " + parts[i];
  return out;
}

// ---- paths ----

Result<stdfs::path> notes_dir(const stdfs::path& config_path) {
  // A bare file name has no directory part, and joining would then give a folder relative to the
  // working directory, so it is refused. "cfg/app.toml" gives "cfg/notes".
  if (!config_path.has_parent_path()) return no_parent();
  return config_path.parent_path() / "notes";
}
Result<stdfs::path> price_notes_dir(const stdfs::path& config_path) {
  if (!config_path.has_parent_path()) return no_parent();
  return config_path.parent_path() / "price_notes";
}
// Panel 7 has panel-7.notebook.toml, panel-7.pos and panel-7.txt. notes_remove_leftovers knows our
// files by the prefixes "panel-" and "price-", so a renamed file must keep one of them.
stdfs::path notebook_path(const stdfs::path& dir, uint64_t id) { return dir / fmt::format("panel-{}.notebook.toml", id); }
stdfs::path notes_state_path(const stdfs::path& dir, uint64_t id) { return dir / fmt::format("panel-{}.pos", id); }
stdfs::path notes_text_path(const stdfs::path& dir, uint64_t id) { return dir / fmt::format("panel-{}.txt", id); }
// The symbol is made fit for a file name first, as it may hold characters a path cannot.
stdfs::path price_notes_path(const stdfs::path& dir, std::string_view symbol) {
  return dir / ("price-" + core::sanitize_file_name(symbol) + ".txt");
}

// ---- notebook file ----

// A notes file the user linked elsewhere stays a link.
const fs::AtomicWriteOptions kFollowLinks{std::nullopt, 0644, true};

// "#FF8000" gives {255, 128, 0, 255}. Eight digits also set the alpha, characters past the eighth
// are ignored, and an alpha that is not hexadecimal leaves the colour opaque instead of refusing
// it.
std::optional<model::Rgba8> note_color_parse(std::string_view text) {
  std::string_view s = trim_any(text);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() < 6) return std::nullopt;
  auto hex = [](std::string_view p) -> std::optional<uint8_t> {
    unsigned v = 0;
    for (char c : p) {
      // Two digits fill one byte: "8f" is 8 * 16 + 15 = 143.
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return static_cast<uint8_t>(v);
  };
  // The length test above makes these three cuts valid; one bad digit in them refuses the whole
  // colour.
  auto r = hex(s.substr(0, 2)), g = hex(s.substr(2, 2)), b = hex(s.substr(4, 2));
  if (!r || !g || !b) return std::nullopt;
  uint8_t a = 255;
  if (s.size() >= 8)
    if (auto x = hex(s.substr(6, 2))) a = *x;
  return model::Rgba8{*r, *g, *b, a};
}

// Writes what notebook_parse_file reads back. Values equal to the defaults are mostly left out, so
// the reading side has to supply the same defaults.
std::string notebook_format(const Notebook& nb) {
  std::string out(kNotebookHeader);
  out += '\n';
  if (nb.pages.empty()) {
    out += "page = []\n";
    return out;
  }
  for (const NotePage& p : nb.pages) {
    const RichText& doc = p.doc;
    out += "\n[[page]]\n";
    // without_unreadable_ids looks for this exact "id = " at the start of a line, so the spelling
    // must change in both places or in neither.
    out += fmt::format("id = {}\n", p.id);
    if (p.date) put_key_string(out, "date", date_text(*p.date));
    put_key_string(out, "ticker", p.ticker);
    put_key_string(out, "caption", p.caption);
    put_key_string(out, "body", doc.text);
    // A plain page ends here; page_of rebuilds its single style from the body.
    if (!page_is_styled(doc)) continue;
    // Runs with the default style are written too. page_of keeps the runs only if their joined
    // text equals the body, so leaving one out would lose the styling of the page.
    for (const auto& r : doc.runs) {
      out += "\n[[page.run]]\n";
      put_key_string(out, "text", r.text);
      const model::NoteStyle& s = r.style;
      if (style_is_default(s)) continue;
      // In TOML this header belongs to the latest [[page.run]], so it must follow that run's text
      // and come before the next run.
      out += "[page.run.style]\n";
      if (s.family == model::FontFamilyKind::Proportional) out += "family = \"proportional\"\n";
      if (std::fabs(s.size - 1.0f) > 1.1920929e-7f) out += "size = " + settings::toml_float_text(s.size, true) + "\n";
      if (s.bold) out += "bold = true\n";
      if (s.italic) out += "italic = true\n";
      if (s.underline) out += "underline = true\n";
      if (s.color) put_key_string(out, "color", color_text(*s.color));
      if (s.highlight) put_key_string(out, "highlight", color_text(*s.highlight));
    }
    for (const auto& a : doc.paras) {
      // The header is written even for a paragraph with default attributes: a paragraph is matched
      // by its place in the list, and a gap would shift the later ones.
      out += "\n[[page.para]]\n";
      if (a.align == model::ParaAlign::Center) out += "align = \"center\"\n";
      if (a.align == model::ParaAlign::Right) out += "align = \"right\"\n";
      if (a.align == model::ParaAlign::Justify) out += "align = \"justify\"\n";
      if (a.list == model::ListKind::Bullet) out += "list = \"bullet\"\n";
      if (a.list == model::ListKind::Numbered) out += "list = \"numbered\"\n";
    }
  }
  return out;
}

namespace {

// Page ids stay below 2^63, the largest whole number the file's reader takes.
constexpr uint64_t kPageIdLimit = uint64_t{1} << 62;

// A page id line of ours whose number the reader cannot take ("id = " 2^63 or more, written by
// an earlier build) becomes "id = 0", which the read renumbers; lines inside the multi-line
// strings the writer makes are left as they are.
std::string without_unreadable_ids(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_multi = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The line keeps its line break, so copied lines come out byte for byte as they were.
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (!in_multi && line.starts_with("id = ")) {
      std::string_view digits = trim_any(line.substr(5));
      // Text that is not made of plain digits is left for the TOML reader to judge.
      const std::optional<uint64_t> id = all_digits(digits) ? parse_u64(digits) : std::nullopt;
      // 9223372036854775807 is the last id kept; 9223372036854775808 and numbers too long for 64
      // bits are replaced. The 0 is safe to write since notebook_of_records gives such pages a
      // number.
      if (all_digits(digits) && (!id || *id > uint64_t{INT64_MAX})) {
        out += "id = 0\n";
        continue;
      }
    }
    for (size_t at = line.find("\"\"\""); at != std::string_view::npos; at = line.find("\"\"\"", at + 3)) {
      if (at == 0 || line[at - 1] != '\\') in_multi = !in_multi;
    }
    out.append(line);
  }
  return out;
}

Notebook notebook_of_records(std::vector<PageFile>&& records) {
  // A notebook is not left without pages: an empty list gives a new notebook.
  if (records.empty()) return model::notebook_new();
  // Starts from a new notebook so that the settings the file does not hold get their usual values;
  // its starting page is then dropped.
  Notebook nb = model::notebook_new();
  nb.pages.clear();
  nb.pages.reserve(records.size());
  uint64_t counter = 1;
  for (PageFile& f : records) {
    NotePage page = page_of(std::move(f));
    // A page without a number takes the counter, which stays above the ids read so far. Ids 5, 0,
    // 2 become 5, 6, 2, and next_id is 7.
    if (page.id == 0) page.id = counter;
    counter = std::max(counter, page.id + 1);
    nb.pages.push_back(std::move(page));
  }
  if (counter > kPageIdLimit) {
    // Ids that near the limit are numbered afresh in page order, so new pages stay readable.
    counter = 1;
    // Three pages become 1, 2, 3 and leave the counter at 4, which is then the right next_id.
    for (NotePage& page : nb.pages) page.id = counter++;
  }
  nb.next_id = counter;
  return nb;
}

}  // namespace

Result<Notebook> notebook_parse_toml(std::string_view file_text) {
  const std::string text = without_unreadable_ids(file_text);
  // toml++ checks every byte is UTF-8 (comments too) and names the line and column where not.
  toml::table root;
  // toml++ reports bad input by throwing; both handlers turn that into an Error. parse_error is
  // itself a std::exception, so its handler must come first or the position would be lost.
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& b = e.source().begin;
    return Error(ErrorKind::Invalid, fmt::format("{} at line {}, column {}", e.description(), b.line, b.column));
  } catch (const std::exception& e) {
    return Error(ErrorKind::Invalid, e.what());
  }
  auto records = read_notebook_records(root);
  if (!records) return records.error();
  return notebook_of_records(std::move(*records));
}

// None means that the quick scan did not take the text, not that the file is damaged; the caller
// then turns to the TOML parser.
std::optional<Notebook> notebook_parse_written(std::string_view text) {
  auto records = notebook_scan_written(text);
  if (!records) return std::nullopt;
  return notebook_of_records(std::move(*records));
}

// The error of a bad file comes from the TOML parser alone, so the message has a line and column
// where the parser knows them.
Result<Notebook> notebook_parse_file(std::string_view text) {
  if (auto nb = notebook_parse_written(text)) return std::move(*nb);
  return notebook_parse_toml(text);
}

// The directory is made here, so the first save of a panel needs no setup.
Status notebook_write(const stdfs::path& dir, uint64_t panel_id, const Notebook& nb, fs::FileOps& ops) {
  if (Status st = ensure_dir(dir); !st) return st;
  return fs::write_file_atomic(notebook_path(dir, panel_id), notebook_format(nb), kFollowLinks, ops);
}

// Three outcomes: an error, an empty optional when there is no file, or the notebook.
// notebook_load depends on the difference between the first two.
Result<std::optional<Notebook>> notebook_read(const stdfs::path& dir, uint64_t panel_id, fs::FileOps& ops) {
  auto text = read_optional(notebook_path(dir, panel_id), ops);
  if (!text) return text.error();
  if (!*text) return std::optional<Notebook>{};
  auto nb = notebook_parse_file(**text);
  if (!nb) return nb.error();
  return std::optional<Notebook>{std::move(*nb)};
}

// Moves the file and does not copy it, so the old name is free for the next save. The notice is
// given after the rename succeeds, since before that nothing has been set aside.
Result<stdfs::path> notes_keep_damaged(const stdfs::path& path, fs::FileOps& ops) {
  const stdfs::path target = settings::broken_copy_path(path);
  if (Status st = ops.rename(path, target); !st) return st.error();
  settings::note_set_aside(path, target);  // named on the notice of files set aside
  return target;
}

// Tries in turn the notebook file, the older text file, the notebook held in memory and a new one.
// An error ends the search without a notebook, so a read failure is not mistaken for a missing
// file and overwritten by a later source.
NotebookLoad notebook_load(const stdfs::path& dir, uint64_t panel_id, const Notebook& held,
                           std::string_view default_ticker, fs::FileOps& ops) {
  NotebookLoad out;
  auto read = notebook_read(dir, panel_id, ops);
  if (read) {
    if (*read) {
      out.notebook = std::move(**read);
      return out;
    }
  } else {
    out.error = read.error();
    // Damaged contents (not an unreadable disk) are set aside before any save can replace them.
    if (read.error().kind == ErrorKind::Invalid) {
      auto kept = notes_keep_damaged(notebook_path(dir, panel_id), ops);
      if (kept) {
        out.kept_as = *kept;
      } else {
        // The damaged file is still under its own name, and the flag tells the caller so.
        out.keep_failed = true;
      }
    } else {
      // The contents may be fine and the disk at fault, so the file is not moved; the flag is
      // raised because it still stands in its place.
      out.keep_failed = true;
    }
    return out;
  }
  // Reached when there is no notebook file. An error here ends the load, and the text file stays
  // as it is.
  auto legacy = notes_text_read(dir, panel_id, ops);
  if (!legacy) {
    out.error = legacy.error();
    return out;
  }
  if (*legacy) {
    Notebook nb = model::notebook_parse(**legacy, default_ticker);
    // The converted notebook is saved at once and handed over after the save succeeds. The text
    // file is left in place, but later loads find the notebook first.
    if (Status st = notebook_write(dir, panel_id, nb, ops); !st) {
      out.error = st.error();
      return out;
    }
    out.wrote = true;
    out.notebook = std::move(nb);
    return out;
  }
  // A single page without text does not count as content, whatever its ticker or caption; two
  // pages count even when both are empty.
  const bool held_has_text = held.pages.size() > 1 || std::any_of(held.pages.begin(), held.pages.end(), [](const NotePage& p) {
                               return !p.doc.text.empty();
                             });
  if (held_has_text) {
    if (Status st = notebook_write(dir, panel_id, held, ops); !st) {
      out.error = st.error();
      return out;
    }
    out.wrote = true;
    out.notebook = held;
    return out;
  }
  // A new notebook is not written, so opening a panel without typing leaves no file. Setting the
  // ticker needs notebook_new to give at least one page.
  Notebook nb = model::notebook_new();
  const std::string_view t = trim_any(default_ticker);
  if (!t.empty()) nb.pages[0].ticker = std::string(t);
  out.notebook = std::move(nb);
  return out;
}

// ---- panel state ----

std::string notes_state_format(const NotesPanelState& s) {
  // The words stand in the order of NotesSort, whose value is the index; a value past the end is
  // written as "name". notes_state_parse must know the same words.
  static constexpr std::string_view sorts[] = {"date", "instrument", "name"};
  std::string out = fmt::format("caret={}\nscroll={}\nzoom={:.2f}\nnav={}\nsort={}\nactive={}\n", s.caret, s.scroll,
                                s.zoom, s.nav ? 1 : 0, sorts[std::min<size_t>(static_cast<size_t>(s.sort), 2)], s.active);
  for (const auto& p : s.pages) out += fmt::format("page={},{},{}\n", p.id, p.caret, p.scroll);
  return out;
}

// Lines that cannot be read are passed over and leave the default or the earlier value, so a
// damaged file costs a caret place and not the panel. A repeated key takes its last good value,
// while `page` lines add up.
NotesPanelState notes_state_parse(std::string_view text) {
  NotesPanelState s;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    // A last line without a line break is read like the others.
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_any(line.substr(0, eq)), value = trim_any(line.substr(eq + 1));
    if (key == "caret" || key == "scroll" || key == "active") {
      auto v = parse_u64(value);
      if (!v) continue;
      (key == "caret" ? s.caret : key == "scroll" ? s.scroll : s.active) = *v;
    } else if (key == "zoom") {
      float z = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), z);
      // The whole value must be a number, so "1.2x" is ignored. from_chars also accepts "inf" and
      // "nan", hence the finite test; the range is applied in notes_state_apply.
      if (ec == std::errc() && p == value.data() + value.size() && std::isfinite(z) && z > 0) s.zoom = z;
    } else if (key == "nav") {
      if (value == "1" || value == "yes" || value == "true") s.nav = true;
      if (value == "0" || value == "no" || value == "false") s.nav = false;
    } else if (key == "sort") {
      if (value == "date") s.sort = model::NotesSort::Date;
      if (value == "instrument") s.sort = model::NotesSort::Instrument;
      if (value == "name") s.sort = model::NotesSort::Name;
    } else if (key == "page") {
      std::vector<std::string_view> parts;
      size_t b = 0;
      for (;;) {
        const size_t c = value.find(',', b);
        // Empty parts are kept, so "3,,4" has three parts and fails at the number in the middle
        // instead of shifting the scroll into the caret's place.
        parts.push_back(trim_any(value.substr(b, c == std::string_view::npos ? std::string_view::npos : c - b)));
        if (c == std::string_view::npos) break;
        b = c + 1;
      }
      if (parts.size() != 3) continue;
      auto id = parse_u64(parts[0]), caret = parse_u64(parts[1]), scroll = parse_u64(parts[2]);
      if (id && caret && scroll) s.pages.push_back({*id, *caret, *scroll});
    }
  }
  return s;
}

// Carets and scrolls live in the room's editors and the rest in the notebook; this joins them for
// saving.
NotesPanelState notes_state_of(const NotesRoom& room, uint64_t panel_id, const Notebook& nb) {
  NotesPanelState s;
  for (const auto& p : nb.pages) {
    const input::TextEditState& ed = notes_page_editor(room, panel_id, p.id);
    s.pages.push_back({p.id, ed.caret, ed.scroll_line});
  }
  if (nb.current < nb.pages.size()) {
    const input::TextEditState& ed = notes_page_editor(room, panel_id, nb.pages[nb.current].id);
    // The shown page's place is stored apart from the page lines as well; notes_state_apply uses
    // it when a file has no page lines.
    s.caret = ed.caret;
    s.scroll = ed.scroll_line;
  }
  // This is a position among the pages, not a page id.
  s.active = nb.current;
  s.zoom = nb.zoom;
  s.nav = nb.nav_open;
  s.sort = nb.sort;
  return s;
}

// Values come from a file that may be older than the notebook, so each is fitted to the pages
// there are now. Call it after the pages are loaded.
void notes_state_apply(NotesRoom& room, uint64_t panel_id, Notebook& nb, const NotesPanelState& s) {
  if (nb.pages.empty()) return;
  // A stored zoom of 3 becomes 1.25.
  nb.zoom = std::clamp(s.zoom, 0.75f, 1.25f);
  nb.nav_open = s.nav;
  nb.sort = s.sort;
  // With three pages a stored 9 selects the last, index 2. The return for an empty notebook comes
  // first because size() - 1 would wrap around there.
  nb.current = static_cast<size_t>(std::min<uint64_t>(s.active, nb.pages.size() - 1));
  auto place = [&](const NotePage& p, uint64_t caret, uint64_t scroll) {
    input::TextEditState& ed = notes_page_editor(room, panel_id, p.id);
    ed.selecting = false;
    ++ed.marks_reset;
    // The text may have become shorter since the state was saved, so the caret is held to its
    // length.
    ed.caret = static_cast<size_t>(std::min<uint64_t>(caret, input::rich_text_length(p.doc)));
    ed.scroll_line = static_cast<size_t>(scroll);
  };
  if (s.pages.empty()) {
    place(nb.pages[nb.current], s.caret, s.scroll);
    return;
  }
  for (const auto& e : s.pages) {
    // Pages are found by id, so a changed order does no harm. Entries for pages that are gone are
    // dropped, and pages without an entry keep their editor as it is.
    auto it = std::find_if(nb.pages.begin(), nb.pages.end(), [&](const NotePage& p) { return p.id == e.id; });
    if (it != nb.pages.end()) place(*it, e.caret, e.scroll);
  }
}

Status notes_state_write(const stdfs::path& dir, uint64_t panel_id, const NotesPanelState& s, fs::FileOps& ops) {
  if (Status st = ensure_dir(dir); !st) return st;
  return fs::write_file_atomic(notes_state_path(dir, panel_id), notes_state_format(s), kFollowLinks, ops);
}

// No file gives an empty optional, so the caller can tell a first opening from a failure.
Result<std::optional<NotesPanelState>> notes_state_read(const stdfs::path& dir, uint64_t panel_id, fs::FileOps& ops) {
  auto text = read_optional(notes_state_path(dir, panel_id), ops);
  if (!text) return text.error();
  if (!*text) return std::optional<NotesPanelState>{};
  if (!utf8::is_valid(**text)) return Error(ErrorKind::Invalid, "stream did not contain valid UTF-8");
  return std::optional<NotesPanelState>{notes_state_parse(**text)};
}

// Gives the text as stored; notebook_load turns it into pages.
Result<std::optional<std::string>> notes_text_read(const stdfs::path& dir, uint64_t panel_id, fs::FileOps& ops) {
  auto text = read_optional(notes_text_path(dir, panel_id), ops);
  if (!text) return text.error();
  if (*text && !utf8::is_valid(**text)) return Error(ErrorKind::Invalid, "stream did not contain valid UTF-8");
  return text;
}

// Renames the panel's three files by adding a suffix, as in "panel-7.txt.closed-1700000000", so
// their contents are kept. The first failure ends the work, and files renamed before it keep their
// new names.
Status notes_set_aside(const stdfs::path& dir, uint64_t panel_id, int64_t unix_s, fs::FileOps& ops) {
  for (const stdfs::path& p : {notebook_path(dir, panel_id), notes_text_path(dir, panel_id), notes_state_path(dir, panel_id)}) {
    std::error_code ec;
    if (!stdfs::exists(p, ec)) continue;
    if (Status st = ops.rename(p, p.string() + fmt::format(".closed-{}", unix_s)); !st) return st;
  }
  return {};
}

void notes_remove_leftovers(const stdfs::path& dir, fs::FileOps& ops) {
  std::error_code ec;
  // With the error code given, a missing directory yields an empty walk instead of an exception.
  for (const auto& e : stdfs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    const bool ours = name.starts_with("panel-") || name.starts_with("price-");
    // Both the prefix and the ending must match, so other files in the folder are left alone. A
    // file that cannot be removed is passed over.
    if (ours && name.ends_with(".tmp")) (void)ops.remove(e.path());
  }
}

// ---- price notes ----

std::optional<std::pair<uint64_t, PriceNoteValue>> price_note_parse_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return std::nullopt;
  const size_t t1 = line.find('\t');
  if (t1 == std::string_view::npos) return std::nullopt;
  // The second tab may be missing: "12345", a tab and "1" make a marked note without text.
  const size_t t2 = line.find('\t', t1 + 1);
  auto key = parse_u64(trim_any(line.substr(0, t1)));
  if (!key) return std::nullopt;
  const std::string_view mark = trim_any(line.substr(t1 + 1, t2 == std::string_view::npos ? std::string_view::npos : t2 - t1 - 1));
  // Any other mark refuses the row, so a damaged line is not taken for an unmarked note.
  if (mark != "0" && mark != "1") return std::nullopt;
  PriceNoteValue v;
  v.marked = mark == "1";
  if (t2 != std::string_view::npos) {
    // The text is not trimmed, so its blanks survive; further tabs become blanks, as they do on
    // writing.
    v.text = std::string(line.substr(t2 + 1));
    std::replace(v.text.begin(), v.text.end(), '\t', ' ');
  }
  return std::pair{*key, std::move(v)};
}

std::string price_note_format_line(uint64_t key, const PriceNoteValue& v) {
  std::string text = v.text;
  // Tabs part the fields and line breaks part the rows, so either one inside the text would break
  // the row when read back.
  std::replace(text.begin(), text.end(), '\t', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return fmt::format("{}\t{}\t{}", key, v.marked ? 1 : 0, text);
}

// Rows apply in file order, and a later row for a key replaces the earlier one. `skipped` may be
// null; it is added to and not reset, so the caller sets the start value.
PriceNoteMap price_notes_parse(std::string_view text, size_t* skipped) {
  PriceNoteMap map;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view bare = line;
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    // Every row is written with its line end: a last line without one was cut by a write.
    const bool cut = nl == std::string_view::npos;
    auto row = cut ? std::nullopt : price_note_parse_line(line);
    if (!row) {
      // Blank lines and comments are no rows and are not counted as skipped.
      if (skipped && !bare.empty() && bare.front() != '#') ++*skipped;
      continue;
    }
    // A row with neither mark nor text removes its key: a marked note for key 5 followed by an
    // empty unmarked row for 5 leaves no note there.
    if (row->second.text.empty() && !row->second.marked) {
      map.erase(row->first);
      continue;
    }
    map[row->first] = std::move(row->second);
  }
  return map;
}

std::string price_notes_format(const PriceNoteMap& map) {
  std::string out(kPriceNotesHeader);
  out += "\n# price_key\tmarked(0|1)\ttext\n";
  for (const auto& [k, v] : map) {  // the map is ordered by key
    // Such an entry holds nothing, and price_notes_parse would drop it on the next read anyway.
    if (v.text.empty() && !v.marked) continue;
    out += price_note_format_line(k, v);
    out += '\n';
  }
  return out;
}

// A symbol without a file has an empty map, which is not an error. Text that is not UTF-8 is
// refused as a whole instead of being read row by row.
Result<PriceNoteMap> price_notes_load(const stdfs::path& dir, std::string_view symbol, size_t* skipped, fs::FileOps& ops) {
  auto text = read_optional(price_notes_path(dir, symbol), ops);
  if (!text) return text.error();
  if (!*text) return PriceNoteMap{};
  if (!utf8::is_valid(**text)) return Error(ErrorKind::Invalid, "stream did not contain valid UTF-8");
  return price_notes_parse(**text, skipped);
}

Status price_notes_save(const stdfs::path& dir, std::string_view symbol, const PriceNoteMap& map, fs::FileOps& ops) {
  // Asks whether a row would be written, by the same test as price_notes_format. If none would,
  // the file is removed instead of leaving one with headers alone.
  const bool any = std::any_of(map.begin(), map.end(), [](const auto& e) { return e.second.marked || !e.second.text.empty(); });
  if (!any) return price_notes_delete(dir, symbol, ops);
  if (Status st = ensure_dir(dir); !st) return st;
  return fs::write_file_atomic(price_notes_path(dir, symbol), price_notes_format(map), kFollowLinks, ops);
}

// Also the last step of a save that has nothing to keep, so the status of the removal becomes the
// status of that save.
Status price_notes_delete(const stdfs::path& dir, std::string_view symbol, fs::FileOps& ops) {
  return ops.remove(price_notes_path(dir, symbol));
}

}  // namespace korvid::ui::panels::notes
