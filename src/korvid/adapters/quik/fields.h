// Field-level helpers of the bridge line protocol: splitting, the number readers every kind
// parser uses (one reader per field rule, each tested on its own), trimming and the check of
// texts we put into outbound lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvid::adapters::quik {

// Pieces between the separators as views of `s`: n separators give n + 1 pieces, empty
// pieces included, nothing trimmed. The second form reuses `out`.
std::vector<std::string_view> split_collect_strs(std::string_view s, char sep);
void split_collect_strs(std::string_view s, char sep, std::vector<std::string_view>& out);


// An optional "+", then ASCII digits only, within the width.
std::optional<uint64_t> parse_unsigned_u64(std::string_view s);
std::optional<uint32_t> parse_unsigned_u32(std::string_view s);
// An optional "+" or "-", then ASCII digits only, within the width.
std::optional<int64_t> parse_signed_i64(std::string_view s);
std::optional<int32_t> parse_signed_i32(std::string_view s);
// Optional sign, digits with an optional point, optional exponent; inf, infinity and nan in
// any case. No white space, no hex.
std::optional<double> parse_decimal(std::string_view s);
// Unsigned 32-bit, else a decimal 0 <= x < 4294967295 rounded half away from zero.
std::optional<uint32_t> parse_lenient_count(std::string_view s);

// Leading and trailing Unicode white space removed; bytes that are not UTF-8 count as text.
std::string_view trim_ws(std::string_view s);
// Every trailing CR and LF removed.
std::string_view strip_line_ends(std::string_view s);

inline constexpr size_t kMaxOutboundField = 64;

// Why a text may not go into an outbound line as a field (a "|", a control character such
// as CR or LF, or more than 64 bytes); none when it may. `what` names the field.
std::optional<std::string> outbound_field_problem(std::string_view what, std::string_view value);

}  // namespace korvid::adapters::quik
