/*
 * Checks that settings records survive the trip between C++ structs and TOML text, and that bad
 * input is refused with an exact message. Most tests fill some optional sections of a
 * SettingsFile, write it with settings_file_text, read it with parse_settings_file and compare
 * text or records. Records that are tested apart from a whole file go through read_as and write_as
 * on a parsed value instead. The last tests leave TOML behind and run the order profile operations
 * on a plain struct. No state is shared between tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "korvid/settings/kit.h"
#include "korvid/settings/order_profile.h"
#include "korvid/settings/settings.h"
#include "support/printers.h"

namespace korvid::settings {
namespace {

// Reads `text` as a settings file and returns it, failing the test on an error.
SettingsFile read_ok(std::string_view text) {
  // EXPECT is used here because the fatal ASSERT macros work only in functions that return void.
  // After a failure the caller goes on with an empty SettingsFile, so a test that looks inside an
  // optional section should check that it is present first.
  Result<SettingsFile> f = parse_settings_file(text);
  EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message) << "\n" << text;
  return f.ok() ? *f : SettingsFile{};
}

// Returns the error message alone, for exact comparison. Text that parses when it should not
// yields "<no error>", which matches no expected message and so shows up as an ordinary mismatch.
std::string read_error(std::string_view text) {
  Result<SettingsFile> f = parse_settings_file(text);
  return f.ok() ? "<no error>" : f.error().message;
}

// Like read_ok for the other direction: a failed write marks the test as failed and gives back an
// empty string, so later comparisons still run.
std::string write_ok(const SettingsFile& f) {
  Result<std::string> t = settings_file_text(f);
  EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error().message);
  return t.ok() ? *t : "";
}

// Puts one record into an otherwise empty file, writes it, reads it back and returns what arrived.
// The member pointer picks the section, so one template serves records of different types.
template <class R>
R roundtrip(const R& value, std::optional<R> SettingsFile::*member) {
  SettingsFile f;
  f.*member = value;
  SettingsFile back = read_ok(write_ok(f));
  // This check is what catches a section that got lost. The fallback below is a default record,
  // which would equal the expected value whenever a caller passes defaults.
  EXPECT_TRUE((back.*member).has_value());
  return (back.*member).value_or(R{});
}

// ---- Golden files of the written defaults ----

TEST(SettingsGolden, AppFileSections) {
  // Sections are optional, and one left unset produces no header. Theme, connection, trading and
  // workspace stay unset here, which is why the expected text has no trace of them.
  Settings d = settings_default();
  SettingsFile f;
  f.first_run_done = d.first_run_done;
  f.toolbar = d.toolbar;
  f.interface = d.interface;
  f.data = d.data;
  f.layout = d.layout;
  f.renderer = d.renderer;
  f.screener = d.screener;
  // The exact text pins key order, the decimal point on whole floats (32.0) and the blank line
  // before a table header. first_run_done has to come first: in TOML, a bare key after a header
  // would belong to that table.
  EXPECT_EQ(write_ok(f),
            "first_run_done = false\n"
            "\n[toolbar]\nheight = 32.0\nbutton_height = 22.0\nbutton_padding = 8.0\nbutton_spacing = 6.0\n"
            "\n[interface]\nscheme = \"graphite\"\nlanguage = \"ru\"\ndim_inactive = false\ntooltips = false\n"
            "scheme_chosen = false\n"
            "\n[data]\narchive_mode = \"cache\"\n"
            "\n[layout]\nstatus_bar_height = 22.0\ndom_min_width = 360.0\ndom_max_width = 500.0\n"
            "tape_min_width = 260.0\ntape_max_width = 400.0\ndom_width_current = 360.0\n"
            "\n[renderer]\nbackend = \"auto\"\n"
            "\n[screener]\nfavorites = []\n");
}

TEST(SettingsGolden, Theme) {
  SettingsFile f;
  // Colours are written as four integers, red, green, blue and alpha, and sizes as floats. The 16
  // colours come in slot order, so connected is slot 13 and warning is slot 15, the indexes used
  // by ThemeAndStyleRules. With no top-level key before it, the first header has no blank line
  // above.
  f.theme = ThemeSettings{};
  EXPECT_EQ(write_ok(f),
            "[theme]\n"
            "background = [15, 17, 21, 255]\n"
            "panel_background = [26, 30, 38, 255]\n"
            "border = [51, 59, 72, 255]\n"
            "text_primary = [230, 233, 239, 255]\n"
            "text_secondary = [167, 174, 187, 255]\n"
            "text_muted = [107, 115, 130, 255]\n"
            "bid_color = [90, 170, 255, 255]\n"
            "bid_bar = [40, 80, 130, 255]\n"
            "ask_color = [255, 130, 90, 255]\n"
            "ask_bar = [130, 60, 40, 255]\n"
            "mid_color = [200, 200, 210, 255]\n"
            "trade_buy = [80, 220, 130, 255]\n"
            "trade_sell = [255, 90, 90, 255]\n"
            "connected = [61, 220, 151, 255]\n"
            "disconnected = [255, 92, 108, 255]\n"
            "warning = [255, 200, 80, 255]\n"
            "font_size_small = 11.0\n"
            "font_size_normal = 13.0\n"
            "font_size_large = 16.0\n"
            "row_height = 18.0\n"
            "padding = 6.0\n"
            "panel_header_height = 24.0\n"
            "corner_radius = 6.0\n");
}

TEST(SettingsGolden, ConnectionsAndTrading) {
  Settings d = settings_default();
  SettingsFile f;
  f.connection = d.connection;
  f.trading = d.trading;
  // Accounts are an array of tables inside another one, so their header repeats the full path and
  // attaches to the latest connection.items entry above it. Values the defaults leave unset, such
  // as binance_depth, max_lots or an empty volumes map, get no key at all.
  EXPECT_EQ(write_ok(f),
            "[connection]\nactive = 0\ndemo = false\n"
            "\n[[connection.items]]\nid = 0\nkind = \"quik\"\nname = \"QUIK\"\naddr = \"127.0.0.1:9001\"\n"
            "market = \"futures\"\napi_key = \"\"\napi_secret = \"\"\ndust_usd = 1.0\nautoconnect = false\n"
            "demo_on = false\n"
            "\n[[connection.items.accounts]]\nid = 1\nname = \"Основной\"\ncode = \"\"\ncurrency = \"RUB\"\n"
            "firm = \"\"\nvenues = []\n"
            "\n[trading]\nconfirm = \"always\"\nvolume = 1.0\nslippage_pct = 0.0\nfee_rate = 0.0\n"
            "live_quik = false\nprice_deviation_pct = 10.0\n");
}

// Covers the deepest nesting of the format: windows hold panels and a dock tree, and panels hold
// optional sub-tables. The same text is then read back, so writer and reader are checked against
// each other as well as against the golden string.
TEST(SettingsGolden, WorkspaceWithPanelsAndTwoLevelDockTree) {
  WorkspaceLayoutSettings ws;
  WindowSettings w;
  w.id = 1;
  w.name = "main";
  w.symbol = "SiZ4";
  w.geom = GeomSettings{-10.0f, 20.0f, 800.0f, 600.5f, false};
  PanelSettings dom;
  dom.id = 1;
  dom.kind = StoredPanelKind::Dom;
  dom.symbol = "SiZ4";
  // Optional sub-tables are written for the panel that sets them: this panel gets an account
  // table, the next one a trading_settings table.
  dom.account = AccountRef{2, 1};
  PanelSettings trading;
  trading.id = 2;
  trading.kind = StoredPanelKind::Trading;
  trading.trading_settings = TradingPanelSettings{};
  // A default configuration carries two templates. Replacing them with a single blank one keeps
  // the expected text short and shows what an unnamed template with a default spec looks like.
  trading.trading_settings->protection.templates = {ProtectionTemplate{}};
  trading.notes_text = "old notes";  // read only: never written back
  w.panels = {dom, trading};
  // The inner split becomes the second child of the outer one, so its own children appear under
  // content.children.children. Its second child is a tab group without tabs, which must still be
  // written, as "tabs = []" with "active = 0".
  DockSplit inner{
      SplitAxis::Vertical, {0.5f, 0.5f}, {DockNodeSettings{DockLeaf{2}}, DockNodeSettings{DockTabs{{}, 0}}}};
  w.content = DockNodeSettings{
      DockSplit{SplitAxis::Horizontal, {0.65f, 0.35f}, {DockNodeSettings{DockLeaf{1}}, DockNodeSettings{inner}}}};
  ws.windows = {w};
  SettingsFile f;
  f.workspace = ws;
  std::string text = write_ok(f);
  // Within a table the plain keys come before its sub-tables, since TOML would otherwise assign
  // them to the last sub-table opened. Panel 1 therefore lists its keys first and its account
  // table after them.
  EXPECT_EQ(text,
            "[workspace]\nname = \"main\"\nactive_window = 0\n"
            "\n[[workspace.windows]]\nid = 1\nname = \"main\"\nsymbol = \"SiZ4\"\nkind = \"main\"\n"
            "\n[workspace.windows.geom]\nx = -10.0\ny = 20.0\nwidth = 800.0\nheight = 600.5\nmaximized = false\n"
            "\n[[workspace.windows.panels]]\nid = 1\nkind = \"dom\"\nsymbol = \"SiZ4\"\ntick_group = 0\n"
            "header_hidden = false\n"
            "\n[workspace.windows.panels.account]\nconnection = 2\naccount = 1\n"
            "\n[[workspace.windows.panels]]\nid = 2\nkind = \"trading\"\nsymbol = \"\"\ntick_group = 0\n"
            "header_hidden = false\n"
            "\n[workspace.windows.panels.trading_settings]\ntif = \"gtc\"\nreduce_only = false\n"
            "\n[workspace.windows.panels.trading_settings.style]\nrow_height = 18.0\nfont_size_normal = 13.0\n"
            "font_size_small = 11.0\n"
            "\n[workspace.windows.panels.trading_settings.protection]\nenabled = false\nactive = 0\n"
            "\n[[workspace.windows.panels.trading_settings.protection.templates]]\nname = \"\"\n"
            "\n[workspace.windows.panels.trading_settings.protection.templates.spec]\nunit = \"percent\"\n"
            "sl_pct = 0.0\ntp_pct = 0.0\nbreakeven_pct = 0.0\ntrailing_pct = 0.0\nstop_throw_steps = 0.0\n"
            "\n[workspace.windows.content]\ntype = \"split\"\naxis = \"horizontal\"\nratios = [0.65, 0.35]\n"
            "\n[[workspace.windows.content.children]]\ntype = \"leaf\"\npanel_id = 1\n"
            "\n[[workspace.windows.content.children]]\ntype = \"split\"\naxis = \"vertical\"\nratios = [0.5, 0.5]\n"
            "\n[[workspace.windows.content.children.children]]\ntype = \"leaf\"\npanel_id = 2\n"
            "\n[[workspace.windows.content.children.children]]\ntype = \"tabs\"\ntabs = []\nactive = 0\n");
  SettingsFile back = read_ok(text);
  // The writer dropped notes_text from the trading panel, so the expected value is the original
  // workspace with that one field cleared. Everything else has to match, including the negative x
  // and the fractional height.
  WorkspaceLayoutSettings want = ws;
  want.windows[0].panels[1].notes_text.reset();
  EXPECT_EQ(back.workspace, want);
}

// ---- Round trips ----

TEST(SettingsRoundTrip, EveryFileLevelRecord) {
  // The golden tests fix the spelling of the defaults; these calls check that reading the spelling
  // gives an equal record again.
  Settings d = settings_default();
  EXPECT_EQ(roundtrip(d.theme, &SettingsFile::theme), d.theme);
  EXPECT_EQ(roundtrip(d.toolbar, &SettingsFile::toolbar), d.toolbar);
  EXPECT_EQ(roundtrip(d.layout, &SettingsFile::layout), d.layout);
  EXPECT_EQ(roundtrip(d.interface, &SettingsFile::interface), d.interface);
  EXPECT_EQ(roundtrip(d.trading, &SettingsFile::trading), d.trading);
  EXPECT_EQ(roundtrip(d.connection, &SettingsFile::connection), d.connection);
  EXPECT_EQ(roundtrip(d.workspace, &SettingsFile::workspace), d.workspace);

  // Non-default values survive too: odd floats, optional limits, negative positions.
  ThemeSettings t;
  // 0.1f has no exact binary form, so the writer must print enough digits for the reader to reach
  // the same float.
  t.corner_radius = 0.1f;
  t.border = rgba(1, 2, 3, 4);
  EXPECT_EQ(roundtrip(t, &SettingsFile::theme), t);
  MainWindowGeometry g{-1920.0f, -5.5f, 1280.25f, 720.0f, true};
  EXPECT_EQ(roundtrip(g, &SettingsFile::main_window), g);
  TradingSettings tr;
  tr.confirm = ConfirmMode::OneClick;
  // The slash in "BTC/USDT" is not allowed in a bare TOML key, so this entry makes the writer
  // quote the key and the reader unquote it.
  tr.volumes = {{"SiZ4", 5.0}, {"BTC/USDT", 0.001}};
  // Zero is a real value for these limits and must stay distinct from a limit that is not set. The
  // same holds for binance_depth below.
  tr.max_lots = 0.0;
  // The largest uint32_t. It must be neither rejected nor turned negative on its way through the
  // signed integers of TOML.
  tr.max_daily_trades = 4294967295u;
  tr.price_deviation_pct = 0.0;
  EXPECT_EQ(roundtrip(tr, &SettingsFile::trading), tr);
  ConnectionsSettings c;
  c.items[0].binance_depth = 0;
  c.items[0].demo_balance = -5.0;
  // A fresh ConnectionSettings starts with an account, so an emptied list has to come back empty
  // rather than refilled with that default.
  c.items[0].accounts.clear();
  c.items.push_back(ConnectionSettings{});
  c.items[1].kind = ConnectionKind::Demo;
  // Non-ASCII names must pass through the text unchanged, and venues belongs to the second
  // connection, so the nested tables must attach to the right parent.
  c.items[1].accounts[0].venues = {"ФОРТС", "МОЕХ"};
  c.active = 1;
  EXPECT_EQ(roundtrip(c, &SettingsFile::connection), c);
}

TEST(SettingsRoundTrip, HandWrittenFileInAnotherOrder) {
  // Imitates a file edited by hand: keys in reverse order, integers where floats are stored, an
  // unknown key (zoom), missing optional keys, and "never" as a second spelling of the one-click
  // mode.
  SettingsFile f = read_ok(
      "[layout]\ndom_width_current = 400\nzoom = 2\ntape_max_width = 1\ntape_min_width = 2\ndom_max_width = 3\n"
      "dom_min_width = 4\nstatus_bar_height = 5\n"
      "[interface]\nlanguage = \"en\"\n"
      "[main_window]\nheight = 2\nwidth = 1\ny = -3\nx = -4\n"
      "[trading]\nconfirm = \"never\"\nvolume = 2\n[trading.volumes]\nSiZ4 = 5\n");
  // The initialiser follows the declared order, not the order in the text: status bar height 5,
  // then the widths 4, 3, 2, 1 and 400. A reader that matched keys by position would give other
  // numbers.
  EXPECT_EQ(f.layout, (LayoutSettings{5, 4, 3, 2, 1, 400}));
  EXPECT_EQ(f.interface, (InterfaceSettings{ColorScheme::Graphite, Language::En, false, false, false}));
  EXPECT_EQ(f.main_window, (MainWindowGeometry{-4, -3, 1, 2, false}));
  ASSERT_TRUE(f.trading.has_value());
  EXPECT_EQ(f.trading->confirm, ConfirmMode::OneClick);
  EXPECT_EQ(f.trading->volume, 2.0);
  EXPECT_EQ(f.trading->volumes.at("SiZ4"), 5.0);
  // The key is absent from the [trading] table above, so the record's own default of 10.0 stands.
  EXPECT_EQ(f.trading->price_deviation_pct, 10.0);
  // Writing brings the file to its usual form: "never" comes out as "one_click", and the unknown
  // zoom key is gone because the records have nowhere to keep it.
  std::string again = write_ok(f);
  EXPECT_NE(again.find("confirm = \"one_click\""), std::string::npos);
  EXPECT_EQ(again.find("zoom"), std::string::npos);

  // Empty tables read as the records' defaults (the theme excepted: it has required keys).
  SettingsFile e = read_ok("[interface]\n[screener]\n[trading]\n[connection]\n[workspace]\n[renderer]\n[data]\n");
  Settings d = settings_default();
  EXPECT_EQ(e.interface, d.interface);
  EXPECT_EQ(e.screener, d.screener);
  EXPECT_EQ(e.trading, d.trading);
  EXPECT_EQ(e.connection, d.connection);
  EXPECT_EQ(e.workspace, d.workspace);
}

// ---- Record rules ----

TEST(SettingsRecords, ThemeAndStyleRules) {
  // Starts from the text of a complete default theme, so the cases below can remove or alter one
  // line and know that the rest is valid.
  std::string full = write_ok([] {
    SettingsFile f;
    f.theme = ThemeSettings{};
    return f;
  }());
  // Returns the theme text without the line of one key. The extra 1 takes the line's newline too.
  // The first match of "key = " is removed, so the key must be present and must not be the tail of
  // an earlier key; if it is absent, erase throws.
  auto without = [&](std::string_view key) {
    std::string t = full;
    size_t at = t.find(std::string(key) + " = ");
    t.erase(at, t.find('\n', at) - at + 1);
    return t;
  };
  // corner_radius is the optional key and falls back to 6.0. Colours are required: with both
  // border and warning gone, the error names border, the first missing one in field order.
  SettingsFile no_radius = read_ok(without("corner_radius"));
  EXPECT_EQ(no_radius.theme->corner_radius, 6.0f);
  std::string both = without("border");
  size_t at = both.find("warning = ");
  both.erase(at, both.find('\n', at) - at + 1);
  EXPECT_EQ(read_error(both), "theme: missing field `border`");

  // A colour takes its first four numbers and ignores the rest, so [1, 2, 3, 4, 5] reads as (1, 2,
  // 3, 4). The count 17 is the length of the text being replaced.
  std::string five = full;
  five.replace(five.find("[15, 17, 21, 255]"), 17, "[1, 2, 3, 4, 5]");
  EXPECT_EQ(read_ok(five).theme->background, rgba(1, 2, 3, 4));
  std::string acc = full + "accent = [1, 2, 3, 4]\n";
  EXPECT_EQ(read_ok(acc).theme, ThemeSettings{});

  // Unlike the theme, a panel style has no required keys: an empty table gives the defaults, and a
  // lone font_size_small of 12 changes that field and leaves 18 and 13 in place.
  Result<PanelStyle> empty = read_as<PanelStyle>(TomlValue(TomlTable{}));
  EXPECT_EQ(*empty, PanelStyle{});
  TomlTable small;
  small.add("font_size_small", int64_t{12});
  EXPECT_EQ(*read_as<PanelStyle>(TomlValue(small)), (PanelStyle{18.0f, 13.0f, 12.0f}));
  EXPECT_EQ(theme_colors_are_default(theme_colors(ThemeSettings{})), THEME_SCHEME_GRAPHITE);
  EXPECT_EQ(theme_colors_are_default(dark_palette()), THEME_SCHEME_DARK);
  // One step of alpha in one slot, 255 to 254 in the last, is enough to count as a custom palette,
  // so the comparison is exact and covers alpha.
  ThemeColors off = graphite_palette();
  off[15].a = 254;
  EXPECT_EQ(theme_colors_are_default(off), THEME_SCHEME_CUSTOM);
  // Font sizes and the corner radius are not part of the colours, so a theme that changes just
  // those is still recognised as graphite.
  ThemeSettings sized;
  sized.font_size_large = 30.0f;
  sized.corner_radius = 1.0f;
  EXPECT_EQ(theme_colors_are_default(theme_colors(sized)), THEME_SCHEME_GRAPHITE);

  // Scheme 2 shares the dark palette; a slot past the last reads the last.
  EXPECT_EQ(color_scheme_color(2, 13), color_scheme_color(0, 13));
  // Slot 13 differs between the two palettes, (80, 220, 130) against (61, 220, 151), so a mixed-up
  // scheme number is caught here.
  EXPECT_EQ(color_scheme_color(0, 13).packed(), rgba(80, 220, 130).packed());
  EXPECT_EQ(color_scheme_color(1, 13).packed(), rgba(61, 220, 151).packed());
  EXPECT_EQ(color_scheme_color(1, 200), graphite_palette()[15]);
}

TEST(SettingsRecords, ErrorTexts) {
  // A row pairs a small file with the full message it must produce: the dotted path, list
  // positions in brackets, a colon, then the reason.
  struct Case {
    const char* text;
    const char* error;
  };
  // The rows pin some distinctions. A number of the right type but out of range is an "invalid
  // value" (-1, or 4294967296, one above the u32 limit), while 1.5 is an "invalid type". Variant
  // names are case-sensitive. windows and layers are two names for one field, so giving both is a
  // duplicate. Records may be written as arrays, and one that is too short reports its length. Of
  // several missing fields the first in field order is named: dom_min_width, though tape_max_width
  // is missing too.
  const Case cases[] = {
      {"[layout]\nstatus_bar_height = 1\ndom_max_width = 1\ntape_min_width = 1\n",
       "layout: missing field `dom_min_width`"},
      {"toolbar = [1.0, 2.0]", "toolbar: invalid length 2, expected struct ToolbarSettings with 4 elements"},
      {"layout = [1, 2]", "layout: invalid length 2, expected struct LayoutSettings with 6 elements"},
      {"main_window = [1, 2, 3]", "main_window: invalid length 3, expected struct MainWindowGeometry with 5 elements"},
      {"[interface]\ntooltips = 1", "interface.tooltips: invalid type: integer `1`, expected a boolean"},
      {"[renderer]\nbackend = \"opengl\"",
       "renderer.backend: unknown variant `opengl`, expected one of `auto`, `glow`, `vulkan`, `dx12`, `metal`"},
      {"[screener]\nfavorites = [1]", "screener.favorites[0]: invalid type: integer `1`, expected a string"},
      {"[trading]\nmax_daily_trades = -1", "trading.max_daily_trades: invalid value: integer `-1`, expected u32"},
      {"[trading]\nmax_daily_trades = 1.5",
       "trading.max_daily_trades: invalid type: floating point `1.5`, expected u32"},
      {"[trading]\nvolumes = [1]", "trading.volumes: invalid type: sequence, expected a map"},
      {"[trading]\nconfirm = \"Always\"",
       "trading.confirm: unknown variant `Always`, expected one of `always`, `never`, `one_click`, `oneclick`"},
      {"[[connection.items]]\nkind = \"Binance\"",
       "connection.items[0].kind: unknown variant `Binance`, expected one of `quik`, `binance`, `demo`"},
      {"[[connection.items]]\nid = -1", "connection.items[0].id: invalid value: integer `-1`, expected u64"},
      {"[[connection.items]]\nbinance_depth = 4294967296",
       "connection.items[0].binance_depth: invalid value: integer `4294967296`, expected u32"},
      {"[workspace]\nwindows = []\nlayers = []", "workspace: duplicate field `windows`"},
      {"[workspace]\nactive_window = 1\nactive_layer = 1", "workspace: duplicate field `active_window`"},
      {"[[workspace.windows]]\nname = \"x\"", "workspace.windows[0]: missing field `id`"},
      {"[[workspace.windows]]\nid = -1", "workspace.windows[0].id: invalid value: integer `-1`, expected u64"},
      {"[[workspace.windows]]\nid = 1\ngeom = { x = 1, y = 2, width = 120 }",
       "workspace.windows[0].geom: missing field `height`"},
      {"[[workspace.windows]]\nid = 1\npanels = [{ id = 1, kind = \"dom\" }]",
       "workspace.windows[0].panels[0]: missing field `symbol`"},
      {"[[workspace.windows]]\nid = 1\npanels = [{ symbol = \"\" }]",
       "workspace.windows[0].panels[0]: missing field `id`"},
      {"[[workspace.windows]]\nid = 1\npanels = [\"x\"]",
       "workspace.windows[0].panels[0]: invalid type: string \"x\", expected struct PanelSettings"},
      {"[[workspace.windows]]\nid = 1\npanels = [[1, \"dom\"]]",
       "workspace.windows[0].panels[0]: invalid length 2, expected struct PanelSettings with 13 elements"},
      {"[[workspace.windows]]\nid = 1\npanels = 5",
       "workspace.windows[0].panels: invalid type: integer `5`, expected a sequence"},
      {"[[workspace.windows]]\nid = 1\npanels = [{ id = 1, kind = \"dom\", symbol = \"\", tick_group = 4294967296 }]",
       "workspace.windows[0].panels[0].tick_group: invalid value: integer `4294967296`, expected u32"},
      {"[[workspace.windows]]\nid = 1\npanels = [{ id = 1, kind = \"dom\", symbol = \"\", account = { connection = 1 } }]",
       "workspace.windows[0].panels[0].account: missing field `account`"},
      {"[[workspace.windows]]\nid = 1\npanels = [{ id = 1, kind = \"dom\", symbol = \"\", trading_settings = {} }]",
       "workspace.windows[0].panels[0].trading_settings: missing field `style`"},
  };
  // Streams the input on failure, since the message alone does not tell which row went wrong.
  for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(SettingsRecords, PanelsReadTheirDefaultsAndPositionalForm) {
  // Three panel forms in one list: a table with an unknown key, a positional array, and a table
  // with notes_text. The array may stop after four of 13 elements because id, kind and symbol are
  // the required ones and the rest have defaults; two elements, as in ErrorTexts, are too few.
  SettingsFile f = read_ok(
      "[[workspace.windows]]\nid = 3\npanels = [{ id = 1, kind = \"clock\", symbol = \"\", later = { a = 1 } },"
      " [2, \"tape\", \"BTCUSDT\", 100000], { id = 4, kind = \"notes\", symbol = \"\", notes_text = \"hi\" }]\n");
  const auto& panels = f.workspace->windows[0].panels;
  ASSERT_EQ(panels.size(), 3u);
  EXPECT_EQ(panels[0].tick_group, 0u);
  EXPECT_FALSE(panels[0].header_hidden);
  EXPECT_FALSE(panels[0].account.has_value());
  EXPECT_EQ(panels[1].kind, StoredPanelKind::Tape);
  EXPECT_EQ(panels[1].tick_group, 100000u);
  EXPECT_EQ(panels[2].notes_text, std::optional<std::string>("hi"));
  // notes_text was read into the record just above, yet it must not reach the written text.
  EXPECT_EQ(write_ok(f).find("notes_text"), std::string::npos);
  EXPECT_EQ(f.workspace->windows[0].kind, "main");

  // The older names active_layer and layers are still read and land in active_window and windows.
  // Writing uses the newer names, so a file changes over the first time it is read and saved.
  SettingsFile legacy = read_ok(
      "[workspace]\nactive_layer = 2\n[[workspace.layers]]\nid = 9\npopped_out = true\n"
      "popped_window_x = 10\n");
  // The index is kept as written, although the file holds a single window and 2 is past its end.
  // Reading does not clamp it.
  EXPECT_EQ(legacy.workspace->active_window, 2u);
  ASSERT_EQ(legacy.workspace->windows.size(), 1u);
  EXPECT_TRUE(legacy.workspace->windows[0].popped_out);
  EXPECT_EQ(legacy.workspace->windows[0].popped_window_x, std::optional<float>(10.0f));
  std::string out = write_ok(legacy);
  EXPECT_NE(out.find("active_window = 2"), std::string::npos);
  EXPECT_NE(out.find("[[workspace.windows]]"), std::string::npos);
  EXPECT_EQ(out.find("layer"), std::string::npos);
}

TEST(SettingsRecords, DockTreeForms) {
  // A bare value is not a TOML document, so the text is wrapped as "content = ..." and the value
  // picked out again. The second argument of read_as becomes the start of the path in error
  // messages. A TOML syntax error is returned the same way, so it also shows up as a failed row.
  auto dock = [](std::string_view content) -> Result<DockNodeSettings> {
    Result<TomlTable> t = toml_parse(std::string("content = ") + std::string(content));
    if (!t.ok()) return t.error();
    return read_as<DockNodeSettings>(*t->find("content"), "content");
  };
  struct Ok {
    const char* text;
    DockNodeSettings want;
  };
  // What the reader lets through: keys in another order, keys of other variants even with a wrong
  // type (ratios = "x" on a leaf), an active tab past the end, arrays with the type name first,
  // and an axis given as a table with one key. Ratios are neither normalised nor matched to the
  // children: [1, 3] stays as it is, and one ratio may go with three children.
  const Ok oks[] = {
      {"{ panel_id = 3, type = \"leaf\" }", {DockLeaf{3}}},
      {"{ type = \"leaf\", panel_id = 3, tabs = [1], ratios = \"x\", zz = 1 }", {DockLeaf{3}}},
      {"{ type = \"tabs\", tabs = [1, 2] }", {DockTabs{{1, 2}, 0}}},
      {"{ type = \"tabs\", tabs = [1, 2], active = 7 }", {DockTabs{{1, 2}, 7}}},
      {"[\"tabs\", [4, 5]]", {DockTabs{{4, 5}, 0}}},
      {"{ type = \"split\", axis = { horizontal = {} }, ratios = [1, 3], children = [] }",
       {DockSplit{SplitAxis::Horizontal, {1.0f, 3.0f}, {}}}},
      {"{ type = \"split\", axis = \"vertical\", ratios = [0.5], children = [{ type = \"leaf\", panel_id = 1 },"
       " [\"leaf\", 2], { type = \"leaf\", panel_id = 3 }] }",
       {DockSplit{SplitAxis::Vertical, {0.5f}, {{DockLeaf{1}}, {DockLeaf{2}}, {DockLeaf{3}}}}}},
  };
  for (const Ok& c : oks) {
    Result<DockNodeSettings> r = dock(c.text);
    // Fatal on purpose: the next line dereferences the result, which holds no value after an
    // error.
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().message;
    EXPECT_EQ(*r, c.want) << c.text;
  }
  struct Bad {
    const char* text;
    const char* error;
  };
  // Ids must be true integers, so 1.0 is refused, while ratios accept both integers and floats. In
  // the array form the type name is not counted: ["leaf"] has length 0 and needs 1, and [] lacks
  // even the name, so it reports a missing `type`. An error inside a child carries the child's
  // position in its path.
  const Bad bads[] = {
      {"{ type = \"Leaf\", panel_id = 1 }",
       "content.type: unknown variant `Leaf`, expected one of `leaf`, `tabs`, `split`"},
      {"{ type = \"tab\", tabs = [] }", "content.type: unknown variant `tab`, expected one of `leaf`, `tabs`, `split`"},
      {"{ type = 1, panel_id = 1 }", "content.type: invalid type: integer `1`, expected variant identifier"},
      {"{ panel_id = 1 }", "content: missing field `type`"},
      {"{ type = \"split\", axis = \"vertical\", children = [] }", "content: missing field `ratios`"},
      {"{ type = \"leaf\", panel_id = -1 }", "content.panel_id: invalid value: integer `-1`, expected u64"},
      {"{ type = \"leaf\", panel_id = 1.0 }", "content.panel_id: invalid type: floating point `1.0`, expected u64"},
      {"{ type = \"leaf\", panel_id = \"1\" }", "content.panel_id: invalid type: string \"1\", expected u64"},
      {"{ type = \"tabs\", tabs = [1], active = -1 }", "content.active: invalid value: integer `-1`, expected usize"},
      {"{ type = \"split\", axis = \"vertical\", ratios = [1, \"a\"], children = [] }",
       "content.ratios[1]: invalid type: string \"a\", expected f32"},
      {"{ type = \"split\", axis = 1, ratios = [], children = [] }",
       "content.axis: invalid type: integer `1`, expected string or map"},
      {"{ type = \"split\", axis = {}, ratios = [], children = [] }",
       "content.axis: invalid length 0, expected a table of exactly one variant"},
      {"[\"leaf\"]", "content: invalid length 0, expected struct variant DockNodeSettings::Leaf with 1 element"},
      {"[]", "content: missing field `type`"},
      {"5", "content: invalid type: integer `5`, expected internally tagged enum DockNodeSettings"},
      {"{ type = \"split\", axis = \"vertical\", ratios = [], children = [{ type = \"leaf\" }] }",
       "content.children[0]: missing field `panel_id`"},
  };
  for (const Bad& c : bads) {
    Result<DockNodeSettings> r = dock(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
  DockNodeSettings tree{DockSplit{SplitAxis::Vertical, {0.25f}, {{DockLeaf{1}}, {DockTabs{{2, 3}, 1}}}}};
  EXPECT_EQ(
      debug_text(tree),
      "Split { axis: Vertical, ratios: [0.25], children: [Leaf { panel_id: 1 }, Tabs { tabs: [2, 3], active: 1 }] }");
  DockNodeSettings copy = tree;  // a plain value: a copy is deep
  std::get<DockSplit>(copy.node).children.clear();
  EXPECT_EQ(std::get<DockSplit>(tree.node).children.size(), 2u);
}

TEST(SettingsRecords, TradingPanelAndProtection) {
  // Builds a file with one trading panel and leaves the trading_settings table open at the end, so
  // the body supplies the keys of that table. It returns the raw result, because some cases below
  // expect an error.
  auto panel = [](std::string_view body) {
    std::string text =
        "[[workspace.windows]]\nid = 1\n[[workspace.windows.panels]]\nid = 1\nkind = \"trading\"\n"
        "symbol = \"\"\n[workspace.windows.panels.trading_settings]\n";
    text += body;
    return parse_settings_file(text);
  };
  // For bodies that must parse. On failure it returns a default record, which would satisfy the
  // first comparison below, so the EXPECT_TRUE is what reports the error.
  auto tps = [&](std::string_view body) -> TradingPanelSettings {
    Result<SettingsFile> f = panel(body);
    EXPECT_TRUE(f.ok()) << (f.ok() ? "" : f.error().message);
    if (!f.ok()) return {};
    return *f->workspace->windows[0].panels[0].trading_settings;
  };
  // style must be present but may be empty. Everything else, including the two default protection
  // templates, is filled in.
  TradingPanelSettings only_style = tps("style = {}\n");
  EXPECT_EQ(only_style, TradingPanelSettings{});
  EXPECT_EQ(only_style.protection.templates, default_protection_templates());
  EXPECT_EQ(only_style.protection.templates[1].name, "Трейлинг");
  // Setting one protection key does not discard the default templates; they are replaced only when
  // the file gives a list of its own.
  TradingPanelSettings enabled = tps("style = {}\nprotection = { enabled = true }\n");
  EXPECT_TRUE(enabled.protection.enabled);
  EXPECT_EQ(enabled.protection.templates.size(), 2u);
  // An explicit empty list stays empty and an index of 5 stays 5. Reading stores what the file
  // says; protection_config_sanitized is what corrects such values.
  TradingPanelSettings none = tps("style = {}\nprotection = { templates = [], active = 5 }\n");
  EXPECT_TRUE(none.protection.templates.empty());
  EXPECT_EQ(none.protection.active, 5u);
  // A template without a spec gets the default one, an unknown key is ignored, and the positional
  // form ["b", { ... }] takes the name first and the spec second.
  TradingPanelSettings nospec =
      tps("style = {}\nprotection = { templates = [{ name = \"a\", x = 1 }, [\"b\", { sl_pct = 2 }]] }\n");
  ASSERT_EQ(nospec.protection.templates.size(), 2u);
  EXPECT_EQ(nospec.protection.templates[0].spec, ProtectionSpec{});
  EXPECT_EQ(nospec.protection.templates[1].spec.sl_pct, 2.0);

  Result<SettingsFile> noname = panel("style = {}\nprotection = { templates = [{ spec = {} }] }\n");
  // name is the template's required key. These checks search for the end of the message, leaving
  // out the long path in front of it.
  ASSERT_FALSE(noname.ok());
  EXPECT_NE(noname.error().message.find("protection.templates[0]: missing field `name`"), std::string::npos);
  Result<SettingsFile> gtc = panel("style = {}\ntif = \"GTC\"\n");
  ASSERT_FALSE(gtc.ok());
  EXPECT_NE(gtc.error().message.find("unknown variant `GTC`, expected one of `gtc`, `ioc`, `day`"), std::string::npos);
  Result<SettingsFile> unit =
      panel("style = {}\nprotection = { templates = [{ name = \"a\", spec = { unit = \"pct\" } }] }\n");
  ASSERT_FALSE(unit.ok());
  // With exactly two variants the message reads "`percent` or `steps`", without the "one of" used
  // for longer lists.
  EXPECT_NE(unit.error().message.find("expected `percent` or `steps`"), std::string::npos);
}

TEST(SettingsRecords, ProtectionSanitizer) {
  // Two templates with the same excessive stop loss but different units, to show that limits
  // depend on the unit: 800 becomes 500 in steps and 50 in percent.
  ProtectionConfig c;
  c.active = 9;
  c.enabled = true;
  ProtectionSpec steps;
  steps.unit = ProtectionUnit::Steps;
  steps.sl_pct = 800;
  steps.breakeven_pct = 80;
  // NaN fails ordinary range comparisons, so it needs its own handling. It must come out as 0.0,
  // as the negative trailing value does.
  steps.tp_pct = std::nan("");
  steps.stop_throw_steps = 0.0;
  ProtectionSpec pct;
  pct.sl_pct = 800;
  pct.trailing_pct = -1;
  pct.stop_throw_steps = 900;
  c.templates = {{"  ", steps}, {"b", pct}};
  ProtectionConfig s = protection_config_sanitized(c);
  EXPECT_TRUE(s.enabled);
  // 9 is past the end of two templates and is pulled back to the last index, 1. A name of blanks
  // counts as empty and gets the default title.
  EXPECT_EQ(s.active, 1u);
  EXPECT_EQ(s.templates[0].name, "Защита");
  EXPECT_EQ(s.templates[0].spec.sl_pct, 500.0);
  EXPECT_EQ(s.templates[0].spec.breakeven_pct, 50.0);
  EXPECT_EQ(s.templates[0].spec.tp_pct, 0.0);
  EXPECT_EQ(s.templates[1].spec.sl_pct, 50.0);
  EXPECT_EQ(s.templates[1].spec.trailing_pct, 0.0);
  // The throw distance is capped at 500 in the percent template as well, so this limit does not
  // follow the 50 percent cap.
  EXPECT_EQ(s.templates[1].spec.stop_throw_steps, 500.0);
  EXPECT_EQ(c.templates[0].spec.sl_pct, 800.0);  // the input is untouched

  // Without templates the defaults are put back first and the index is limited afterwards, so 3
  // ends up as 1, the last of the two restored templates.
  ProtectionConfig empty;
  empty.templates.clear();
  empty.active = 3;
  ProtectionConfig e = protection_config_sanitized(empty);
  EXPECT_EQ(e.templates, default_protection_templates());
  EXPECT_EQ(e.active, 1u);
}

TEST(SettingsRecords, OrderProfiles) {
  // Reads the list stored under p, with "order_profiles" as the path shown in errors. The text
  // must be valid TOML containing p, since neither is checked. The parsed table lives until the
  // end of the full expression, long enough for the pointer returned by find.
  auto profiles = [](std::string_view text) {
    return read_as<std::vector<OrderProfile>>(*toml_parse(text)->find("p"), "order_profiles");
  };
  const char* full =
      "{ name = \"QScalp · 0\", preset = \"qscalp\", market_buy = true, market_sell = true, "
      "market_close = true, market_reverse = true, order_throw_steps = 800, stop_loss_steps = 1, "
      "take_profit_steps = 2, trailing_steps = 3 }";
  Result<std::vector<OrderProfile>> ok = profiles(std::string("p = [") + full + "]");
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  // Reading keeps 800 unchanged. The limit of 500 is applied when a profile is saved or applied,
  // as OrderProfileOps shows.
  EXPECT_EQ((*ok)[0].order_throw_steps, 800u);
  EXPECT_EQ((*ok)[0].trailing_steps, 3u);
  Result<TomlValue> written = write_as(*ok);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*read_as<std::vector<OrderProfile>>(*written), *ok);
  // An empty array cannot be written as [[order_profiles]] headers, because there would be no
  // entry to write, so it must appear as an inline [].
  TomlTable holder;
  holder.add("order_profiles", TomlArray{});
  EXPECT_EQ(toml_render(holder), "order_profiles = []\n");

  struct Bad {
    std::string text;
    const char* error;
  };
  // Cuts the last key from the full profile; 20 is the length of ", trailing_steps = 3". What
  // remains is valid TOML, so the error comes from the record reader.
  std::string no_trailing = full;
  no_trailing.replace(no_trailing.find(", trailing_steps = 3"), 20, "");
  // All ten fields are required. A bad value is reported ahead of fields that are missing
  // altogether: the row with preset "QScalp" also lacks market_buy and the rest, yet the message
  // is about the variant.
  const Bad bads[] = {
      {"p = [" + no_trailing + "]", "order_profiles[0]: missing field `trailing_steps`"},
      {"p = [{ market_buy = true }]", "order_profiles[0]: missing field `name`"},
      {"p = [{ name = \"a\", preset = \"QScalp\" }]",
       "order_profiles[0].preset: unknown variant `QScalp`, expected one of `qscalp`, `vataga`, `cscalp`, `simple`"},
      {"p = [{ name = \"a\", stop_loss_steps = -1 }]",
       "order_profiles[0].stop_loss_steps: invalid value: integer `-1`, expected u32"},
      {"p = [\"a\"]", "order_profiles[0]: invalid type: string \"a\", expected struct OrderProfile"},
      {"p = [[\"a\", \"qscalp\"]]",
       "order_profiles[0]: invalid length 2, expected struct OrderProfile with 10 elements"},
      {"p = 1", "order_profiles: invalid type: integer `1`, expected a sequence"},
  };
  for (const Bad& b : bads) {
    Result<std::vector<OrderProfile>> r = profiles(b.text);
    ASSERT_FALSE(r.ok()) << b.text;
    EXPECT_EQ(r.error().message, b.error);
  }
  EXPECT_EQ(order_preset_label(OrderProfilePreset::Simple), "Простая");
}

TEST(SettingsRecords, FavoriteKeysAndTextForms) {
  struct Case {
    const char* text;
    std::optional<FavoriteKey> want;
  };
  // The part before the first slash selects the numbered source and the remainder is the symbol,
  // so "quik/SPBFUT/SiZ4" gives 0 and "SPBFUT/SiZ4" with its slash kept. An empty symbol, a prefix
  // in other letter case and text without a slash give no key.
  const Case cases[] = {
      {"binance:futures/BTCUSDT", FavoriteKey{1, "BTCUSDT"}},
      {"quik/SPBFUT/SiZ4", FavoriteKey{0, "SPBFUT/SiZ4"}},
      {"binance:spot/x", FavoriteKey{2, "x"}},
      {"binance:spot/", std::nullopt},
      {"Quik/SiZ4", std::nullopt},
      {"SiZ4", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_favorite_key(c.text), c.want) << c.text;

  // These strings pin the debug form: type name, field names, a decimal point on whole floats, and
  // None or Some(...) around optionals.
  EXPECT_EQ(debug_text(AccountRef{3, 1}), "AccountRef { connection: 3, account: 1 }");
  EXPECT_EQ(debug_text(ToolbarSettings{}),
            "ToolbarSettings { height: 32.0, button_height: 22.0, button_padding: 8.0, button_spacing: 6.0 }");
  EXPECT_EQ(debug_text(RendererSettings{RendererBackend::Dx12}), "RendererSettings { backend: Dx12 }");
  EXPECT_EQ(debug_text(std::optional<MainWindowGeometry>{}), "None");
  EXPECT_EQ(debug_text(std::optional<AccountRef>{AccountRef{}}), "Some(AccountRef { connection: 0, account: 0 })");
}

// The order-entry keys a bubble-DOM record mirrors, for the profile operations.
struct OrderKeys {
  // The struct is local to this test, so the operations must be templates that reach these fields
  // by name. Renaming one breaks the build. An empty active_profile means that no saved profile is
  // selected.
  OrderProfilePreset order_preset = OrderProfilePreset::Qscalp;
  bool market_buy = true, market_sell = true, market_close = true, market_reverse = true;
  uint32_t order_throw_steps = 0, stop_loss_steps = 0, take_profit_steps = 0, trailing_steps = 0;
  std::vector<OrderProfile> order_profiles;
  std::optional<std::string> active_profile;
};

TEST(OrderProfileOps, SaveCycleApplyAndPresets) {
  OrderKeys b;
  // Above the limit on purpose: the saved profile holds 500, and its name is built from the capped
  // number, "QScalp · 500".
  b.order_throw_steps = 800;
  bubble_dom_profile_save_current(b);
  bubble_dom_profile_save_current(b);  // same preset and offset: replaced in place
  ASSERT_EQ(b.order_profiles.size(), 1u);
  EXPECT_EQ(b.order_profiles[0].name, "QScalp · 500");
  EXPECT_EQ(b.order_profiles[0].order_throw_steps, 500u);
  EXPECT_EQ(b.active_profile, std::optional<std::string>("QScalp · 500"));

  // Eight new offsets on top of the stored 500 make nine distinct names, one more than the list
  // keeps.
  for (uint32_t i = 1; i <= 8; ++i) {
    b.order_throw_steps = i;
    bubble_dom_profile_save_current(b);
  }
  ASSERT_EQ(b.order_profiles.size(), 8u);  // the ninth distinct save dropped the first
  EXPECT_EQ(b.order_profiles[0].name, "QScalp · 1");
  EXPECT_EQ(b.order_profiles[7].name, "QScalp · 8");

  // A list that is already longer than eight is not cut down. Saving drops one entry from the
  // front and adds one, so the size stays 12 and p1 becomes the first.
  OrderKeys twelve;
  twelve.order_profiles.resize(12);
  for (size_t i = 0; i < 12; ++i) twelve.order_profiles[i].name = "p" + std::to_string(i);
  bubble_dom_profile_save_current(twelve);
  EXPECT_EQ(twelve.order_profiles.size(), 12u);
  EXPECT_EQ(twelve.order_profiles[0].name, "p1");

  OrderKeys c;
  // The result is an optional inside an optional. The outer one is empty when there is nothing to
  // cycle through; the inner one is empty when the cycle steps past the last profile to "none
  // selected".
  EXPECT_FALSE(bubble_dom_profile_cycle(c).has_value());
  c.order_profiles = {OrderProfile{"a", OrderProfilePreset::Vataga, false, false, false, false, 800, 1, 2, 3},
                      OrderProfile{"b"}, OrderProfile{"c"}};
  std::vector<std::optional<std::string>> seen;
  // With three profiles the cycle has four stops: a, b, c, none. The fifth call therefore lands on
  // a again, and the checks below look at the values that call applied.
  for (int i = 0; i < 5; ++i) seen.push_back(*bubble_dom_profile_cycle(c));
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"a", "b", "c", std::nullopt, "a"}));
  EXPECT_EQ(c.order_preset, OrderProfilePreset::Vataga);
  EXPECT_EQ(c.order_throw_steps, 500u);                    // capped on applying
  EXPECT_EQ(c.order_profiles[0].order_throw_steps, 800u);  // the stored profile keeps 800
  EXPECT_EQ(c.trailing_steps, 3u);
  EXPECT_FALSE(bubble_dom_profile_apply(c, "zz"));

  OrderKeys p;
  // Sets a stop loss, a selected profile and a stored one, to see which of them survive each
  // change of preset.
  p.stop_loss_steps = 9;
  p.active_profile = "x";
  p.order_profiles = {OrderProfile{"x"}};
  // Choosing a preset overwrites the offset and the four market flags and clears the selection,
  // since the values no longer come from that profile. The stored list is left alone.
  bubble_dom_order_preset_next(p);
  EXPECT_EQ(p.order_preset, OrderProfilePreset::Vataga);
  EXPECT_EQ(p.order_throw_steps, 2u);
  EXPECT_FALSE(p.market_buy || p.market_sell || p.market_close || p.market_reverse);
  EXPECT_FALSE(p.active_profile.has_value());
  EXPECT_EQ(p.order_profiles.size(), 1u);
  bubble_dom_order_preset_next(p);
  EXPECT_EQ(p.order_throw_steps, 1u);
  EXPECT_TRUE(p.market_buy && p.market_sell && !p.market_close && !p.market_reverse);
  // The stop loss of 9 has survived two preset changes. The next step, to Simple, is the one that
  // resets it to 0.
  EXPECT_EQ(p.stop_loss_steps, 9u);
  bubble_dom_order_preset_next(p);
  EXPECT_EQ(p.order_preset, OrderProfilePreset::Simple);
  EXPECT_EQ(p.stop_loss_steps, 0u);
  // The fourth step wraps from the last preset back to the first.
  bubble_dom_order_preset_next(p);
  EXPECT_EQ(p.order_preset, OrderProfilePreset::Qscalp);
}

}  // namespace
}  // namespace korvid::settings
