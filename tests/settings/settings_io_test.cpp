#include <fcntl.h>
#include <gtest/gtest.h>
#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fault_file_ops.h"
#include "settings/storage_fixture.h"

namespace korvid::settings::test {
namespace {

using settings::Settings;
using settings::StoredPanelKind;
using testing::LogCapture;

Settings sample_settings() {
  Settings s = settings::settings_default();
  s.first_run_done = true;
  s.theme.row_height = 21.0f;
  s.interface.scheme_chosen = true;
  s.main_window = settings::MainWindowGeometry{};
  settings::WindowSettings w;
  w.id = 1;
  w.name = "main";
  auto chart = panel(7, StoredPanelKind::Chart, "BTCUSDT");
  chart.chart_settings = settings::ChartPanelSettings{};
  chart.chart_settings->style.row_height = 30.0f;
  w.panels = {chart, panel(8, StoredPanelKind::Dom, "SBER")};
  w.content = settings::DockNodeSettings{settings::DockTabs{{7, 8}, 0}};
  s.workspace.windows = {w};
  return s;
}

TEST(SettingsSplit, ThirteenFilesMergeBackToTheRecord) {
  Settings s = sample_settings();
  Settings merged = settings::settings_default();
  {
    for (const auto& e : all_files()) merge_settings_file(merged, settings_file_for_kind(s, e.kind));
  }
  EXPECT_EQ(merged, s);
  EXPECT_FALSE(settings_file_for_kind(settings::settings_default(), SettingsFileKind::App).main_window.has_value());
  EXPECT_TRUE(settings_file_for_kind(s, SettingsFileKind::App).main_window.has_value());
  EXPECT_FALSE(settings_file_for_kind(s, SettingsFileKind::App).theme.has_value());
}

TEST(SettingsSplit, PanelFilesApplyByKind) {
  auto chart = panel(3, StoredPanelKind::Chart);
  chart.dom_settings = settings::DomPanelSettings{};
  EXPECT_FALSE(extract_panel_file(panel(1, StoredPanelKind::Dom)).has_value());

  PanelSettingsFile only_chart;
  only_chart.kind = StoredPanelKind::Chart;
  only_chart.chart_settings = settings::ChartPanelSettings{};
  ASSERT_TRUE(apply_panel_file(chart, only_chart));
  EXPECT_TRUE(chart.chart_settings.has_value());
  EXPECT_TRUE(chart.dom_settings.has_value());  // the workspace's own override stays

  auto empty = parse_panel_file("");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->kind, StoredPanelKind::Dom);
  auto tape = panel(4, StoredPanelKind::Tape);
  EXPECT_FALSE(apply_panel_file(tape, *empty));
  EXPECT_EQ(tape, panel(4, StoredPanelKind::Tape));
  EXPECT_FALSE(parse_panel_file("kind = \"wall\"\n").ok());
}

// Fails every read of one file, as a disk error would: the file is there and readable.
struct FailingReads : fs::FileOps {
  stdfs::path path;
  explicit FailingReads(stdfs::path p) : path(std::move(p)) {}
  Result<int> open(const stdfs::path& p, int flags, mode_t mode) override {
    if (p == path && (flags & O_ACCMODE) == O_RDONLY) return Error(ErrorKind::Io, "read " + p.string() + ": I/O error");
    return fs::FileOps::open(p, flags, mode);
  }
};

struct ReadCase {
  const char* name;
  std::function<void(const stdfs::path&)> make;  // sets up app.toml
  spdlog::level::level_enum level;
  std::string log;        // "{}" stands for the path; prefix match
  bool defaults_written;  // app.toml rewritten with the defaults
  bool broken_kept;       // app.toml.broken holds the old bytes
  bool first_run_done;    // the result
  bool failing_read = false;
};

TEST_F(StorageTest, ReadingTableOfCases) {
  auto usable = [](const stdfs::path& p) { put_file(p, "first_run_done = true\n"); };
  std::vector<ReadCase> cases = {
      {"missing", [](const stdfs::path&) {}, spdlog::level::info, "settings: {} not found; defaults written", true,
       false, false},
      {"read error", usable, spdlog::level::err, "settings: cannot read {}: ", false, false, false, true},
      {"not UTF-8", [](const stdfs::path& p) { put_file(p, "first_run_done = \"\xff\"\n"); }, spdlog::level::err,
       "settings: {} is not usable (stream did not contain valid UTF-8); defaults until fixed", true, true, false},
      {"a directory", [](const stdfs::path& p) { stdfs::create_directories(p); }, spdlog::level::err,
       "settings: {} is not usable (", true, true, false},
      {"empty", [](const stdfs::path& p) { put_file(p, " \n\t\u00a0"); }, spdlog::level::info,
       "settings: {} is empty; defaults written", true, false, false},
      {"unusable", [](const stdfs::path& p) { put_file(p, "first_run_done = 3\n"); }, spdlog::level::err,
       "settings: {} is not usable (", true, true, false},
      {"usable", usable, spdlog::level::off, "", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stdfs::remove_all(dir);
    clear_protected_files();
    stdfs::path app = area("app.toml");
    c.make(app);
    std::string before = stdfs::is_regular_file(app) ? slurp(app) : "";
    LogCapture cap;
    FailingReads failing(app);
    fs::FileOps plain;
    Settings s = read_settings_files(dir, c.failing_read ? static_cast<fs::FileOps&>(failing) : plain);
    EXPECT_EQ(s.first_run_done, c.first_run_done);

    std::vector<LogCapture::Line> about_app;
    for (auto& l : cap.lines()) {
      if (l.text.find(app.string()) != std::string::npos) about_app.push_back(l);
    }
    if (c.log.empty()) {
      EXPECT_TRUE(about_app.empty());
    } else {
      std::string want = c.log;
      want.replace(want.find("{}"), 2, app.string());
      bool found = false;
      for (auto& l : about_app) found |= l.level == c.level && l.text.rfind(want, 0) == 0;
      EXPECT_TRUE(found) << want;
    }
    if (c.defaults_written) {
      std::string text = slurp(app);
      EXPECT_EQ(text.rfind(std::string(SETTINGS_FILE_HEADER), 0), 0u);
      EXPECT_NE(text.find("first_run_done = false"), std::string::npos) << text;
    } else if (stdfs::is_regular_file(app)) {
      EXPECT_EQ(slurp(app), before);
    }
    EXPECT_EQ(stdfs::exists(area("app.toml.broken")), c.broken_kept);
    if (c.broken_kept) {
      EXPECT_EQ(slurp(area("app.toml.broken")), before);
      // The set-aside warning comes before the error.
      ASSERT_GE(about_app.size(), 2u);
      EXPECT_EQ(about_app[0].text, "settings: unparsable file kept at " + area("app.toml.broken").string());
    }
  }
}

// A file that did not read at start-up is not lost to a save, and a save never drops a file
// silently: a file of bytes that are not UTF-8 is set aside and written anew; a file whose
// read failed is written once it reads again, and until then each save says it was not.
TEST_F(StorageTest, SavesWriteEveryFileOrSaySoNot) {
  put_file(area("app.toml"), "first_run_done = \"\xfe\"\n");
  Settings s = read_settings_files(dir);
  s.first_run_done = true;
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  EXPECT_NE(slurp(area("app.toml")).find("first_run_done = true"), std::string::npos);
  EXPECT_EQ(slurp(area("app.toml.broken")), "first_run_done = \"\xfe\"\n");

  const std::string theme_before = slurp(area("theme.toml"));
  FailingReads failing(area("theme.toml"));
  s = read_settings_files(dir, failing);
  s.theme.row_height = 33.0f;
  s.first_run_done = false;
  LogCapture cap;
  Status st = write_settings_files(dir, s, failing);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().message.find(area("theme.toml").string()), std::string::npos) << st.error().message;
  EXPECT_TRUE(cap.contains_level(spdlog::level::warn, "settings: " + area("theme.toml").string() +
                                                          " was not read at start-up and is not written: read " +
                                                          area("theme.toml").string() + ": I/O error"));
  EXPECT_EQ(slurp(area("theme.toml")), theme_before);
  // The other files are written all the same.
  EXPECT_NE(slurp(area("app.toml")).find("first_run_done = false"), std::string::npos);
  EXPECT_TRUE(settings::parse_settings_file(slurp(area("timer.toml"))).ok());

  // It reads again: the next save writes it.
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  EXPECT_EQ(read_settings_files(dir).theme.row_height, 33.0f);

  // An unusable file that cannot be set aside (a directory holds the name its copy is written
  // through) stays as it is until a save manages to set it aside.
  put_file(area("hotkeys.toml"), "hotkeys = 3\n");
  put_file(area("hotkeys.toml.tmp") / "in the way", "x");
  s = read_settings_files(dir);
  cap.clear();
  st = write_settings_files(dir, s);
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(cap.contains_level(spdlog::level::warn, "settings: " + area("hotkeys.toml").string() +
                                                          " could not be set aside and is not written"));
  EXPECT_EQ(slurp(area("hotkeys.toml")), "hotkeys = 3\n");
  stdfs::remove_all(area("hotkeys.toml.tmp"));
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  EXPECT_EQ(slurp(area("hotkeys.toml.broken")), "hotkeys = 3\n");
  EXPECT_TRUE(settings::parse_settings_file(slurp(area("hotkeys.toml"))).ok());
}

TEST_F(StorageTest, EmptyDirectoryGetsThirteenFilesInTableOrder) {
  LogCapture cap;
  Settings s = read_settings_files(dir);
  EXPECT_EQ(s, settings::settings_default());
  std::vector<std::string> expected;
  {
    for (const auto& e : all_files())
      expected.push_back("settings: " + settings_file_path(dir, e).string() + " not found; defaults written");
  }
  EXPECT_EQ(cap.texts(), expected);
  EXPECT_EQ(toml_files().size(), 13u);
  EXPECT_EQ(read_settings_files(dir), s);
}

// A section may stand in any file; of two files holding it the later one in table order wins,
// and the next save writes it to its own file only.
TEST_F(StorageTest, SectionInAnotherFileAndLaterFileWins) {
  settings::ThemeSettings other = settings::settings_default().theme;
  other.row_height = 40.0f;
  other.background = settings::rgba(1, 2, 3);
  settings::SettingsFile theme_only;
  theme_only.theme = other;
  auto theme_text = settings::settings_file_text(theme_only);
  ASSERT_TRUE(theme_text.ok());

  struct Row {
    const char* name;
    const char* carrier;  // the file that also holds a complete [theme]
    bool carrier_wins;
  } rows[] = {{"later file (connections.toml) wins", "connections.toml", true},
              {"earlier file (app.toml) loses to theme.toml", "app.toml", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stdfs::remove_all(dir);
    Settings base = settings::settings_default();
    base.first_run_done = true;
    ASSERT_TRUE(write_settings_files(dir, base).ok());
    put_file(area(r.carrier), slurp(area(r.carrier)) + "\n" + *theme_text);
    LogCapture cap;
    Settings s = read_settings_files(dir);
    EXPECT_TRUE(cap.lines().empty()) << cap.texts().front();
    EXPECT_TRUE(s.first_run_done);  // the carrier's own section is read as well
    EXPECT_EQ(s.theme, r.carrier_wins ? other : base.theme);

    ASSERT_TRUE(write_settings_files(dir, s).ok());
    EXPECT_EQ(slurp(area(r.carrier)).find("[theme]"), std::string::npos);
    auto theme_file = settings::parse_settings_file(slurp(area("theme.toml")));
    ASSERT_TRUE(theme_file.ok());
    EXPECT_EQ(theme_file->theme, s.theme);
  }
}

TEST_F(StorageTest, SplitRoundTripWithPanelFilesAndStaleRemoval) {
  Settings s = sample_settings();
  Settings earlier = s;  // the layout at start, before panel 99 closed and DOM 8 lost its settings
  earlier.workspace.windows[0].panels.push_back(panel(99, StoredPanelKind::Dom, "X"));
  for (auto& p : earlier.workspace.windows[0].panels) {
    if (p.kind == StoredPanelKind::Dom) p.dom_settings = settings::DomPanelSettings{};
  }
  ASSERT_TRUE(write_settings_files(dir, earlier).ok());
  clear_protected_files();
  (void)read_settings_files(dir);  // the start reads 7, 8 and 99 whole
  put_file(dir / "panels" / "12.toml", "kind = \"dom\"\n");  // a panel the run never read
  LogCapture cap;
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  EXPECT_TRUE(stdfs::exists(dir / "panels" / "7.toml"));
  EXPECT_FALSE(stdfs::exists(dir / "panels" / "8.toml"));
  EXPECT_FALSE(stdfs::exists(dir / "panels" / "99.toml"));
  EXPECT_TRUE(stdfs::exists(dir / "panels" / "12.toml"));
  EXPECT_TRUE(cap.contains("settings: removed stale " + (dir / "panels" / "99.toml").string()));
  stdfs::remove(dir / "panels" / "12.toml");
  std::string ws = slurp(area("workspace.toml"));
  EXPECT_EQ(ws.find("chart_settings"), std::string::npos) << ws;
  std::string p7 = slurp(dir / "panels" / "7.toml");
  EXPECT_EQ(p7.rfind(std::string(SETTINGS_FILE_HEADER) + "kind = \"chart\"", 0), 0u) << p7;
  std::string theme = slurp(area("theme.toml"));
  EXPECT_EQ(theme.rfind(std::string(SETTINGS_FILE_HEADER) + "[theme]\n", 0), 0u) << theme;
  EXPECT_EQ(slurp(area("app.toml")).rfind(std::string(SETTINGS_FILE_HEADER) + "first_run_done = true\n", 0), 0u);
  EXPECT_FALSE(stdfs::exists(area("app.tmp")));

  cap.clear();
  Settings back = read_settings_files(dir);
  EXPECT_EQ(back, s);
  EXPECT_TRUE(cap.lines().empty());

  // The panel closes: its file goes at the next save.
  s.workspace.windows[0].panels.erase(s.workspace.windows[0].panels.begin());
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  EXPECT_FALSE(stdfs::exists(dir / "panels" / "7.toml"));
}

// A per-panel file that does not read (another kind, no settings table of its kind, a cut, a
// flipped bit) is set aside with its bytes and named; one that reads but bears the marks of a
// cut (no last line feed, a key the program always writes missing, a key it never writes) is
// read as it stands, its bytes kept first in a copy that is named. No save of the run removes
// or replaces what the user had.
TEST_F(StorageTest, ADamagedPanelFileIsKeptAndNamed) {
  Settings s = sample_settings();  // chart 7 with settings, DOM 8
  s.workspace.windows[0].panels[1].dom_settings = settings::DomPanelSettings{};
  s.workspace.windows[0].panels[1].dom_settings->style.row_height = 23.0f;
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  const std::string chart_file = slurp(dir / "panels" / "7.toml"), dom_file = slurp(dir / "panels" / "8.toml");
  const size_t header = SETTINGS_FILE_HEADER.size();
  enum class Read { Aside, Copy };
  auto edited = [](const std::string& file, std::function<void(std::string&)> edit) {
    return [&file, edit] {
      std::string t = file;
      edit(t);
      return t;
    };
  };
  struct Row {
    const char* name;
    const char* file;
    std::function<std::string()> bytes;
    Read read;
    std::string held = {};  // what the notice is to say the file holds, when it lacks nothing
  } rows[] = {
      {"cut right after the kind line", "8.toml", [&] { return dom_file.substr(0, dom_file.find('\n', header) + 1); },
       Read::Aside},
      {"the kind line joined to the header comment", "7.toml", edited(chart_file, [&](std::string& t) { t[header - 1] = '*'; }),
       Read::Aside},
      {"empty, of a DOM", "8.toml", [] { return std::string(); }, Read::Aside},
      {"empty, of a chart", "7.toml", [] { return std::string(); }, Read::Aside},
      {"another kind's settings only", "8.toml", [] { return std::string("kind = \"dom\"\n[tape_settings]\n"); },
       Read::Aside},
      {"a kind that does not exist", "7.toml", [] { return std::string("kind = \"wall\"\n"); }, Read::Aside},
      {"one key's name changed", "8.toml", edited(dom_file, [](std::string& t) { t[t.find("row_height")] = 'q'; }),
       Read::Copy},
      {"cut inside the font size, after its 1", "7.toml",
       edited(chart_file, [](std::string& t) { t.resize(t.find("font_size_normal = 13.0") + std::string("font_size_normal = 1").size()); }),
       Read::Copy},
      {"cut at a line end", "7.toml", edited(chart_file, [](std::string& t) { t.resize(t.find("font_size_normal = 13.0")); }),
       Read::Copy},
      {"the last line feed gone", "8.toml", edited(dom_file, [](std::string& t) { t.pop_back(); }), Read::Copy},
      {"one key more, nothing missing", "8.toml",
       edited(dom_file, [](std::string& t) { t.insert(t.find("row_height"), "spare_knob = 1\n"); }), Read::Copy,
       "в файле незнакомый ключ `dom_settings.style.spare_knob`, прочитан без него"},
      {"one key more, the last line feed gone", "8.toml",
       edited(dom_file, [](std::string& t) {
         t.insert(t.find("row_height"), "spare_knob = 1\n");
         t.pop_back();
       }),
       Read::Copy},
      {"a bit flipped in a table's name", "7.toml",
       edited(chart_file, [](std::string& t) { t[t.find("[chart_settings.chart.colors]") + 22] ^= 0x01; }),
       Read::Copy},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    clear_protected_files();
    for (auto& e : stdfs::directory_iterator(dir / "panels"))
      if (e.path().extension() != ".toml") stdfs::remove(e.path());
    ASSERT_TRUE(write_settings_files(dir, s).ok());
    const stdfs::path path = dir / "panels" / r.file;
    const std::string bytes = r.bytes();
    put_file(path, bytes);
    clear_protected_files();  // a new run

    LogCapture cap;
    Settings back = read_settings_files(dir);
    const std::vector<SetAsideFile> aside = set_aside_files_take();
    const std::string copy = path.string() + (r.read == Read::Aside ? ".broken" : ".kept");
    EXPECT_TRUE(stdfs::exists(copy));
    EXPECT_EQ(stdfs::exists(path.string() + (r.read == Read::Aside ? ".kept" : ".broken")), false);
    EXPECT_EQ(slurp(copy), bytes);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].file, path);
    EXPECT_EQ(aside[0].copy, copy);
    EXPECT_EQ(aside[0].still_read, r.read == Read::Copy);
    EXPECT_EQ(aside[0].held, r.held);
    if (r.read == Read::Aside) {
      EXPECT_TRUE(cap.contains("settings: " + path.string() + " is not usable ("));
    } else {
      EXPECT_EQ(slurp(path), bytes);  // read, not moved
      EXPECT_TRUE(cap.contains("settings: " + path.string() + " lacks what the program writes ("));
      EXPECT_FALSE(cap.contains("is not usable"));
    }
    // The run's saves: the other panel's file stays whole, nothing is removed as stale but a
    // file this run wrote.
    ASSERT_TRUE(write_settings_files(dir, back).ok());
    back.workspace.windows[0].panels.clear();  // both panels closed
    ASSERT_TRUE(write_settings_files(dir, back).ok());
    EXPECT_EQ(cap.contains("removed stale " + path.string()), r.read == Read::Copy);
    EXPECT_EQ(slurp(copy), bytes);
  }
  // The cut font size reads as it stands: the copy holds what the user had.
  clear_protected_files();
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  put_file(dir / "panels" / "7.toml", chart_file.substr(0, chart_file.find("font_size_normal = 13.0") + 20));
  Settings back = read_settings_files(dir);
  ASSERT_TRUE(back.workspace.windows[0].panels[0].chart_settings);
  EXPECT_EQ(back.workspace.windows[0].panels[0].chart_settings->style.font_size_normal, 1.0f);
}

