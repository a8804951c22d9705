// Internal to the text layer: fonts found through fontconfig, opened with FreeType and shaped
// with HarfBuzz.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace korvid::ui::render {

struct FontFace {
  std::string path;
  int index = 0;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;  // unscaled: positions in font units
  float units_per_em = 1000;
  float ascent = 0.8f;    // per em, positive
  float descent = 0.2f;   // per em, positive
  float current_px = -1;  // size FT_Face is set to
  bool has(char32_t cp) const { return FT_Get_Char_Index(ft, cp) != 0; }
};

// A family resolved for one weight and style: the primary face and its fallbacks.
using FaceChain = std::vector<std::uint16_t>;

class FontDb {
 public:
  FontDb();
  ~FontDb();
  FontDb(const FontDb&) = delete;
  FontDb& operator=(const FontDb&) = delete;

  // family "" is the generic sans-serif; weight 400 or 700; style 0 normal, 1 italic, 2 oblique.
  const FaceChain& chain(std::string_view family, int weight, int style);
  FontFace& face(std::uint16_t id) { return *faces_[id]; }

 private:
  std::uint16_t open_face(const std::string& path, int index);
  FaceChain resolve(const std::string& family, int weight, int style);
  const FaceChain& chain_for_sans(int weight, int style);

  FT_Library ft_ = nullptr;
  std::vector<std::unique_ptr<FontFace>> faces_;
  std::map<std::pair<std::string, int>, std::uint16_t> by_file_;
  std::map<std::tuple<std::string, int, int>, FaceChain> chains_;
};

}  // namespace korvid::ui::render
