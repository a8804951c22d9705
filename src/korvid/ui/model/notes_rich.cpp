/*
 * Edits a styled document kept in three forms that must agree: styled runs, paragraph attributes
 * and the flat text. Insert and delete clamp their positions, change all three and end in
 * rich_text_normalize, which rebuilds the flat text from the runs and fits the paragraph count to
 * its line feeds. Positions arrive in characters, and char_to_byte_offset turns them into the byte
 * offsets std::string needs. A bare rich_text_split_at may leave an empty run or equal-styled
 * neighbours until the next normalize.
 */
#include "korvid/ui/model/notes_rich.h"

#include <algorithm>

#include "korvid/util/utf8.h"

namespace korvid::ui::model {
namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx, so skipping them leaves one
// byte per character to count.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t count_line_feeds(std::string_view s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// The characters [from, to) of a text, by character positions.
std::string_view char_range(std::string_view s, size_t from, size_t to) {
  const size_t b0 = char_to_byte_offset(s, from);
  const size_t b1 = char_to_byte_offset(s, to);
  return s.substr(b0, b1 > b0 ? b1 - b0 : 0);
}

// "a\nb" needs 2 paragraphs and an empty text 1. Resizing works at the end of the list only, so an
// edit in the middle must move the attributes itself before this runs.
void fit_paras(RichText& doc) {
  const size_t want = count_line_feeds(doc.text) + 1;
  doc.paras.resize(want);
}

}  // namespace

// Scans from the start on each call. For "aй", where й takes two bytes, n = 1 gives 1 and n = 2
// gives 3.
size_t char_to_byte_offset(std::string_view text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (chars == n) return i;
    ++chars;
  }
  return text.size();
}

// One empty run and one paragraph: the same shape rich_text_normalize leaves for an empty text.
RichText rich_text_new() {
  RichText d;
  d.runs.push_back(RichRun{});
  d.paras.push_back(ParaAttrs{});
  return d;
}

RichText rich_text_from_plain(std::string_view text) {
  RichText d = rich_text_new();
  if (text.empty()) return d;
  d.runs[0].text = std::string(text);
  d.text = std::string(text);
  d.paras.assign(count_line_feeds(text) + 1, ParaAttrs{});
  return d;
}

// The runs are the source here: whatever doc.text held before is replaced by their joined text.
// Runs with a NaN size never compare equal, so they stay apart.
void rich_text_normalize(RichText& doc) {
  std::vector<RichRun> kept;
  kept.reserve(doc.runs.size());
  for (RichRun& r : doc.runs) {
    if (r.text.empty()) continue;
    if (!kept.empty() && kept.back().style == r.style) kept.back().text += r.text;
    else kept.push_back(std::move(r));
  }
  // With no text left, the single run gets the default style; the styles of the dropped empty runs
  // are lost.
  if (kept.empty()) kept.push_back(RichRun{});
  doc.runs = std::move(kept);
  doc.text.clear();
  for (const RichRun& r : doc.runs) doc.text += r.text;
  fit_paras(doc);
}

// With runs "abc" and "de", p = 4 cuts the second into "d" and "e" and returns 2, while p = 3
// falls on a border and returns 1 without a cut. p = 0 leaves an empty first run.
size_t rich_text_split_at(RichText& doc, size_t p) {
  size_t c = 0;
  for (size_t i = 0; i < doc.runs.size(); ++i) {
    const size_t n = utf8::char_count(doc.runs[i].text);
    if (p < c + n) {
      const size_t cut = char_to_byte_offset(doc.runs[i].text, p - c);
      RichRun second{doc.runs[i].text.substr(cut), doc.runs[i].style};
      doc.runs[i].text.resize(cut);
      doc.runs.insert(doc.runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(second));
      return i + 1;
    }
    if (p == c + n) return i + 1;
    c += n;
  }
  return doc.runs.size();
}

void rich_text_insert(RichText& doc, size_t p, std::string_view text, const NoteStyle& style) {
  if (text.empty()) return;
  p = std::min(p, utf8::char_count(doc.text));
  // The line feeds before p give the index of the paragraph that receives the text.
  const size_t q = count_line_feeds(doc.text.substr(0, char_to_byte_offset(doc.text, p)));
  doc.text.insert(char_to_byte_offset(doc.text, p), text);
  const size_t at = rich_text_split_at(doc, p);
  doc.runs.insert(doc.runs.begin() + static_cast<std::ptrdiff_t>(at), RichRun{std::string(text), style});
  // m line feeds split paragraph q into m + 1, so m copies of its attributes go right after it.
  // Left to fit_paras, the new entries would land at the end and later paragraphs would take the
  // wrong attributes.
  if (const size_t m = count_line_feeds(text); m > 0) {
    if (doc.paras.size() <= q) doc.paras.resize(q + 1);
    const ParaAttrs copy = doc.paras[q];
    doc.paras.insert(doc.paras.begin() + static_cast<std::ptrdiff_t>(q) + 1, m, copy);
  }
  rich_text_normalize(doc);
}

