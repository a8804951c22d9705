// The template operations, generic over the panel record of a kind (any described settings
// record; it is read and written by its own record description). A kind supplies a
// TemplateCodec: its kind and its factory record. Include only from sources that instantiate it.
//
// Index: codec; file parse and write; meta, load, save; list; delete, rename, set default;
// default load.
#pragma once

#include <algorithm>
#include <fmt/format.h>

#include <system_error>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "korvid/settings/kit.h"
#include "korvid/ui/model/templates.h"
#include "korvid/settings/broken_files.h"
#include "korvid/settings/files.h"
#include "korvid/util/fileio.h"
#include "korvid/util/log.h"

namespace korvid::ui::model {

// What the functions below need to know of a kind. They deduce Record from it, find the directory
// by `kind`, and call `factory` when the "_default" file has to be written.
template <class Record>
struct TemplateCodec {
  TemplateKind kind;
  // The record of the factory template.
  Record (*factory)();
};

// The parsed contents of one file. The halves stay together because a file is written whole:
// template_set_default changes the mark in `meta` and writes the settings back as it read them.
template <class Record>
struct TemplateFile {
  Record settings;
  TemplateMetaFile meta;
};

namespace templates_detail {

// Kind Invalid stands for contents that do not parse. template_save and templates_list move a file
// aside on that kind, so a mere failure to open a file must not be reported with it.
Error invalid_data(std::string message);
Error invalid_slug(std::string_view slug);
Error permission_denied(std::string message);
Result<TemplateMetaFile> read_meta_table(const settings::TomlTable& doc);
// The document of a template file: `meta` then `settings`.
std::string render_template(const TemplateMetaFile& meta, settings::TomlValue settings_table);
Result<std::string> read_text(const std::filesystem::path& path);
Result<std::filesystem::path> kind_dir_created(const std::filesystem::path& config_path, TemplateKind kind);
// Directory entries named "<stem>.toml" (stem valid UTF-8), in directory order.
Result<std::vector<std::string>> list_template_stems(const std::filesystem::path& dir);
// The stems of the "<stem>.toml.broken" copies, sorted.
std::vector<std::string> list_broken_template_stems(const std::filesystem::path& dir);
std::optional<std::filesystem::file_time_type> modified_at(const std::filesystem::path& path);
spdlog::logger& io_log();

}  // namespace templates_detail

// ---- File parse and write ----

template <class Record>
Result<TemplateFile<Record>> parse_template_file(const TemplateCodec<Record>&, std::string_view text) {
  auto doc = settings::toml_parse(text);
  if (!doc) return templates_detail::invalid_data(doc.error().message);
  auto meta = templates_detail::read_meta_table(*doc);
  if (!meta) return meta.error();
  const settings::TomlValue* st = doc->find("settings");
  if (!st) return templates_detail::invalid_data("missing field `settings`");
  auto record = settings::read_as<Record>(*st, "settings");
  if (!record) return templates_detail::invalid_data(record.error().message);
  return TemplateFile<Record>{std::move(*record), *meta};
}

template <class Record>
Status write_template_file(const TemplateCodec<Record>&, const std::filesystem::path& path,
                           const TemplateFile<Record>& file) {
  // The record is turned into TOML before the disk is touched, so a record that cannot be written
  // leaves the existing file as it was.
  auto body = settings::write_as(file.settings, "settings");
  if (!body) return templates_detail::invalid_data(body.error().message);
  return settings::write_file_atomic(path, templates_detail::render_template(file.meta, std::move(*body)));
}

// ---- Meta, load, save ----

template <class Record>
Result<TemplateFile<Record>> template_read_file(const TemplateCodec<Record>& codec,
                                                const std::filesystem::path& config_path, std::string_view slug) {
  // The slug is judged here by template_path_in alone, not by is_valid_template_slug: a file
  // copied in by hand as "my notes.toml" can be read, while save and the new name of a rename take
  // the stricter rule.
  auto dir = templates_dir_for(config_path, codec.kind);
  if (!dir) return dir.error();
  auto path = template_path_in(*dir, slug);
  if (!path) return path.error();
  auto text = templates_detail::read_text(*path);
  if (!text) return text.error();
  return parse_template_file(codec, *text);
}

// Parses the whole file, settings included, so a file with a good `meta` and unusable settings is
// an error here too. That is how templates_list finds files that template_load could not use.
template <class Record>
Result<TemplateMetaFile> template_read_meta(const TemplateCodec<Record>& codec,
                                            const std::filesystem::path& config_path, std::string_view slug) {
  auto file = template_read_file(codec, config_path, slug);
  if (!file) return file.error();
  return file->meta;
}

template <class Record>
Result<Record> template_load(const TemplateCodec<Record>& codec, const std::filesystem::path& config_path,
                             std::string_view slug) {
  auto file = template_read_file(codec, config_path, slug);
  if (!file) return file.error();
  return std::move(file->settings);
}

template <class Record>
Status template_save(const TemplateCodec<Record>& codec, const std::filesystem::path& config_path,
                     std::string_view slug, bool is_factory, bool is_default, const Record& record) {
  if (!is_valid_template_slug(slug)) return templates_detail::invalid_slug(slug);
  auto dir = templates_detail::kind_dir_created(config_path, codec.kind);
  if (!dir) return dir.error();
  auto path = template_path_in(*dir, slug);
  if (!path) return path.error();
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a missing target counts as present: the
  // failed read is returned below instead of the link being replaced.
  if (std::filesystem::exists(std::filesystem::symlink_status(*path, ec))) {
    auto meta = template_read_meta(codec, config_path, slug);
    // An existing file has three outcomes: kind Invalid moves it aside and goes on, another error
    // ends the save, and a readable file is replaced unless its own `meta` says factory. The
    // protection follows the mark in the file, not the slug.
    if (!meta && meta.error().kind == ErrorKind::Invalid) {
      // A damaged file of that name is kept aside rather than written over or in the way.
      auto kept = settings::set_aside_broken_file(*path);
      if (!kept) return kept.error();
      templates_detail::io_log().warn("template {} does not read ({}); kept as {}", slug, meta.error().message,
                                      kept->string());
    } else if (!meta) {
      return meta.error();
    } else if (meta->is_factory) {
      return templates_detail::permission_denied("cannot overwrite factory template");
    }
  }
  return write_template_file(codec, *path, TemplateFile<Record>{record, {is_factory, is_default}});
}

template <class Record>
Status ensure_default_template(const TemplateCodec<Record>& codec, const std::filesystem::path& config_path) {
  auto dir = templates_detail::kind_dir_created(config_path, codec.kind);
  if (!dir) return dir.error();
  auto path = template_path_in(*dir, kFactoryTemplateSlug);
  if (!path) return path.error();
  std::error_code ec;
  (void)std::filesystem::status(*path, ec);
  // A missing file is reported through ec, so a clear ec means that something is there; it is left
  // alone even if it does not parse.
  if (!ec) return {};
  return write_template_file(codec, *path, TemplateFile<Record>{codec.factory(), {true, true}});
}

// ---- List ----

template <class Record>
Result<std::vector<TemplateListEntry>> templates_list(const TemplateCodec<Record>& codec,
                                                      const std::filesystem::path& config_path) {
  // Comes first so that the directory and the factory entry exist before the directory is read.
  if (auto st = ensure_default_template(codec, config_path); !st) return st.error();
  auto dir = templates_dir_for(config_path, codec.kind);
  if (!dir) return dir.error();
  auto stems = templates_detail::list_template_stems(*dir);
  if (!stems) return stems.error();
  std::vector<std::pair<TemplateListEntry, std::optional<std::filesystem::file_time_type>>> found;
  for (const auto& slug : *stems) {
    auto meta = template_read_meta(codec, config_path, slug);
    auto path = template_path_in(*dir, slug);
    if (!meta) {
      // Only kind Invalid moves a file. One that cannot be opened, for lack of permission say,
      // stays in place and is left out of the list with a warning.
      if (meta.error().kind == ErrorKind::Invalid && path) {
        // Damaged contents: kept aside (and listed below), so that a save of that name writes
        // a fresh file.
        auto kept = settings::set_aside_broken_file(*path);
        templates_detail::io_log().warn("template {} does not read ({}); kept as {}", slug, meta.error().message,
                                        kept ? kept->string() : "nothing: " + kept.error().message);
      } else {
        templates_detail::io_log().warn("skip template {}: {}", slug, meta.error().message);
      }
      continue;
    }
    found.push_back({{slug, meta->is_factory, meta->is_default}, path ? templates_detail::modified_at(*path)
                                                                      : std::nullopt});
  }
  // Read after the loop above, because the files it has just moved aside must appear too. A copy
  // is hidden once a readable template of the same slug exists again.
  for (const std::string& slug : templates_detail::list_broken_template_stems(*dir)) {
    const bool present = std::any_of(found.begin(), found.end(), [&](const auto& e) { return e.first.slug == slug; });
    if (!present) found.push_back({{slug, false, false, true}, std::nullopt});
  }
  // Factory first, then slugs in byte order. This has to precede the choice of `pick`, which is an
  // index into `found` and settles ties by position.
  std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    const TemplateListEntry &a = x.first, &b = y.first;
    if (a.is_factory != b.is_factory) return a.is_factory;
    return a.slug < b.slug;
  });
  // Several files may claim the default after a change of it cut short: the one written last
  // decides (set_default writes the new one first); on equal times the first in list order.
  std::optional<size_t> pick;
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].first.is_default) continue;
    // An empty time compares lower than a real one, so a file whose time could not be read yields
    // to one that has a time. With times 10, 12 and 12 on three marked files the second is picked.
    if (!pick || found[*pick].second < found[i].second) pick = i;
  }
  std::vector<TemplateListEntry> out;
  for (size_t i = 0; i < found.size(); ++i) {
    out.push_back(found[i].first);
    // At most one entry leaves here as default, however many files are marked. The flag can
    // therefore differ from the file's own `meta`, which template_set_default relies on.
    out.back().is_default = pick && i == *pick;
  }
  return out;
}