// Every cut of a per-panel file at a line end or inside a line's last value, and every bit
// flip in a key or a table name, either reads back what was written or is told: set aside, or
// read as it stands with a copy kept. The chart's font size cut to its first digit and a tape
// column whose table name lost a bit were read silently before.
TEST_F(StorageTest, NoCutOrChangedNameOfAPanelFileReadsSilently) {
  Settings s = sample_settings();  // chart 7 with settings, DOM 8
  auto tape = panel(9, StoredPanelKind::Tape, "SBER");
  tape.tape_settings = settings::TapePanelSettings{};
  tape.tape_settings->tape.columns[1].text_color = settings::Rgba{200, 10, 10, 255};
  tape.tape_settings->tape.columns[3].header = "N";
  // Every kind of own settings as the program writes them: read back whole, nothing told.
  auto heatmap = panel(10, StoredPanelKind::Heatmap, "SBER");
  heatmap.heatmap_settings = settings::HeatmapPanelSettings{};
  auto bubble = panel(11, StoredPanelKind::BubbleDom, "SBER");
  bubble.bubble_dom_settings = settings::BubbleDomPanelSettings{};
  auto trading = panel(12, StoredPanelKind::Trading, "SBER");
  trading.trading_settings = settings::TradingPanelSettings{};
  auto dom = panel(13, StoredPanelKind::Dom, "SBER");
  dom.dom_settings = settings::DomPanelSettings{};
  s.workspace.windows[0].panels.insert(s.workspace.windows[0].panels.end(), {tape, heatmap, bubble, trading, dom});
  s.workspace.windows[0].content =
      settings::DockNodeSettings{settings::DockTabs{{7, 8, 9, 10, 11, 12, 13}, 0}};
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  const Settings whole = read_settings_files(dir);
  for (const SetAsideFile& f : set_aside_files_take()) ADD_FAILURE() << "the program's own file told: " << f.file;
  EXPECT_EQ(whole.workspace, s.workspace);
  for (const char* name : {"7.toml", "9.toml"}) {
    const stdfs::path path = dir / "panels" / name;
    const std::string file = slurp(path);
    std::vector<std::pair<std::string, std::string>> variants;  // what was done, the bytes
    for (size_t end = file.find('\n'); end != std::string::npos; end = file.find('\n', end + 1)) {
      for (size_t keep : {end + 1, end - 1}) {
        if (keep < file.size()) variants.emplace_back("cut after byte " + std::to_string(keep), file.substr(0, keep));
      }
    }
    // One bit of the last name of each key and table.
    for (size_t at = SETTINGS_FILE_HEADER.size(); at < file.size(); at = file.find('\n', at) + 1) {
      const size_t line_end = file.find('\n', at);
      size_t stop = file[at] == '[' ? file.find(']', at) : std::min(file.find(" = ", at), line_end);
      if (stop == std::string::npos || stop > line_end || stop == at) continue;
      size_t from = file.find_last_of(".[", stop - 1);
      from = from == std::string::npos || from < at ? at : from + 1;
      std::string t = file;
      t[from + (stop - from) / 2] ^= 0x01;
      variants.emplace_back("a bit flipped in \"" + file.substr(at, line_end - at) + "\"", t);
    }
    for (const auto& [what, bytes] : variants) {
      SCOPED_TRACE(std::string(name) + ": " + what);
      clear_protected_files();
      put_file(path, bytes);
      for (auto& e : stdfs::directory_iterator(dir / "panels"))
        if (e.path().extension() != ".toml") stdfs::remove(e.path());
      Settings back;
      {
        LogCapture quiet;
        back = read_settings_files(dir);
      }
      const std::vector<SetAsideFile> told = set_aside_files_take();
      if (told.empty()) {
        EXPECT_EQ(back.workspace, whole.workspace) << "read otherwise and not told";
      } else {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(slurp(told[0].copy), bytes);
      }
    }
  }
}

