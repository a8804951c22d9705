/*
 * Reads one start-up symbol from a small TOML file beside the configuration, and creates that file
 * with an empty symbol when it cannot be found. load_factory_symbol drives the rest: it derives
 * the path, checks it, then either writes the first file or reads the present one. The read and
 * write functions hand errors back as values, and only the loader turns them into log lines and an
 * empty symbol. Quoting on the way out matches the TOML parser on the way in.
 */
#include "korvid/ui/settings_loader.h"

#include <fmt/format.h>

#include <system_error>

#include <toml++/toml.h>

#include "korvid/ui/settings_files.h"
#include "korvid/util/fileio.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui {
namespace stdfs = std::filesystem;

namespace {

spdlog::logger& factory_log() { return log::get("korvid::ui::model::settings::factory"); }

std::string toml_error_text(const toml::parse_error& e) {
  const auto& at = e.source().begin;
  return fmt::format("{} at line {}, column {}", e.description(), at.line, at.column);
}

// A TOML basic string; UTF-8 stays as it is.
std::string toml_quoted(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    // Unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative and fall
    // under the control-character test.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

// A const at namespace scope is local to its file by default; the extern declaration in the header
// is what lets other files link to it.
const std::string_view FACTORY_FILE_HEADER =
    "# Заводские настройки KORVID. Файл создаёт сама программа; если его\n"
    "# удалить, он появится снова с этими же значениями.\n"
    "#\n"
    "# Первый запуск обезличен: пустой символ ниже — это «инструмент ещё не\n"
    "# выбран». Панели DOM и Tape открываются без тикера и подписываются\n"
    "# только после выбора инструмента в шапке панели.\n"
    "#\n"
    "# [workspace] symbol — заводской инструмент (дефолт --symbol). Меняйте\n"
    "# строку ниже — пересборка не нужна. Пустая строка законна и означает\n"
    "# «заводского инструмента нет».\n"
    "#\n";

stdfs::path factory_file_path(const stdfs::path& config_path) {
  return config_path.parent_path() / "factory.toml";
}

Result<std::string> read_factory_file(const stdfs::path& path) {
  auto text = fs::read_file(path, size_t{1} << 20);
  if (!text) return text.error();
  toml::table doc;
  try {
    doc = toml::parse(*text, path.string());
  } catch (const toml::parse_error& e) {
    // The parser reports by exception; it stops here, so callers deal only with Result.
    return Error(ErrorKind::Invalid, toml_error_text(e));
  }
  const toml::node* ws = doc.get("workspace");
  // An absent table or key means no symbol was chosen, while a present one of the wrong type is an
  // error.
  if (!ws) return std::string();
  const toml::table* table = ws->as_table();
  if (!table) return Error(ErrorKind::Invalid, "invalid type for `workspace`, expected a table");
  const toml::node* sym = table->get("symbol");
  if (!sym) return std::string();
  const auto* str = sym->as_string();
  if (!str) return Error(ErrorKind::Invalid, "invalid type for `symbol`, expected a string");
  // A symbol of blanks only reads as empty.
  return std::string(utf8::trim(str->get()));
}

Status write_factory_file(const stdfs::path& path, std::string_view symbol) {
  std::string text(FACTORY_FILE_HEADER);
  text += "[workspace]\nsymbol = " + toml_quoted(symbol) + "\n";
  return write_file_atomic(path, text);
}

std::string load_factory_symbol(const stdfs::path& config_path) {
  stdfs::path path = factory_file_path(config_path);
  std::error_code ec;
  (void)stdfs::status(path, ec);
  if (ec) {
    if (Status st = write_factory_file(path, ""); st) {
      factory_log().info("factory: created {} (symbol={})", path.string(), "");
    } else {
      factory_log().warn("factory: cannot create {}: {}", path.string(), st.error().message);
    }
    // Nothing is read back: the symbol just written is empty, and a failed write gives the same
    // answer.
    return {};
  }
  auto sym = read_factory_file(path);
  if (!sym) {
    factory_log().error("factory: {} is not usable ({}); defaults until fixed", path.string(), sym.error().message);
    // The unusable file stays as it is, so the user's text can still be corrected by hand.
    return {};
  }
  factory_log().info("factory: {} (symbol={})", path.string(), *sym);
  return std::move(*sym);
}

}  // namespace korvid::ui