// ---- Delete, rename, set default ----

template <class Record>
Status template_delete(const TemplateCodec<Record>& codec, const std::filesystem::path& config_path,
                       std::string_view slug) {
  // A template that does not parse is not deleted, since its factory mark cannot be known; the
  // read error is returned. Deleting the default needs no further step, as template_load_default
  // falls back to the factory template.
  auto meta = template_read_meta(codec, config_path, slug);
  if (!meta) return meta.error();
  if (meta->is_factory) return templates_detail::permission_denied("cannot delete factory template");
  auto dir = templates_dir_for(config_path, codec.kind);
  if (!dir) return dir.error();
  auto path = template_path_in(*dir, slug);
  if (!path) return path.error();
  std::error_code ec;
  // remove returns false with a clear ec when the file has gone since the read above. Both forms
  // of absence become NotFound, other errors Io.
  if (!std::filesystem::remove(*path, ec) || ec) {
    return Error(ec == std::errc::no_such_file_or_directory || !ec ? ErrorKind::NotFound : ErrorKind::Io,
                 path->string() + ": " + (ec ? ec.message() : std::string("No such file or directory")));
  }
  return {};
}

template <class Record>
Status template_rename(const TemplateCodec<Record>& codec, const std::filesystem::path& config_path,
                       std::string_view old_slug, std::string_view new_slug) {
  if (!is_valid_template_slug(new_slug)) return templates_detail::invalid_slug(new_slug);
  // The old slug need not meet the stricter rule, so a file named by hand can be given a valid
  // name. Contents and modification time move with the file, and with them its default mark.
  auto meta = template_read_meta(codec, config_path, old_slug);
  if (!meta) return meta.error();
  if (meta->is_factory) return templates_detail::permission_denied("cannot rename factory template");
  auto dir = templates_dir_for(config_path, codec.kind);
  if (!dir) return dir.error();
  auto from = template_path_in(*dir, old_slug);
  auto to = template_path_in(*dir, new_slug);
  if (!from) return from.error();
  if (!to) return to.error();
  // One call that refuses an existing name: no window between a check and the rename.
  if (::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) != 0) {
    // Copied at once, as the calls that build the message may change errno. Renaming a template to
    // its own slug ends in EEXIST as well.
    const int err = errno;
    if (err == EEXIST) return Error(ErrorKind::Other, fmt::format("template {} already exists", new_slug));
    return Error(ErrorKind::Io, from->string() + ": " + std::generic_category().message(err));
  }
  return {};
}