TEST_F(StorageTest, WriteStopsAtTheFailingFile) {
  Settings old_s = settings::settings_default();
  ASSERT_TRUE(write_settings_files(dir, old_s).ok());
  const std::string old_theme = slurp(area("theme.toml"));
  const std::string old_conn = slurp(area("connections.toml"));
  Settings s = sample_settings();

  // Find the rename of theme.toml's temporary file and fail it.
  testing::FaultFileOps probe;
  ASSERT_TRUE(write_settings_files(dir, s, probe).ok());
  ASSERT_TRUE(write_settings_files(dir, old_s).ok());
  // The fourth rename: after the per-panel file, workspace.toml and app.toml.
  int theme_rename = -1;
  for (int i = 0, renames = 0; i < probe.calls && theme_rename < 0; ++i) {
    if (probe.log[static_cast<size_t>(i)] == "rename" && ++renames == 4) theme_rename = i;
  }
  ASSERT_GE(theme_rename, 0);
  testing::FaultFileOps ops;
  ops.fail_at = theme_rename;
  EXPECT_FALSE(write_settings_files(dir, s, ops).ok());
  EXPECT_NE(slurp(area("app.toml")).find("first_run_done = true"), std::string::npos);
  EXPECT_EQ(slurp(area("theme.toml")), old_theme);
  EXPECT_EQ(slurp(area("connections.toml")), old_conn);
  EXPECT_FALSE(stdfs::exists(area("theme.tmp")));

  // A `panels` that cannot be created stops the save before anything is written.
  stdfs::remove_all(dir);
  put_file(dir / "panels", "a file");
  EXPECT_FALSE(write_settings_files(dir, s).ok());
  EXPECT_FALSE(stdfs::exists(area("workspace.toml")));
}

