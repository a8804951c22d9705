// One exchange archive file brought to a local path: the published checksum is fetched from
// the same host first, the body grows a "zip.part" file (resumed by a Range request), is
// hashed while it is written, and moves into place only when flushed and verified.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvid/history_load/archive_plan.h"
#include "korvid/util/result.h"

namespace korvid::history_load {

inline constexpr std::string_view kNetworkLog = "korvid::ui::render::app::history::network";
inline constexpr std::string_view kHistoryLog = "korvid::ui::render::app::history";

// The first field of a sha256sum line when it is 64 hex digits (lower-cased).
std::optional<std::string> parse_checksum_file(std::string_view text);

// "bytes a-b/total" or "bytes */total": the total.
std::optional<uint64_t> content_range_total(std::string_view value);
// "bytes a-b/total": a.
std::optional<uint64_t> content_range_start(std::string_view value);

// The size of the file at the target, or the error. A checksum mismatch or a checksum the
// host does not publish fails at once (no further host is asked); a host that cannot be
// reached, or answers an error, passes to the next one.
Result<uint64_t> download_archive_file(const stdfs::path& target, bool reuse, const std::vector<std::string>& urls,
                                       FileProgress& progress);

}  // namespace korvid::history_load
