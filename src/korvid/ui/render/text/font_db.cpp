/*
 * Turns a family name, weight and style into an ordered list of font faces to try for a glyph. A
 * request goes to a cache first; on a miss, fontconfig ranks the installed files, and each one
 * chosen is opened once through FreeType and wrapped in a HarfBuzz font. Faces are shared between
 * chains by a 16-bit id, their index in faces_, so entries there must not be removed or reordered.
 * The id 0xffff means no face.
 */
#include "korvid/ui/render/text/font_db.h"

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb-ot.h>

#include "korvid/util/log.h"

namespace korvid::ui::render {

namespace {

// Bounds the faces taken from fontconfig's sort; the script faces may follow, so a chain holds at
// most 12 + 2 = 14.
constexpr std::size_t kMaxFallbacks = 12;
constexpr std::size_t kScriptFaces = 2;  // the language list's scripts, after the fallbacks

spdlog::logger& text_log() { return log::get("korvid::ui::render::text"); }

// The families a built-in name stands for here, first installed wins.
std::vector<std::string> candidates_for(const std::string& family) {
  if (family.empty()) return {"sans-serif"};
  if (family == "Ubuntu") return {"Ubuntu", "Noto Sans", "DejaVu Sans"};
  return {family};
}

// The string belongs to the pattern, so it is copied out before the caller destroys the pattern.
std::string pattern_family(FcPattern* p) {
  FcChar8* fam = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &fam) != FcResultMatch || !fam) return {};
  return reinterpret_cast<const char*>(fam);
}

}  // namespace

FontDb::FontDb() {
  // On failure the null ft_ makes open_face refuse every file, so chains come out empty.
  if (FT_Init_FreeType(&ft_) != 0) {
    ft_ = nullptr;
    text_log().error("FreeType не инициализирован");
  }
  FcInit();
}

// The HarfBuzz font holds its own reference to the FreeType face, so both are released, and the
// library goes last because closing it frees its faces.
FontDb::~FontDb() {
  for (auto& f : faces_) {
    if (f->hb) hb_font_destroy(f->hb);
    if (f->ft) FT_Done_Face(f->ft);
  }
  if (ft_) FT_Done_FreeType(ft_);
}

std::uint16_t FontDb::open_face(const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  if (auto it = by_file_.find(key); it != by_file_.end()) return it->second;
  // Stopping at 0xffff faces keeps the highest id at 0xfffe, clear of the failure value.
  if (!ft_ || faces_.size() >= 0xffff) return 0xffff;
  FT_Face ft = nullptr;
  if (FT_New_Face(ft_, path.c_str(), index, &ft) != 0 || !ft) {
    text_log().warn("font {}: cannot open", path);
    // The failure is remembered too, so a bad file is tried and warned about once.
    by_file_[key] = 0xffff;
    return 0xffff;
  }
  auto f = std::make_unique<FontFace>();
  f->path = path;
  f->index = index;
  f->ft = ft;
  // Bitmap-only faces may report 0 units; 1000 keeps the divisions and the HarfBuzz scale usable.
  f->units_per_em = ft->units_per_EM > 0 ? static_cast<float>(ft->units_per_EM) : 1000.0f;
  if (FT_IS_SCALABLE(ft)) {
    f->ascent = static_cast<float>(ft->ascender) / f->units_per_em;
    // FreeType's descender is normally negative, so -240 of 1000 units becomes a descent of 0.24.
    f->descent = static_cast<float>(-ft->descender) / f->units_per_em;
  }
  hb_face_t* hbf = hb_ft_face_create_referenced(ft);
  f->hb = hb_font_create(hbf);
  hb_face_destroy(hbf);
  hb_ot_font_set_funcs(f->hb);
  int upem = static_cast<int>(f->units_per_em);
  // At this scale HarfBuzz gives positions in font units, whatever size the FreeType face is set
  // to.
  hb_font_set_scale(f->hb, upem, upem);
  auto id = static_cast<std::uint16_t>(faces_.size());
  faces_.push_back(std::move(f));
  by_file_[key] = id;
  return id;
}