template <class Record>
Status template_set_default(const TemplateCodec<Record>& codec, const std::filesystem::path& config_path,
                            std::string_view slug) {
  auto list = templates_list(codec, config_path);
  if (!list) return list.error();
  bool found = std::any_of(list->begin(), list->end(),
                           [&](const TemplateListEntry& e) { return e.slug == slug && !e.damaged; });
  if (!found) return Error(ErrorKind::NotFound, fmt::format("template {} not found", slug));
  auto dir = templates_dir_for(config_path, codec.kind);
  if (!dir) return dir.error();
  // The new default is written first and, written last of the defaults, decides alone (see
  // templates_list); the other files' marks are cleared after it.
  std::vector<TemplateListEntry> order = *list;
  // Damaged entries stand for copies set aside, which a read by slug would not find; one of them
  // would end the loop below with an error.
  std::erase_if(order, [](const TemplateListEntry& e) { return e.damaged; });
  std::stable_partition(order.begin(), order.end(), [&](const TemplateListEntry& e) { return e.slug == slug; });
  for (const auto& entry : order) {
    bool want = entry.slug == slug;
    auto file = template_read_file(codec, config_path, entry.slug);
    if (!file) return file.error();
    // Files that are already right are skipped, with one exception: the wanted file is marked but
    // templates_list chose another, newer one. It is then written again to become the newest. With
    // a and b marked and b newer, choosing a rewrites a first and then clears b.
    if (file->meta.is_default == want && !(want && !entry.is_default)) continue;
    file->meta.is_default = want;
    auto path = template_path_in(*dir, entry.slug);
    if (!path) return path.error();
    if (auto st = write_template_file(codec, *path, *file); !st) return st;
  }
  return {};
}

// ---- Default load ----

template <class Record>
Result<Record> template_load_default(const TemplateCodec<Record>& codec, const std::filesystem::path& config_path) {
  if (auto st = ensure_default_template(codec, config_path); !st) return st.error();
  auto list = templates_list(codec, config_path);
  if (!list) return list.error();
  // Stays in force when no entry is marked, as after the default template was deleted.
  std::string slug(kFactoryTemplateSlug);
  for (const auto& e : *list) {
    if (e.is_default) {
      slug = e.slug;
      break;
    }
  }
  return template_load(codec, config_path, slug);
}

}  // namespace korvid::ui::model
