// The document of a notes page or price note: styled runs, one attribute pair per paragraph
// (split at line feeds) and the whole plain text. Positions count characters (Unicode scalar
// values), never bytes; every operation clamps them, so none can fail or cut a character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::ui::model {

// The characters a notes page holds.
inline constexpr size_t kNotePageMaxChars = 100000;

enum class FontFamilyKind : uint8_t { Mono = 0, Proportional = 1 };
enum class ListKind : uint8_t { None = 0, Bullet = 1, Numbered = 2 };
enum class ParaAlign : uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3 };

using Rgba8 = std::array<uint8_t, 4>;

struct NoteStyle {
  FontFamilyKind family = FontFamilyKind::Mono;
  float size = 1.0f;  // relative to the page's base size; a NaN size equals nothing
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<Rgba8> color;      // absent: the page's text colour
  std::optional<Rgba8> highlight;  // absent: none
  friend bool operator==(const NoteStyle&, const NoteStyle&) = default;
};

struct ParaAttrs {
  ListKind list = ListKind::None;
  ParaAlign align = ParaAlign::Left;
  friend bool operator==(const ParaAttrs&, const ParaAttrs&) = default;
};

struct RichRun {
  std::string text;
  NoteStyle style;
  friend bool operator==(const RichRun&, const RichRun&) = default;
};

struct RichText {
  std::vector<RichRun> runs;
  std::vector<ParaAttrs> paras;
  std::string text;
  friend bool operator==(const RichText&, const RichText&) = default;
};

struct StyleSpan {
  size_t start = 0;
  size_t end = 0;
  NoteStyle style;
  friend bool operator==(const StyleSpan&, const StyleSpan&) = default;
};

// Byte offset of character n; the byte length when n is at or past the end.
size_t char_to_byte_offset(std::string_view text, size_t n);

RichText rich_text_new();
RichText rich_text_from_plain(std::string_view text);
void rich_text_normalize(RichText& doc);
// Cuts the run holding position p in two (not normalised); returns the index of the first run
// starting at or after p.
size_t rich_text_split_at(RichText& doc, size_t p);
void rich_text_insert(RichText& doc, size_t p, std::string_view text, const NoteStyle& style);
// Returns the position just after the inserted characters.
size_t rich_text_insert_fragment(RichText& doc, size_t p, const RichText& fragment);
void rich_text_delete(RichText& doc, size_t a, size_t b);
RichText rich_text_slice(const RichText& doc, size_t a, size_t b);
std::vector<StyleSpan> rich_text_style_spans(const RichText& doc, size_t a, size_t b);
NoteStyle rich_text_style_at(const RichText& doc, size_t p);
// "mono"/"hack" and "prop"/"proportional"/"ubuntu", trimmed, ASCII case ignored.
std::optional<FontFamilyKind> font_family_kind_parse(std::string_view name);

}  // namespace korvid::ui::model
