// Sections of the Russian market that QUIK class codes belong to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::core {

inline constexpr std::string_view kSectionForts = "ФОРТС";
inline constexpr std::string_view kSectionMoex = "МОЕХ";
inline constexpr std::string_view kSectionSpb = "СПБ";
inline constexpr std::string_view kSectionCurrency = "Валюта";

// One of the four section names, or none. Input is trimmed of Unicode white space.
std::optional<std::string_view> market_section_of_class(std::string_view class_code);
// Distinct sections of the class codes in the order ФОРТС, МОЕХ, СПБ, Валюта.
std::vector<std::string> market_sections_label(const std::vector<std::string>& class_codes);

}  // namespace korvid::core
