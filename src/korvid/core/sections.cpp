/*
 * Maps a class code to its market section through a fixed cascade of exact, substring and prefix
 * tests in which the first match wins, and reduces a list of codes to the distinct sections found.
 * The order of the tests carries meaning, because several codes also fit a broader rule further
 * down. Comparison is by bytes and case-sensitive.
 */
#include "korvid/core/sections.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "korvid/util/utf8.h"

namespace korvid::core {

namespace {

bool one_of(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool starts_any(std::string_view s, std::initializer_list<std::string_view> list) {
  return std::any_of(list.begin(), list.end(), [&](std::string_view p) { return s.starts_with(p); });
}

// Text that is not valid UTF-8 is matched as it stands, untrimmed.
std::string_view trim(std::string_view s) { return utf8::is_valid(s) ? utf8::trim(s) : s; }

}  // namespace

std::optional<std::string_view> market_section_of_class(std::string_view class_code) {
  const std::string_view s = trim(class_code);
  // Length in bytes after trimming. An empty code matches nothing below and ends as none.
  const size_t n = s.size();
  switch (n) {
    case 5:
      // Has to precede the two-letter prefixes: "PS" would put both codes in kSectionMoex.
      if (one_of(s, {"PSFUT", "PSOPT"})) return kSectionForts;
      break;
    case 6:
      // SPBFUT and SPBOPT contain "SPB", so they must be settled before the substring test after
      // this switch.
      if (one_of(s, {"SPBFUT", "SPBOPT", "OPTEXP", "FUTEXP", "OPTIDX", "FUTCLT", "RTSIDX", "USDRUB"}))
        return kSectionForts;
      break;
    case 7:
      if (s == "OPTSPOT") return kSectionForts;
      break;
    case 8:
      if (s == "PSOPTIDX") return kSectionForts;
      break;
    case 9:
      if (one_of(s, {"PSOPTSPOT", "FUTSPREAD", "PSFSPREAD", "OPTCURNCY", "OPTCOMDTY"})) return kSectionForts;
      break;
    case 11:
      if (one_of(s, {"PSOPTCURNCY", "PSOPTCOMDTY"})) return kSectionForts;
      break;
    default: break;
  }
  if (s.find("SPB") != std::string_view::npos) return kSectionSpb;
  if (s.starts_with("SPHKTF") || s.starts_with("SPR")) return kSectionSpb;
  if (n == 3 && one_of(s, {"FIX", "WAP"})) return kSectionCurrency;
  // TRANEX and CPCL are claimed here before the shorter "TRAN" and "CP" prefixes below can give
  // them to kSectionMoex.
  if (n >= 4 && starts_any(s, {"CETS", "AETS", "CNGD", "TRANEX", "FIX", "LICU", "WAP", "OTCT", "CPCL", "OTCM"}))
    return kSectionCurrency;
  if (n == 5 && one_of(s, {"INDXC", "NTPRO"})) return kSectionCurrency;
  if (n == 4 && one_of(s, {"AUCB", "RSKC", "SPEC", "SDBP", "OTCF", "RFSM"})) return kSectionCurrency;
  if (starts_any(
          s, {"TQ", "EQ", "PS", "PT", "CT", "CI", "CP", "FB", "FF", "FQ", "FR", "FY", "FS", "FT", "GC", "GY", "GU",
              "GE", "GR", "GK", "GB", "GA", "NA", "ND", "TD", "RP", "PA", "PK", "PB", "PG", "PU", "MP", "BP", "TP"}))
    return kSectionMoex;
  switch (n) {
    case 4:
      if (one_of(s, {"ADEP", "AUBB", "AUCT", "INDX", "MTQR", "RAGK", "RFND", "SADM", "SMAL"})) return kSectionMoex;
      break;
    case 5:
      if (one_of(s, {"BEQOB", "BTQBR", "BQMEO"})) return kSectionMoex;
      break;
    case 6:
      if (one_of(s, {"BRFIBR", "QRRPMA", "QRRPMO"})) return kSectionMoex;
      break;
    case 8:
      if (s == "PBS_BOND") return kSectionMoex;
      break;
    case 9:
      if (one_of(s, {"PBS_INNER", "PBS_SHARE"})) return kSectionMoex;
      break;
    default: break;
  }
  if (n <= 3) return s.starts_with("BQ") ? std::optional(kSectionMoex) : std::nullopt;
  if (starts_any(s, {"SPEQ", "BQ", "TRAN"})) return kSectionMoex;
  return std::nullopt;
}

std::vector<std::string> market_sections_label(const std::vector<std::string>& class_codes) {
  // One flag per section, at its index in order, so duplicates collapse and the input's order does
  // not matter: TQBR, SPBFUT, TQBR gives ФОРТС, МОЕХ. Codes without a section add nothing.
  bool seen[4] = {false, false, false, false};
  constexpr std::string_view order[4] = {kSectionForts, kSectionMoex, kSectionSpb, kSectionCurrency};
  for (const std::string& c : class_codes) {
    if (auto s = market_section_of_class(c)) {
      for (int i = 0; i < 4; ++i)
        if (*s == order[i]) seen[i] = true;
    }
  }
  std::vector<std::string> out;
  for (int i = 0; i < 4; ++i)
    if (seen[i]) out.emplace_back(order[i]);
  return out;
}

}  // namespace korvid::core