TEST_F(StorageTest, KilledDuringASaveEveryFileIsWhole) {
  Settings old_s = settings::settings_default();
  Settings new_s = sample_settings();
  // workspace.toml holds the workspace without the overrides that went to per-panel files.
  Settings new_stored = new_s;
  for (auto& w : new_stored.workspace.windows) {
    for (auto& p : w.panels) p.chart_settings.reset();
  }
  KillAt probe(-1);  // counts the steps of a whole save
  ASSERT_TRUE(write_settings_files(dir, new_s, probe).ok());
  const int steps = probe.calls;
  NoSync no_sync;
  for (int n = 0; n < steps; n += 2) {
    SCOPED_TRACE("killed at step " + std::to_string(n));
    stdfs::remove_all(dir);
    ASSERT_TRUE(write_settings_files(dir, old_s, no_sync).ok());
    pid_t pid = ::fork();
    if (pid == 0) {
      KillAt ops(n);
      (void)write_settings_files(dir, new_s, ops);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    {
      // As stored: workspace.toml carries the count of the windows written.
      auto stored = [](const Settings& s, SettingsFileKind kind) {
        SettingsFile f = settings_file_for_kind(s, kind);
        if (f.workspace) f.workspace->window_count = f.workspace->windows.size();
        return f;
      };
      for (const auto& e : all_files()) {
        stdfs::path p = settings_file_path(dir, e);
        auto f = settings::parse_settings_file(slurp(p));
        ASSERT_TRUE(f.ok()) << p << ": " << f.error().message;
        EXPECT_TRUE(*f == stored(old_s, e.kind) || *f == stored(new_stored, e.kind)) << p;
      }
    }
  }
}

}  // namespace
// A layout that does not read resets to the default one, but nothing the user's own panels
// held is removed: each per-panel file survives the run's saves, and the file set aside is
// named with its copy for the start-up notice.
TEST_F(StorageTest, DamagedLayoutKeepsEveryPanelFileAndNamesItsCopy) {
  struct Damage {
    const char* name;
    std::function<void(const stdfs::path&)> apply;
  } rows[] = {
      {"one bad byte",
       [](const stdfs::path& p) {
         std::string t = slurp(p);
         t[t.find("name")] = '\xff';
         put_file(p, t);
       }},
      {"cut inside a string",
       [](const stdfs::path& p) {
         std::string t = slurp(p);
         put_file(p, t.substr(0, t.find("\"main") + 3));
       }},
      {"a directory in its place",
       [](const stdfs::path& p) {
         stdfs::remove(p);
         stdfs::create_directories(p / "x");
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    stdfs::remove_all(dir);
    clear_protected_files();
    ASSERT_TRUE(write_settings_files(dir, sample_settings()).ok());
    ASSERT_TRUE(stdfs::exists(dir / "panels" / "7.toml"));
    const std::string panel_file = slurp(dir / "panels" / "7.toml");
    r.apply(area("workspace.toml"));

    Settings s = read_settings_files(dir);
    EXPECT_NE(s.workspace, sample_settings().workspace);
    EXPECT_TRUE(layout_reset_this_run(dir));
    const std::vector<SetAsideFile> aside = set_aside_files_take();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].file, area("workspace.toml"));
    EXPECT_EQ(aside[0].copy, dir / "workspace.toml.broken");
    EXPECT_TRUE(stdfs::exists(aside[0].copy));
    EXPECT_TRUE(set_aside_files_take().empty());  // named once

    // Two saves of the run (a change, the exit): the user's panel file is still there, whole.
    ASSERT_TRUE(write_settings_files(dir, s).ok());
    ASSERT_TRUE(write_settings_files(dir, s).ok());
    EXPECT_EQ(slurp(dir / "panels" / "7.toml"), panel_file);
  }
  // The next run reads the default layout the reset run wrote: the file of a panel it never
  // knew stays for the copy to be put back.
  clear_protected_files();
  Settings next = read_settings_files(dir);
  EXPECT_FALSE(layout_reset_this_run(dir));
  ASSERT_TRUE(write_settings_files(dir, next).ok());
  EXPECT_TRUE(stdfs::exists(dir / "panels" / "7.toml"));
  // A run whose layout holds the panel removes its file once it has no settings of its own.
  ASSERT_TRUE(write_settings_files(dir, sample_settings()).ok());
  clear_protected_files();
  Settings s = read_settings_files(dir);
  EXPECT_FALSE(layout_reset_this_run(dir));
  s.workspace.windows[0].panels[0].chart_settings.reset();
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  EXPECT_FALSE(stdfs::exists(dir / "panels" / "7.toml"));
}

