// Setting a damaged store file aside, for stores that log in their own words (the settings
// files log theirs through keep_broken_file, files.h).
#pragma once

#include <filesystem>
#include <string_view>

#include "korvid/util/fileio.h"
#include "korvid/util/result.h"

namespace korvid::settings {

// The name a copy of `path` takes: "<name>.<tag>", or the first free "<name>.<tag>.N" (N from
// 2), so that no copy ever replaces an earlier one.
std::filesystem::path numbered_copy_path(const std::filesystem::path& path, std::string_view tag);
// The copy of a file set aside: "<name>.broken", numbered.
std::filesystem::path broken_copy_path(const std::filesystem::path& path);

// Moves an unusable file to broken_copy_path, mode 0600, with exchange key texts blanked: the
// path of the copy, or why the file could not be moved.
Result<std::filesystem::path> set_aside_broken_file(const std::filesystem::path& path,
                                                    fs::FileOps& ops = fs::real_file_ops());

// Records a file that a store set aside in its own way (`copy` is where it went), so that the
// notice of files set aside (set_aside_files_take, files.h) names it too.
void note_set_aside(const std::filesystem::path& file, const std::filesystem::path& copy);

}  // namespace korvid::settings