// Clamping p first keeps the returned position inside the text. Only runs are copied; the
// paragraph attributes of the fragment are not used.
size_t rich_text_insert_fragment(RichText& doc, size_t p, const RichText& fragment) {
  p = std::min(p, utf8::char_count(doc.text));
  for (const RichRun& r : fragment.runs) {
    if (r.text.empty()) continue;
    rich_text_insert(doc, p, r.text, r.style);
    p += utf8::char_count(r.text);
  }
  return p;
}

void rich_text_delete(RichText& doc, size_t a, size_t b) {
  const size_t total = utf8::char_count(doc.text);
  const size_t s = std::min(a, total), e = std::min(b, total);
  if (s >= e) return;
  const size_t bs = char_to_byte_offset(doc.text, s), be = char_to_byte_offset(doc.text, e);
  // q is the paragraph where the cut starts and k the number of line feeds it removes; both are
  // counted before the erase.
  const size_t q = count_line_feeds(std::string_view(doc.text).substr(0, bs));
  const size_t k = count_line_feeds(std::string_view(doc.text).substr(bs, be - bs));
  doc.text.erase(bs, be - bs);
  std::vector<RichRun> runs;
  size_t c = 0;
  for (RichRun& r : doc.runs) {
    const size_t n = utf8::char_count(r.text);
    if (c + n <= s || c >= e) {
      runs.push_back(std::move(r));
    } else {
      // A run can lose its middle: "abcdef" with s = 2 and e = 4 keeps "ab" and "ef" as one run. A
      // run wholly inside the range vanishes.
      std::string kept;
      if (c < s) kept += char_range(r.text, 0, s - c);
      if (c + n > e) kept += char_range(r.text, e - c, n);
      if (!kept.empty()) runs.push_back(RichRun{std::move(kept), r.style});
    }
    c += n;
  }
  doc.runs = std::move(runs);
  // Paragraphs q to q + k merge into q, which keeps its attributes. Deleting [1, 3) from "a\nb\nc"
  // gives q = 0 and k = 1, so entry 1 goes and "c" keeps its own.
  if (k > 0 && !doc.paras.empty()) {
    const size_t last = std::min(q + k, doc.paras.size() - 1);
    if (q + 1 <= last)
      doc.paras.erase(doc.paras.begin() + static_cast<std::ptrdiff_t>(q) + 1,
                      doc.paras.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  }
  rich_text_normalize(doc);
}

// Run styles survive, paragraph attributes come out as defaults. An empty or reversed range gives
// the empty document.
RichText rich_text_slice(const RichText& doc, size_t a, size_t b) {
  const size_t total = utf8::char_count(doc.text);
  const size_t s = std::min(a, total), e = std::min(b, total);
  RichText out;
  size_t c = 0;
  for (const RichRun& r : doc.runs) {
    const size_t n = utf8::char_count(r.text);
    const size_t x = std::max(s, c), y = std::min(e, c + n);
    if (x < y) out.runs.push_back(RichRun{std::string(char_range(r.text, x - c, y - c)), r.style});
    c += n;
  }
  rich_text_normalize(out);
  std::fill(out.paras.begin(), out.paras.end(), ParaAttrs{});
  return out;
}

// Spans use positions of the whole document, not of the range: runs "abc" and "de" with [1, 4)
// give [1, 3) and [3, 4).
std::vector<StyleSpan> rich_text_style_spans(const RichText& doc, size_t a, size_t b) {
  std::vector<StyleSpan> out;
  size_t c = 0;
  for (const RichRun& r : doc.runs) {
    const size_t n = utf8::char_count(r.text);
    const size_t x = std::max(a, c), y = std::min(b, c + n);
    if (x < y) out.push_back(StyleSpan{x, y, r.style});
    c += n;
  }
  return out;
}

namespace {

// The strict comparison passes over empty runs; an index past the end gets the last run's style.
NoteStyle style_of_char(const RichText& doc, size_t i) {
  size_t end = 0;
  for (const RichRun& r : doc.runs) {
    end += utf8::char_count(r.text);
    if (end > i) return r.style;
  }
  return doc.runs.empty() ? NoteStyle{} : doc.runs.back().style;
}

}  // namespace

// Takes the style of the character before p, except at the start of a non-empty line, where the
// first character of that line decides. In "a\nb", p = 2 gives the style of "b".
NoteStyle rich_text_style_at(const RichText& doc, size_t p) {
  const size_t total = utf8::char_count(doc.text);
  if (total == 0) return NoteStyle{};
  p = std::min(p, total);
  if (p == 0) return style_of_char(doc, 0);
  const size_t prev = char_to_byte_offset(doc.text, p - 1);
  if (doc.text[prev] == '\n') {
    const size_t here = char_to_byte_offset(doc.text, p);
    if (p < total && doc.text[here] != '\n') return style_of_char(doc, p);
    return style_of_char(doc, p - 1);
  }
  return style_of_char(doc, p - 1);
}

std::optional<FontFamilyKind> font_family_kind_parse(std::string_view name) {
  // The blanks are listed by hand, so the result does not depend on the C locale.
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!name.empty() && space(name.front())) name.remove_prefix(1);
  while (!name.empty() && space(name.back())) name.remove_suffix(1);
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "mono" || lower == "hack") return FontFamilyKind::Mono;
  if (lower == "prop" || lower == "proportional" || lower == "ubuntu") return FontFamilyKind::Proportional;
  return std::nullopt;
}

}  // namespace korvid::ui::model