// Every layout the reader accepts is read, absent keys taking their defaults. One that lacks
// what the program always writes (the marks of a cut) is read all the same, its bytes kept
// first in a copy of their own, and no per-panel file goes in that run. An empty file takes
// the defaults, and no per-panel file goes either.
TEST_F(StorageTest, EveryLayoutTheReaderAcceptsIsReadAndTheMarksOfACutKeepACopy) {
  Settings empty_window = sample_settings();
  settings::WindowSettings child;
  child.id = 2;
  child.kind = "child";
  empty_window.workspace.windows.push_back(child);  // the user closed its last panel
  Settings no_window = sample_settings();
  no_window.workspace.windows.clear();  // a workspace of dialog windows only
  Settings three = sample_settings();
  for (uint64_t id : {2u, 3u}) {
    settings::WindowSettings w;
    w.id = id;
    w.kind = "child";
    w.panels = {panel(10 + id, StoredPanelKind::Tape, "SBER")};
    w.content = settings::DockNodeSettings{settings::DockLeaf{10 + id}};
    three.workspace.windows.push_back(w);
  }
  const std::string older = "[workspace]\nname = \"main\"\nactive_layer = 0\n\n[[workspace.layers]]\nid = 1\n"
                            "name = \"main\"\nsymbol = \"\"\nkind = \"main\"\n\n[[workspace.layers.panels]]\nid = 7\n"
                            "kind = \"dom\"\nsymbol = \"A\"\ntick_group = 1\nheader_hidden = false\n\n"
                            "[workspace.layers.dock_tree]\ntype = \"tabs\"\ntabs = [7]\nactive = 0\n";
  const std::string minimal = "[workspace]\n[[workspace.windows]]\nid = 1\nname = \"main\"\nkind = \"main\"\n"
                              "[[workspace.windows.panels]]\nid = 1\nkind = \"dom\"\nsymbol = \"SBER\"\n";
  const std::string other_forms =
      "[workspace]\nwindows = [{ kind = 'main', panels = [{ symbol = 'SBER', kind = 'dom', id = 1 }], id = 1, "
      "name = 'main', symbol = 'SBER', content = { panel_id = 1, type = 'leaf' } }]\nname = 'main'\n";
  auto written = [&](const Settings& s) { return [&, s] { ASSERT_TRUE(write_settings_files(dir, s).ok()); }; };
  // The program's own three-window file with its bytes changed by `edit`.
  auto edited = [&](std::function<void(std::string&)> edit) {
    return [&, edit] {
      ASSERT_TRUE(write_settings_files(dir, three).ok());
      std::string t = slurp(area("workspace.toml"));
      edit(t);
      put_file(area("workspace.toml"), t);
    };
  };
  struct Row {
    const char* name;
    std::function<void()> make;
    size_t windows;  // read (0: the defaults)
    bool copy;       // a copy beside it holds its bytes
    bool no_removal;
  } rows[] = {
      {"first start", [] {}, 0, false, false},
      {"written with a window of no panels", written(empty_window), 2, false, false},
      {"written with no window", written(no_window), 0, false, false},
      {"written with three windows", written(three), 3, false, false},
      {"older keys", [&] { put_file(area("workspace.toml"), older); }, 1, false, false},
      {"empty", [&] { put_file(area("workspace.toml"), ""); }, 0, false, true},
      {"hand-written, keys left out", [&] { put_file(area("workspace.toml"), minimal); }, 1, true, true},
      {"inline tables, literal strings, other order", [&] { put_file(area("workspace.toml"), other_forms); }, 1, true,
       true},
      {"a tab set without its active tab", [&] { put_file(area("workspace.toml"), older.substr(0, older.rfind("active"))); },
       1, true, true},
      {"cut between two windows",
       edited([](std::string& t) { t.resize(t.rfind("[[workspace.windows]]")); }), 2, true, true},
      {"an active window past the list (the start repairs it)",
       edited([](std::string& t) { t.replace(t.find("active_window = 0"), 17, "active_window = 9"); }), 3, false,
       false},
      {"the program's own file without its last line feed", edited([](std::string& t) { t.pop_back(); }), 3, true,
       true},
      {"cut inside a leaf's panel id",
       edited([](std::string& t) { t.resize(t.rfind("panel_id = 13") + std::string("panel_id = 1").size()); }), 3,
       true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    stdfs::remove_all(dir);
    clear_protected_files();
    r.make();
    const std::string before = stdfs::exists(area("workspace.toml")) ? slurp(area("workspace.toml")) : "";
    LogCapture cap;
    Settings s = read_settings_files(dir);
    EXPECT_EQ(s.workspace.windows.size(), r.windows);
    EXPECT_FALSE(s.workspace.window_count.has_value());
    EXPECT_FALSE(cap.contains("is not usable")) << (cap.texts().empty() ? "" : cap.texts()[0]);
    EXPECT_EQ(layout_reset_this_run(dir), r.no_removal);
    EXPECT_FALSE(stdfs::exists(area("workspace.toml.broken"))) << "a layout that was read is called broken";
    EXPECT_EQ(stdfs::exists(area("workspace.toml.kept")), r.copy);
    if (r.copy) {
      EXPECT_EQ(slurp(area("workspace.toml.kept")), before);
      EXPECT_EQ(slurp(area("workspace.toml")), before);  // read, not moved
      const std::vector<SetAsideFile> aside = set_aside_files_take();
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_TRUE(aside[0].still_read);
      EXPECT_TRUE(cap.contains("lacks what the program writes")) << (cap.texts().empty() ? "" : cap.texts()[0]);
    }
  }
  // The hand-written layout's DOM on SBER is read with the reader's defaults.
  put_file(area("workspace.toml"), minimal);
  Settings s = read_settings_files(dir);
  ASSERT_EQ(s.workspace.windows.size(), 1u);
  ASSERT_EQ(s.workspace.windows[0].panels.size(), 1u);
  EXPECT_EQ(s.workspace.windows[0].panels[0].symbol, "SBER");
  EXPECT_EQ(s.workspace.windows[0].panels[0].kind, StoredPanelKind::Dom);
  EXPECT_EQ(s.workspace.active_window, 0u);
}

// A second copy of the same file never replaces the first: each takes a name of its own. The
// copy of a file that was read, not set aside, is named "kept", numbered the same way.
TEST_F(StorageTest, EachSetAsideTakesANameOfItsOwn) {
  const std::string first = "[workspace]\nname = 3\n", second = "[workspace]\nname = \"x\nwindows = 4\n";
  const std::string cut = "[workspace]\nwindows = []\n", unended = "[workspace]\nwindows = []";
  for (const std::string& text : {first, second, cut, unended}) {
    clear_protected_files();
    put_file(area("workspace.toml"), text);
    (void)read_settings_files(dir);
  }
  EXPECT_EQ(slurp(area("workspace.toml.broken")), first);
  EXPECT_EQ(slurp(area("workspace.toml.broken.2")), second);
  EXPECT_EQ(slurp(area("workspace.toml.kept")), cut);
  EXPECT_EQ(slurp(area("workspace.toml.kept.2")), unended);
  EXPECT_FALSE(stdfs::exists(area("workspace.toml.broken.3")));
}

// A settings file the user made a link to a file elsewhere stays a link: the save replaces
// the file it names.
TEST_F(StorageTest, ALinkedSettingsFileIsWrittenThrough) {
  ASSERT_TRUE(write_settings_files(dir, sample_settings()).ok());
  const stdfs::path elsewhere = tmp.path() / "dotfiles" / "theme.toml";
  stdfs::create_directories(elsewhere.parent_path());
  stdfs::rename(area("theme.toml"), elsewhere);
  stdfs::create_symlink(elsewhere, area("theme.toml"));
  Settings s = sample_settings();
  s.theme.row_height = 25.0f;
  ASSERT_TRUE(write_settings_files(dir, s).ok());
  EXPECT_TRUE(stdfs::is_symlink(area("theme.toml")));
  EXPECT_EQ(read_settings_files(dir).theme.row_height, 25.0f);
  EXPECT_NE(slurp(elsewhere).find("row_height = 25"), std::string::npos) << slurp(elsewhere);
  EXPECT_FALSE(stdfs::exists(elsewhere.parent_path() / "theme.tmp"));
}

// A flipped byte that turns a key into an unknown one: the key is still dropped (the reading
// rule), and the log names it.
TEST_F(StorageTest, AnUnknownKeyIsLoggedWhenDropped) {
  ASSERT_TRUE(write_settings_files(dir, sample_settings()).ok());
  std::string t = slurp(area("theme.toml"));
  const size_t at = t.find("row_height");
  ASSERT_NE(at, std::string::npos);
  t[at] = 'q';
  put_file(area("theme.toml"), t);
  LogCapture cap;
  Settings s = read_settings_files(dir);
  EXPECT_EQ(s.theme.row_height, settings::settings_default().theme.row_height);
  EXPECT_TRUE(cap.contains("settings: unknown key theme.qow_height in ")) << (cap.texts().empty() ? "" : cap.texts()[0]);
}

}  // namespace korvid::settings::test