FaceChain FontDb::resolve(const std::string& family, int weight, int style) {
  FaceChain chain;
  auto add_pattern = [&](FcPattern* font) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    std::uint16_t id = open_face(reinterpret_cast<const char*>(file), index);
    if (id == 0xffff) return;
    // The same file can come up again in a later lookup; it keeps its first, higher place.
    for (auto existing : chain)
      if (existing == id) return;
    chain.push_back(id);
  };
  const std::vector<std::string> names = candidates_for(family);
  for (std::size_t n = 0; n < names.size() && chain.size() < kMaxFallbacks; ++n) {
    const std::string& name = names[n];
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, style == 1 ? FC_SLANT_ITALIC : style == 2 ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    // Both substitutions must run before sorting or matching: they apply the user's configuration
    // and fill in unset properties.
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // FcTrue trims fonts that add no characters beyond those ranked before them.
    FcFontSet* set = FcFontSort(nullptr, pat, FcTrue, nullptr, &res);
    if (set) {
      bool named = names.size() == 1 || name == "sans-serif";
      for (int i = 0; i < set->nfont && chain.size() < kMaxFallbacks; ++i) {
        FcPattern* font = FcFontRenderPrepare(nullptr, pat, set->fonts[i]);
        if (!font) continue;
        // A stand-in name must really be installed: fontconfig always offers something.
        if (i == 0 && !named && pattern_family(font) != name) {
          FcPatternDestroy(font);
          break;
        }
        add_pattern(font);
        FcPatternDestroy(font);
        if (!named) break;  // the stand-ins give their first face; fallbacks come below
      }
      FcFontSetDestroy(set);
    }
    FcPatternDestroy(pat);
    // With Ubuntu absent and Noto Sans installed, the chain starts with Noto Sans alone and DejaVu
    // Sans is not tried here.
    if (!chain.empty() && names.size() > 1) break;
  }
  // The sort's first faces need not draw every script the program writes itself (the language
  // list's "中文" and "हिन्दी"): a face for each is looked up by its language and comes last,
  // for the glyphs no face before it has.
  if (family.empty() && !chain.empty()) {
    for (const char* lang : {"zh-cn", "hi"}) {
      FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
      FcLangSet* langs = FcLangSetCreate();
      FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
      FcPatternAddLangSet(pat, FC_LANG, langs);
      // The pattern keeps its own copy of the language set.
      FcLangSetDestroy(langs);
      FcPatternAddInteger(pat, FC_WEIGHT, weight >= 700 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcConfigSubstitute(nullptr, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult res = FcResultNoMatch;
      if (FcPattern* font = FcFontMatch(nullptr, pat, &res)) {
        add_pattern(font);
        FcPatternDestroy(font);
      }
      FcPatternDestroy(pat);
    }
  }
  // Every chain ends with the sans-serif fallbacks so that Cyrillic and Latin always render.
  if (!family.empty()) {
    // This goes back through chain() with an empty family, which skips this branch, so the
    // recursion ends after one level.
    const FaceChain& sans = chain_for_sans(weight, style);
    for (auto id : sans) {
      if (chain.size() >= kMaxFallbacks + kScriptFaces) break;
      bool seen = false;
      for (auto e : chain) seen = seen || e == id;
      if (!seen) chain.push_back(id);
    }
  }
  if (chain.empty()) text_log().warn("шрифт не найден: {}", family.empty() ? "sans-serif" : family);
  return chain;
}

const FaceChain& FontDb::chain_for_sans(int weight, int style) { return chain("", weight, style); }

const FaceChain& FontDb::chain(std::string_view family, int weight, int style) {
  // Weights fold to two values before lookup, so 600 shares the 400 entry and 800 the 700 one.
  auto key = std::make_tuple(std::string(family), weight >= 700 ? 700 : 400, style);
  if (auto it = chains_.find(key); it != chains_.end()) return it->second;
  FaceChain c = resolve(std::get<0>(key), std::get<1>(key), style);
  return chains_.emplace(std::move(key), std::move(c)).first->second;
}

}  // namespace korvid::ui::render
