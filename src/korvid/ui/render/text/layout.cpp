// Shaping and line breaking: fontconfig chains give the face of each character, HarfBuzz
// shapes each same-face segment, and lines wrap by words (a word is cut only when it alone is
// wider than the line).
#include <algorithm>
#include <cmath>

#include "korvid/ui/render/text/text_engine.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::render {

// Unwrapped layouts count trailing spaces in their line widths, wrapped ones do not.
float TextLayout::width() const {
  float w = 0;
  for (float l : line_widths) w = std::max(w, l);
  return w;
}

namespace {

// One glyph after shaping, measured in pixels; `space` marks the glyphs that end a word.
struct Shaped {
  std::uint16_t face;
  std::uint32_t glyph;
  float advance;
  float x_offset;
  float y_offset;
  bool space;
};

// The no-break space 0xa0 is left out, so it holds its neighbours together as one word.
bool breaks_here(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || (utf8::is_space(c) && c != 0xa0); }

// The order of the chain decides. If no face has the character, the first one is used and shows
// its missing-glyph shape. The chain must not be empty, which layout_text checks.
std::uint16_t face_for(FontDb& db, const FaceChain& chain, char32_t cp) {
  for (auto id : chain)
    if (db.face(id).has(cp)) return id;
  return chain.front();
}

void shape_paragraph(FontDb& db, std::string_view para, float size, const FaceChain& chain, hb_buffer_t* buf,
                     std::vector<Shaped>& out) {
  // Split into segments of one face; white space and controls stay with their neighbour.
  struct Seg {
    std::size_t start, len;
    std::uint16_t face;
  };
  std::vector<Seg> segs;
  std::size_t pos = 0;
  while (pos < para.size()) {
    std::size_t at = pos;
    auto cp = utf8::decode(para, pos);
    if (!cp) {
      ++pos;  // a stray byte shapes as the replacement glyph of the current face
      cp = 0xfffd;
    }
    bool neutral = *cp < 0x20 || utf8::is_space(*cp);
    // A space between two words of a fallback face thus does not split the segment. At the start
    // of a paragraph there is no neighbour yet, so the chain is searched.
    std::uint16_t f = neutral && !segs.empty() ? segs.back().face : face_for(db, chain, *cp);
    if (!segs.empty() && segs.back().face == f) {
      segs.back().len = pos - segs.back().start;
    } else {
      segs.push_back({at, pos - at, f});
    }
  }
  for (const Seg& s : segs) {
    FontFace& face = db.face(s.face);
    float scale = size / face.units_per_em;
    hb_buffer_clear_contents(buf);
    // HarfBuzz gets the whole paragraph with the segment as a range in it: it sees the context on
    // both sides, and cluster values are byte offsets into para.
    hb_buffer_add_utf8(buf, para.data(), static_cast<int>(para.size()), static_cast<unsigned>(s.start),
                       static_cast<int>(s.len));
    hb_buffer_guess_segment_properties(buf);
    hb_shape(face.hb, buf, nullptr, 0);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* gp = hb_buffer_get_glyph_positions(buf, &n);
    for (unsigned i = 0; i < n; ++i) {
      // The cluster leads back to the source character, which tells whether the glyph is a space;
      // after shaping, info[i].codepoint holds a glyph index instead.
      std::size_t c = info[i].cluster;
      std::size_t p = c;
      auto cp = c < para.size() ? utf8::decode(para, p) : std::nullopt;
      out.push_back({s.face, info[i].codepoint, static_cast<float>(gp[i].x_advance) * scale,
                     static_cast<float>(gp[i].x_offset) * scale, static_cast<float>(gp[i].y_offset) * scale,
                     cp && breaks_here(*cp)});
    }
  }
}

}  // namespace

TextLayout layout_text(FontDb& db, std::string_view text, float size, const FaceChain& chain,
                       std::optional<float> wrap) {
  TextLayout lay;
  lay.size = size;
  // A NaN size fails the comparison too. The single zero-width line means that even such a layout
  // has one line.
  if (chain.empty() || !(size > 0) || !std::isfinite(size)) {
    lay.line_widths.push_back(0);
    return lay;
  }
  const FontFace& primary = db.face(chain.front());
  const float lh = size * 1.2f;
  const float asc = primary.ascent * size, desc = primary.descent * size;
  // Centres ascent plus descent in the line: size 10 with 0.8 and 0.2 per em gives (12 - 10) / 2 +
  // 8 = 9, so the second baseline is at 21.
  const float base_in_line = (lh - (asc + desc)) / 2 + asc;

  hb_buffer_t* buf = hb_buffer_create();
  std::vector<Shaped> shaped;
  std::size_t line_no = 0;
  auto emit_line = [&](std::size_t from, std::size_t to, float width) {
    float pen = 0;
    float base = static_cast<float>(line_no) * lh + base_in_line;
    for (std::size_t i = from; i < to; ++i) {
      const Shaped& g = shaped[i];
      // HarfBuzz offsets point upwards while y grows downwards here, hence the subtraction.
      lay.glyphs.push_back({g.face, g.glyph, pen + g.x_offset, base - g.y_offset});
      pen += g.advance;
    }
    lay.line_widths.push_back(width);
    ++line_no;
  };

  std::size_t start = 0;
  while (true) {
    // Each newline starts another paragraph, even an empty one: "a\n" gives two lines, and an
    // empty text gives one.
    std::size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    shaped.clear();
    shape_paragraph(db, para, size, chain, buf, shaped);

    if (!wrap) {
      float w = 0;
      for (const auto& g : shaped) w += g.advance;
      emit_line(0, shaped.size(), w);
    } else {
      const float limit = *wrap;
      std::size_t line_from = 0, i = 0;
      float line_w = 0;     // without trailing spaces
      float line_full = 0;  // with them
      bool line_empty = true;
      while (i < shaped.size()) {
        // One word: its letters, then its trailing spaces.
        std::size_t j = i;
        float ww = 0, sw = 0;
        while (j < shaped.size() && !shaped[j].space) ww += shaped[j++].advance;
        std::size_t letters_end = j;
        while (j < shaped.size() && shaped[j].space) sw += shaped[j++].advance;
        // Only the letters must fit; trailing spaces may hang over the limit. With limit 50, a
        // word of 30, a space of 5 and a word of 25, 35 + 25 exceeds 50, so the first line ends
        // with width 30.
        if (!line_empty && line_full + ww > limit) {
          emit_line(line_from, i, line_w);
          line_from = i;
          line_w = line_full = 0;
          line_empty = true;
        }
        if (line_empty && ww > limit) {
          // The word alone is too wide: cut it between glyphs, at least one per line.
          std::size_t k = i;
          float w = 0;
          while (k < letters_end) {
            float a = shaped[k].advance;
            // With limit 50 and four glyphs of 20, the third would reach 60, so the line is cut
            // after two at width 40.
            if (w > 0 && w + a > limit) {
              emit_line(line_from, k, w);
              line_from = k;
              w = 0;
            }
            w += a;
            ++k;
          }
          // The last piece stays open, so the next word may still join its line.
          line_w = w;
          line_full = w + sw;
          line_empty = false;
          i = j;
          continue;
        }
        line_w = line_full + ww;
        line_full = line_w + sw;
        line_empty = false;
        i = j;
      }
      // Flushes the line still open; for an empty paragraph this is an empty line of width zero,
      // which keeps its height in the stack.
      emit_line(line_from, shaped.size(), line_w);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  hb_buffer_destroy(buf);
  return lay;
}

}  // namespace korvid::ui::render
