/*
 * Checks how notes are stored: the notebook file, the small state file beside it and the price
 * notes of an instrument. Notebooks are formatted, parsed back and compared, and tables of odd
 * input fix what a reader repairs, drops or refuses. Loading is then run on real files in a
 * temporary directory, where a damaged notebook has to be moved aside with its bytes intact before
 * anything new is saved. The last part kills a child process at successive file calls of a save
 * and checks that the old or the new content is there whole.
 */
#include "korvid/ui/panels/notes/book.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "korvid/ui/panels/notes/state.h"
#include "support/dying_file_ops.h"
#include "support/fault_file_ops.h"
#include "support/file_util.h"
#include "support/temp_dir.h"

namespace korvid::ui::panels::notes {
namespace {

using korvid::testing::TempDir;
using model::Notebook;
using model::NotePage;

// A failed read gives a marker text instead of stopping, so a comparison fails with a readable
// message.
std::string slurp(const stdfs::path& p) {
  auto t = fs::read_file(p);
  return t ? *t : std::string("<missing>");
}
// The parent directory is created first because the atomic write is the first thing to happen in a
// fresh temporary directory. The ASSERT macro returns from this helper only, so the calling test
// runs on after a failure.
void put(const stdfs::path& p, std::string_view text) {
  stdfs::create_directories(p.parent_path());
  ASSERT_TRUE(fs::write_file_atomic(p, text));
}

// The text goes in through the model's setter rather than into the field, so that runs and
// paragraphs are built to match it.
NotePage page_with(uint64_t id, std::string_view text) {
  NotePage p;
  p.id = id;
  model::note_page_set_text(p, text);
  return p;
}

// Page 1: a bold and a coloured word, a centred paragraph, a bullet list; page 2 plain with
// lines that look like TOML comments.
Notebook sample() {
  Notebook nb = model::notebook_new();
  // A new notebook already has one page; it is dropped so that the page list holds just the two
  // made here.
  nb.pages.clear();
  NotePage a = page_with(1, "Вход жирный и красный\nцентр\nпункт\nконец");
  model::RichText& d = a.doc;
  // Offsets count characters, not bytes: the first word and its space take 5, and the next word
  // has 6 letters, hence 5 and 11. Splitting there makes the word a run of its own that can take a
  // style without touching its neighbours.
  model::rich_text_split_at(d, 5);
  model::rich_text_split_at(d, 11);
  for (auto& r : d.runs)
    if (r.text == "жирный") r.style.bold = true;
  // Joins neighbouring runs of equal style again, so the document is in the normal form that a
  // parsed one is compared with.
  model::rich_text_normalize(d);
  model::NoteStyle red;
  red.color = model::Rgba8{0xC0, 0x10, 0x20, 0x80};
  // The word at 14..21 is taken out and put back at the same place with its colour, which leaves
  // the text unchanged.
  model::rich_text_delete(d, 14, 21);
  model::rich_text_insert(d, 14, "красный", red);
  d.paras[1].align = model::ParaAlign::Center;
  d.paras[2].list = model::ListKind::Bullet;
  a.ticker = "SBER";
  // The quotes inside the caption force the writer to escape them.
  a.caption = "План \"на\" день";
  a.date = model::NoteDate{2024, 5, 1};
  nb.pages.push_back(std::move(a));
  // Lines that begin with a hash, a triple quote, a backslash and a tab would each break a
  // careless multi-line TOML string; this body has to come back unchanged.
  nb.pages.push_back(page_with(7, "# не комментарий\n   # и это\n\"\"\" кавычки \\ слэш\tтаб"));
  // Must be greater than the highest id in use, here 7, or the next page would share an id.
  nb.next_id = 8;
  return nb;
}

TEST(NotebookFile, RoundTripKeepsEveryPageWhole) {
  const Notebook nb = sample();
  const std::string text = notebook_format(nb);
  EXPECT_TRUE(text.starts_with("# Zelk notebook v1\n"));
  auto back = notebook_parse_file(text);
  ASSERT_TRUE(back) << back.error().message << "\n" << text;
  ASSERT_EQ(back->pages.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back->pages[i].doc, nb.pages[i].doc) << i;
    EXPECT_EQ(back->pages[i].id, nb.pages[i].id);
    EXPECT_EQ(back->pages[i].ticker, nb.pages[i].ticker);
    EXPECT_EQ(back->pages[i].caption, nb.pages[i].caption);
    EXPECT_EQ(back->pages[i].date, nb.pages[i].date);
  }
  EXPECT_EQ(back->next_id, 8u);
  // The plain page stores its body alone; the styled one every run and paragraph.
  const size_t second = text.find("id = 7");
  // Without this check a missing page would make the search below start at npos, find nothing and
  // pass for the wrong reason.
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.find("[[page.run]]", second), std::string::npos);
  // Colours are written as upper-case hex with the alpha last, so 0x80 becomes the final pair.
  EXPECT_NE(text.find("color = \"#C0102080\""), std::string::npos);
  EXPECT_NE(text.find("date = \"2024-05-01\""), std::string::npos);
}

TEST(NotebookFile, EmptyNotebookAndHeaderOnly) {
  Notebook empty;
  EXPECT_EQ(notebook_format(empty), "# Zelk notebook v1\npage = []\n");
  auto nb = notebook_parse_file("# Zelk notebook v1\n");
  ASSERT_TRUE(nb);
  // A file with a header and no page still yields a notebook with its one empty page, so the panel
  // has something to show.
  EXPECT_EQ(*nb, model::notebook_new());
}

// One row of the reading table. The check is optional: it runs on a successful parse only, and a
// row that expects an error needs none.
struct ReadCase {
  const char* name;
  const char* toml;
  bool ok;
  std::function<void(const Notebook&)> check = {};
};

TEST(NotebookFile, RecordsTable) {
  const ReadCase cases[] = {
      {"no page key", "other = 1\n", true, [](const Notebook& nb) { EXPECT_EQ(nb, model::notebook_new()); }},
      {"empty page table", "[[page]]\n", true,
       [](const Notebook& nb) {
         ASSERT_EQ(nb.pages.size(), 1u);
         EXPECT_EQ(nb.pages[0].id, 1u);
         EXPECT_EQ(nb.pages[0].doc, model::rich_text_new());
       }},
      {"positional page", "page = [[7, \"2024-05-02\", \"BTC\"]]\n", true,
       [](const Notebook& nb) {
         // A page may also be an array, whose values are taken in field order: id, date, ticker.
         EXPECT_EQ(nb.pages[0].id, 7u);
         EXPECT_EQ(nb.pages[0].date, (model::NoteDate{2024, 5, 2}));
         EXPECT_EQ(nb.pages[0].ticker, "BTC");
       }},
      {"ids 0 5 0", "[[page]]\n[[page]]\nid = 5\n[[page]]\n", true,
       [](const Notebook& nb) {
         // A missing id reads as 0 and gets a free number: the first page becomes 1, the third
         // follows the 5 and becomes 6, and the next id is 7.
         EXPECT_EQ(nb.pages[0].id, 1u);
         EXPECT_EQ(nb.pages[1].id, 5u);
         EXPECT_EQ(nb.pages[2].id, 6u);
         EXPECT_EQ(nb.next_id, 7u);
       }},
      {"run without text", "[[page]]\nbody = \"a\"\n[[page.run]]\nstyle = {bold = true}\n", false},
      {"run with Text", "[[page]]\nbody = \"a\"\n[[page.run]]\nText = \"a\"\n", false},
      {"run as empty array", "[[page]]\nrun = [[]]\n", false},
      {"run as one-element array", "[[page]]\nbody = \"ab\"\nrun = [[\"ab\"]]\n", true,
       [](const Notebook& nb) { EXPECT_EQ(nb.pages[0].doc.text, "ab"); }},
      {"size integer", "[[page]]\nbody = \"ab\"\n[[page.run]]\ntext = \"ab\"\nstyle = {size = 2}\n", true,
       [](const Notebook& nb) { EXPECT_EQ(nb.pages[0].doc.runs[0].style.size, 2.0f); }},
      {"size string", "[[page]]\n[[page.run]]\ntext = \"ab\"\nstyle = {size = \"2\"}\n", false},
      {"id -1", "[[page]]\nid = -1\n", false},
      {"id 1.5", "[[page]]\nid = 1.5\n", false},
      {"bold string", "[[page]]\n[[page.run]]\ntext = \"a\"\nstyle = {bold = \"true\"}\n", false},
      {"bold 1", "[[page]]\n[[page.run]]\ntext = \"a\"\nstyle = {bold = 1}\n", false},
      {"run as table", "[[page]]\nrun = {text = \"a\"}\n", false},
      {"page as table", "page = {id = 1}\n", false},
      {"runs not matching body", "[[page]]\nbody = \"abc\"\nrun = [{text = \"ab\", style = {bold = true}}]\n", true,
       [](const Notebook& nb) { EXPECT_EQ(nb.pages[0].doc, model::rich_text_from_plain("abc")); }},
      {"runs matching body", "[[page]]\nbody = \"abc\"\nrun = [{text = \"ab\", style = {bold = true}}, {text = \"c\"}]\n",
       true,
       [](const Notebook& nb) {
         // The runs join to ab + c, which equals the body, so their styles are kept. In the case
         // above they join to ab only; there the body wins and the page falls back to plain text.
         ASSERT_EQ(nb.pages[0].doc.runs.size(), 2u);
         EXPECT_TRUE(nb.pages[0].doc.runs[0].style.bold);
       }},
      {"align words", "[[page]]\nbody = \"a\\nb\\nc\\nd\"\npara = [{align = \"LEFT\"}, {align = \"middle\"}, {}, {align = \" Justify\"}]\n",
       true,
       [](const Notebook& nb) {
         // Words are matched without regard to case or outer spaces. An unknown word such as
         // middle, like a missing one, means left and is no error.
         const auto& p = nb.pages[0].doc.paras;
         ASSERT_EQ(p.size(), 4u);
         EXPECT_EQ(p[0].align, model::ParaAlign::Left);
         EXPECT_EQ(p[1].align, model::ParaAlign::Left);
         EXPECT_EQ(p[3].align, model::ParaAlign::Justify);
       }},
      {"size clamps", "[[page]]\nbody = \"abcd\"\nrun = [{text=\"a\",style={size=0.2}},{text=\"b\",style={size=9}},{text=\"c\",style={size=-1}},{text=\"d\",style={size=0}}]\n",
       true,
       [](const Notebook& nb) {
         // Positive sizes are held to 0.5..4, so 0.2 becomes 0.5 and 9 becomes 4; zero and
         // negative sizes mean the normal 1.0.
         const auto& r = nb.pages[0].doc.runs;
         ASSERT_EQ(r.size(), 3u);  // c and d merge at 1.0
         EXPECT_EQ(r[0].style.size, 0.5f);
         EXPECT_EQ(r[1].style.size, 4.0f);
         EXPECT_EQ(r[2].style.size, 1.0f);
       }},
      {"unknown keys everywhere", "x = 1\n[[page]]\nq = [1]\nbody = \"a\"\n[[page.run]]\ntext = \"a\"\nz = true\n", true,
       [](const Notebook& nb) { EXPECT_EQ(nb.pages[0].doc.text, "a"); }},
      {"dmy date", "[[page]]\ndate = \"01.05.2024\"\n", true,
       [](const Notebook& nb) { EXPECT_EQ(nb.pages[0].date, (model::NoteDate{2024, 5, 1})); }},
      {"no date", "[[page]]\ndate = \"31.04.2024\"\n", true, [](const Notebook& nb) { EXPECT_FALSE(nb.pages[0].date); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto nb = notebook_parse_file(c.toml);
    ASSERT_EQ(nb.ok(), c.ok) << (nb ? "" : nb.error().message);
    if (!nb) {
      // A refused file has to name the line, since the user may need to mend it by hand.
      EXPECT_NE(nb.error().message.find("line "), std::string::npos) << nb.error().message;
      EXPECT_EQ(nb.error().kind, ErrorKind::Invalid);
    } else if (c.check) {
      c.check(*nb);
    }
  }
}

TEST(NotebookFile, ColorTexts) {
  using C = std::optional<model::Rgba8>;
  // Six hex digits are required, and a bad one among them rejects the colour. The alpha is
  // optional: if it is missing or unreadable, as in ZZ, it becomes 255. Leading hashes and outer
  // spaces are skipped.
  const std::pair<const char*, C> cases[] = {
      {"#11223380", model::Rgba8{0x11, 0x22, 0x33, 128}}, {"aabbcc", model::Rgba8{0xAA, 0xBB, 0xCC, 255}},
      {"##aabbcc", model::Rgba8{0xAA, 0xBB, 0xCC, 255}},  {"#abc", std::nullopt},
      {"#aabbccZZ", model::Rgba8{0xAA, 0xBB, 0xCC, 255}}, {"#gg0000", std::nullopt},
      {" #010203 ", model::Rgba8{1, 2, 3, 255}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(note_color_parse(text), want) << text;
}

// ---- damaged files ----

TEST(NotebookDamaged, KeptAsItIsAndTheNextSaveIsFresh) {
  // Each text is damaged in a different way: broken syntax, a wrong type, a missing field, bytes
  // that are not UTF-8, and a file that ends in the middle of a string.
  const std::pair<const char*, std::string> cases[] = {
      {"syntax", "# Zelk notebook v1\n[[page]\nbody = \"x\"\n"},
      {"bold = 1", "[[page]]\nbody = \"a\"\n[[page.run]]\ntext = \"a\"\nstyle = {bold = 1}\n"},
      {"run without text", "[[page]]\nbody = \"a\"\n[[page.run]]\nstyle = {bold = true}\n"},
      {"invalid utf-8", std::string("[[page]]\nbody = \"ё\xff\xfe\"\n")},
      {"cut inside a string", "[[page]]\nbody = \"\"\"\nВход 101.5\nстоп"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    TempDir tmp;
    const stdfs::path dir = tmp.path() / "notes";
    put(notebook_path(dir, 3), bytes);
    // Stands for the notebook the panel already has in memory, which must survive the failed load
    // and be what the next save writes.
    Notebook held = model::notebook_new();
    model::note_page_set_text(held.pages[0], "из ui.toml");
    NotebookLoad l = notebook_load(dir, 3, held, "SBER");
    ASSERT_TRUE(l.error);
    EXPECT_NE(l.error->message.find("line "), std::string::npos) << l.error->message;
    if (std::string_view(name) == "invalid utf-8") {
      // The first letter of the body is valid and the bad byte comes right after it on the second
      // line, so the message has to point there and not at the start of the file.
      EXPECT_NE(l.error->message.find("utf-8 sequence at line 2, column "), std::string::npos) << l.error->message;
    }
    EXPECT_FALSE(l.notebook);  // the panel stays on the held notebook
    ASSERT_TRUE(l.kept_as);
    EXPECT_EQ(l.kept_as->filename().string(), "panel-3.notebook.toml.broken");
    EXPECT_EQ(slurp(*l.kept_as), bytes);
    // The damaged file is moved, not copied. That frees the normal name, so the following write
    // cannot overwrite the only copy of the damaged bytes.
    EXPECT_FALSE(stdfs::exists(notebook_path(dir, 3)));
    ASSERT_TRUE(notebook_write(dir, 3, held));
    auto back = notebook_read(dir, 3);
    // Two tests in one: the read had no error, and there was a notebook to read.
    ASSERT_TRUE(back && *back);
    EXPECT_EQ((*back)->pages[0].doc.text, "из ui.toml");
    // A second damaged file does not take the first one's name.
    put(notebook_path(dir, 3), bytes);
    auto second = notebook_load(dir, 3, held, "");
    ASSERT_TRUE(second.kept_as);
    EXPECT_EQ(second.kept_as->filename().string(), "panel-3.notebook.toml.broken.2");
    EXPECT_EQ(slurp(*l.kept_as), bytes);
  }
}

TEST(NotebookDamaged, RenameRefusedMeansNoWrite) {
  TempDir tmp;
  const stdfs::path dir = tmp.path() / "notes";
  put(notebook_path(dir, 3), "[[page]\n");
  korvid::testing::FaultFileOps ops;
  // Far beyond the number of calls a load makes, so nothing fails in this run and it only counts
  // them.
  ops.fail_at = 100;
  // Fail every rename: count calls first.
  NotebookLoad probe = notebook_load(dir, 3, model::notebook_new(), "", ops);
  ASSERT_TRUE(probe.kept_as);
  put(notebook_path(dir, 3), "[[page]\n");
  // The kept copy is removed so that the second load meets the same directory as the first and
  // makes the same sequence of calls; otherwise the counted position would not be certain to hit
  // the rename.
  stdfs::remove(*probe.kept_as);
  korvid::testing::FaultFileOps fail;
  // Calls are numbered from 0, so the last of n calls is n - 1.
  fail.fail_at = ops.calls - 1;  // the rename is the last call
  NotebookLoad l = notebook_load(dir, 3, model::notebook_new(), "", fail);
  EXPECT_TRUE(l.keep_failed);
  EXPECT_FALSE(l.kept_as);
  // With no copy set aside, the damaged file is the only one there is, so its bytes must be
  // untouched.
  EXPECT_EQ(slurp(notebook_path(dir, 3)), "[[page]\n");
}

TEST(NotebookLoad, LegacyHeldAndNew) {
  TempDir tmp;
  const stdfs::path dir = tmp.path() / "notes";
  // Legacy text file: converted and written, the text file left in place.
  put(notes_text_path(dir, 1), "01.05.2024 SBER Buy zone\nline\n\nsecond");
  NotebookLoad a = notebook_load(dir, 1, model::notebook_new(), "GAZP");
  ASSERT_TRUE(a.notebook);
  EXPECT_TRUE(a.wrote);
  // The blank line separates two pages. The first has its ticker in its heading line; the second
  // has none and takes the one passed to the load.
  ASSERT_EQ(a.notebook->pages.size(), 2u);
  EXPECT_EQ(a.notebook->pages[0].ticker, "SBER");
  EXPECT_EQ(a.notebook->pages[1].ticker, "GAZP");
  EXPECT_TRUE(stdfs::exists(notebook_path(dir, 1)));
  EXPECT_TRUE(stdfs::exists(notes_text_path(dir, 1)));
  // A held notebook with text is written.
  Notebook held = model::notebook_new();
  model::note_page_set_text(held.pages[0], "held");
  NotebookLoad b = notebook_load(dir, 2, held, "");
  // The held text exists in memory alone until now, so the load writes it to disk at once.
  ASSERT_TRUE(b.notebook);
  EXPECT_TRUE(b.wrote);
  EXPECT_EQ(*b.notebook, held);
  // Nothing: a new notebook with the ticker, not written.
  NotebookLoad c = notebook_load(dir, 3, model::notebook_new(), " BTCUSDT ");
  ASSERT_TRUE(c.notebook);
  EXPECT_FALSE(c.wrote);
  // The ticker is trimmed. An empty new notebook is not worth a file, so merely opening a panel
  // leaves none behind.
  EXPECT_EQ(c.notebook->pages[0].ticker, "BTCUSDT");
  EXPECT_FALSE(stdfs::exists(notebook_path(dir, 3)));
}

// ---- state file ----

TEST(NotesState, FormatAndParse) {
  NotesPanelState s;
  // Each entry is a page id, its caret and its scroll line.
  s.pages = {{1, 5, 0}, {4, 0, 2}};
  s.caret = 5;
  s.zoom = 1.5f;
  s.nav = true;
  s.sort = model::NotesSort::Instrument;
  s.active = 1;
  const std::string text = notes_state_format(s);
  // The exact text fixes the order of the keys and the two decimals of the zoom; parsing it must
  // give back an equal state.
  EXPECT_EQ(text, "caret=5\nscroll=0\nzoom=1.50\nnav=1\nsort=instrument\nactive=1\npage=1,5,0\npage=4,0,2\n");
  EXPECT_EQ(notes_state_parse(text), s);
  // Reading never fails as a whole: a bad line is skipped and its field keeps the default. So a
  // zoom of 0 leaves 1.0, a page row needs exactly three numbers, and the unknown sort word falls
  // back to the date.
  const std::pair<const char*, std::function<void(const NotesPanelState&)>> cases[] = {
      {"nav=yes\n", [](const NotesPanelState& p) {
         EXPECT_TRUE(p.nav);
         EXPECT_EQ(p.zoom, 1.0f);
       }},
      {"zoom=0\nzoom=-1\nzoom=abc\n", [](const NotesPanelState& p) { EXPECT_EQ(p.zoom, 1.0f); }},
      {"page=1,2\npage=1,2,3,4\npage= 5 , 6 ,7 \n", [](const NotesPanelState& p) {
         ASSERT_EQ(p.pages.size(), 1u);
         EXPECT_EQ(p.pages[0], (NotePageState{5, 6, 7}));
       }},
      {"caret=-3\ncaret=4x\n", [](const NotesPanelState& p) { EXPECT_EQ(p.caret, 0u); }},
      {"caret=+4\r\n", [](const NotesPanelState& p) { EXPECT_EQ(p.caret, 4u); }},
      {"sort=Name\n", [](const NotesPanelState& p) { EXPECT_EQ(p.sort, model::NotesSort::Date); }},
  };
  for (const auto& [t, check] : cases) {
    SCOPED_TRACE(t);
    check(notes_state_parse(t));
  }
}

TEST(NotesState, ApplyHoldsToTheNotebook) {
  Notebook nb = model::notebook_new();
  nb.pages.clear();
  for (uint64_t id : {1, 2, 3}) nb.pages.push_back(page_with(id, std::string(20, 'a')));
  NotesPanelState s;
  // The state may be older than the notebook, so each value is fitted to what exists: index 9
  // becomes the last page, 2, and a zoom of 1.5 is held to 1.25.
  s.active = 9;
  s.zoom = 1.5f;
  s.pages = {{2, 500, 3}, {99, 1, 1}};
  NotesRoom room;
  notes_state_apply(room, 7, nb, s);
  EXPECT_EQ(nb.current, 2u);
  EXPECT_EQ(nb.zoom, 1.25f);
  // The stored caret of 500 is cut to the page's 20 characters. The entry for page 99 has no page
  // to go to, and page 1 has no entry, so its caret stays 0.
  EXPECT_EQ(notes_page_editor(std::as_const(room), 7, 2).caret, 20u);
  EXPECT_EQ(notes_page_editor(std::as_const(room), 7, 2).scroll_line, 3u);
  EXPECT_EQ(notes_page_editor(std::as_const(room), 7, 1).caret, 0u);
}

// ---- price notes ----

TEST(PriceNotes, RowsTable) {
  size_t skipped = 0;
  const PriceNoteMap m = price_notes_parse(
      "# Zelk price notes v1\n"
      "# price_key\tmarked(0|1)\ttext\n"
      "100\t1\n"       // mark, no text
      "200\t0\n"       // nothing: dropped
      "300\t2\tx\n"    // bad mark
      "400\tyes\tx\n"  // bad mark
      "-5\t1\tx\n"     // bad key
      "500\t0\ta\tb\r\n"
      "600\t0\told\n"
      "600\t1\tnew\n",
      &skipped);
  // Two bad marks and one negative key. The row for 200 is well formed but carries neither mark
  // nor text, so it is dropped without being counted.
  EXPECT_EQ(skipped, 3u);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.at(100), (PriceNoteValue{"", true}));
  // Only the first two tabs separate fields; a further tab in the text becomes a space, and the
  // carriage return is removed.
  EXPECT_EQ(m.at(500), (PriceNoteValue{"a b", false}));
  // When a key occurs twice, the later row wins, both text and mark.
  EXPECT_EQ(m.at(600), (PriceNoteValue{"new", true}));
  // The keys are given out of order but written in ascending order. Tabs and line breaks inside a
  // note become spaces because they would split the row, and the empty unmarked note is left out.
  PriceNoteMap w{{900, {"z", false}}, {10, {"tab\there\nline", true}}, {50, {"", false}}};
  EXPECT_EQ(price_notes_format(w),
            "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n10\t1\ttab here line\n900\t0\tz\n");
}

// A file cut in the middle of its last row: the cut row is damaged, never a shorter note, so
// the file is kept aside before the next save.
TEST(PriceNotes, ALastRowWithoutItsLineEndIsDamaged) {
  const std::string whole = "# Zelk price notes v1\n# price_key\tmarked(0|1)\ttext\n100\t0\tстоп 101.5\n200\t1\tцель\n";
  // The last word has 4 letters of 2 bytes each. Cutting 1 byte removes just the line end, 4 bytes
  // also cut through the middle of a letter, and 9 bytes remove the whole word and leave a row
  // that looks like a mark without text.
  for (size_t cut : {whole.size() - 1, whole.size() - 4, whole.size() - 9}) {
    SCOPED_TRACE(cut);
    size_t skipped = 0;
    const PriceNoteMap m = price_notes_parse(whole.substr(0, cut), &skipped);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(m.count(200), 0u);
    EXPECT_EQ(m.at(100), (PriceNoteValue{"стоп 101.5", false}));
  }
  size_t skipped = 0;
  EXPECT_EQ(price_notes_parse(whole, &skipped).size(), 2u);
  EXPECT_EQ(skipped, 0u);
}

// Page ids stay below 2^63: a file with an id the reader cannot take (written by an earlier
// build) reads with its pages renumbered instead of being set aside, and one whose next id would
// reach the limit is renumbered so that new pages stay readable.
TEST(NotebookFile, PageIdsAtTheLimitAreRenumberedOnRead) {
  struct Row {
    const char* name;
    std::string first_id;
  } rows[] = {{"2^63", "9223372036854775808"},
              {"2^64 - 1", "18446744073709551615"},
              {"past 64 bits", "99999999999999999999"},
              {"2^63 - 1", "9223372036854775807"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The second body contains a line that looks exactly like the oversized id. Renumbering must
    // change the key of the page and leave this text alone.
    const std::string text = std::string(kNotebookHeader) + "\n\n[[page]]\nid = " + r.first_id +
                             "\nbody = \"первая\"\n\n[[page]]\nid = 5\nbody = \"\"\"\nid = " + r.first_id +
                             "\n\"\"\"\n";
    auto nb = notebook_parse_file(text);
    ASSERT_TRUE(nb) << nb.error().message;
    ASSERT_EQ(nb->pages.size(), 2u);
    EXPECT_EQ(nb->pages[0].doc.text, "первая");
    EXPECT_EQ(nb->pages[1].doc.text, "id = " + r.first_id + "\n");  // text is never touched
    // The bound of 2^62 is tighter than the limit and shows that pages were numbered anew from low
    // values, with plenty of room left.
    for (const NotePage& p : nb->pages) EXPECT_LT(p.id, uint64_t{1} << 62);
    EXPECT_NE(nb->pages[0].id, nb->pages[1].id);
    EXPECT_LT(nb->next_id, uint64_t{1} << 62);
    // What is written back reads back.
    auto again = notebook_parse_file(notebook_format(*nb));
    // Reading the formatted result again proves that the repair lasts, so the file does not need
    // renumbering on each start.
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->pages.size(), 2u);
  }
}

TEST(PriceNotes, SaveRemovesTheLastAndNamesAreSafe) {
  TempDir tmp;
  const stdfs::path dir = tmp.path() / "price_notes";
  // Each character outside the plain set becomes one underscore, counted in letters and not bytes:
  // one for the slash, then five for the space and the four Cyrillic letters. Without this the
  // slash would name a subdirectory.
  EXPECT_EQ(price_notes_path(dir, "SI/U4 фьюч").filename().string(), "price-SI_U4_____.txt");
  ASSERT_TRUE(price_notes_save(dir, "TEST", {{9950000, {"уровень", false}}}));
  auto back = price_notes_load(dir, "TEST");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(9950000).text, "уровень");
  // The only note is now empty and unmarked, so there is nothing to write and the file itself is
  // removed.
  ASSERT_TRUE(price_notes_save(dir, "TEST", {{9950000, {"", false}}}));
  EXPECT_FALSE(stdfs::exists(price_notes_path(dir, "TEST")));
  EXPECT_TRUE(price_notes_delete(dir, "TEST"));  // a missing file counts as removed
  auto none = price_notes_load(dir, "TEST");
  // A missing file is a normal case and loads as an empty map, not as an error.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// ---- crashes ----

class NotesCrashSafe : public ::testing::Test {
 protected:
  // Has to be declared before dir, whose initial value is computed from it.
  TempDir tmp;
  stdfs::path dir = tmp.path() / "notes";

  // Runs `op` in a child that dies at file call `k`.
  void run_child(const std::function<void(fs::FileOps&)>& op, int k) {
    pid_t pid = ::fork();
    // The child must end through _exit. Returning would let a second copy of the test run on, and
    // its cleanup would delete the temporary directory the parent still uses.
    if (pid == 0) {
      korvid::testing::DyingFileOps ops(k);
      op(ops);
      ::_exit(0);
    }
    // The parent waits before anyone looks at the files. Any exit status is accepted, but death by
    // a signal fails the test, since that would be a real crash and not the planned end.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
  }
  // Runs the operation for real in this process, with -1 so that it does not die. It leaves its
  // files behind, so callers have to prepare again before the first kill.
  int count_calls(const std::function<void(fs::FileOps&)>& op) {
    korvid::testing::DyingFileOps ops(-1);
    op(ops);
    return ops.calls;
  }
  bool no_tmp() {
    for (const auto& e : stdfs::directory_iterator(dir))
      if (e.path().string().ends_with(".tmp")) return false;
    return true;
  }
  // Kills `op` at every call; after each, `check` sees the files, then a start's leftover
  // pass leaves no temporary file.
  void walk(const std::function<void()>& prepare, const std::function<void(fs::FileOps&)>& op,
            const std::function<void()>& check) {
    prepare();
    const int n = count_calls(op);
    // Guards against an operation that hardly touches the file calls, which would make the walk
    // below prove nothing.
    ASSERT_GT(n, 2);
    // Calls are numbered from 0 to n - 1. The extra round with k = n lets the operation finish and
    // so covers the undisturbed case.
    for (int k = 0; k <= n; ++k) {
      SCOPED_TRACE(k);
      prepare();
      run_child(op, k);
      // Comes before the leftovers are removed, so the check sees the files exactly as the dead
      // process left them.
      check();
      notes_remove_leftovers(dir);
      EXPECT_TRUE(no_tmp());
    }
  }
};

TEST_F(NotesCrashSafe, NotebookSave) {
  const Notebook old_nb = sample();
  Notebook new_nb = sample();
  model::note_page_set_text(new_nb.pages[1], "новый текст");
  const std::string old_bytes = notebook_format(old_nb), new_bytes = notebook_format(new_nb);
  walk([&] { ASSERT_TRUE(notebook_write(dir, 1, old_nb)); },
       [&](fs::FileOps& ops) { (void)notebook_write(dir, 1, new_nb, ops); },
       [&] {
         const std::string got = slurp(notebook_path(dir, 1));
         // Whole contents are compared, so a file that mixes old and new bytes or is cut short
         // fails here, even if it could still be parsed.
         EXPECT_TRUE(got == old_bytes || got == new_bytes);
         auto nb = notebook_read(dir, 1);
         ASSERT_TRUE(nb && *nb);
       });
}

TEST_F(NotesCrashSafe, StateSave) {
  NotesPanelState a, b;
  b.caret = 42;
  b.pages = {{1, 42, 0}};
  walk([&] { ASSERT_TRUE(notes_state_write(dir, 1, a)); },
       [&](fs::FileOps& ops) { (void)notes_state_write(dir, 1, b, ops); },
       [&] {
         const std::string got = slurp(notes_state_path(dir, 1));
         EXPECT_TRUE(got == notes_state_format(a) || got == notes_state_format(b)) << got;
       });
}

TEST_F(NotesCrashSafe, PriceNotesSaveAndRemoval) {
  // The new map extends the old one, so losing the note that was already saved would show up as
  // equal to neither.
  const PriceNoteMap a{{1, {"old", false}}}, b{{1, {"old", false}}, {2, {"new", true}}};
  const stdfs::path file = price_notes_path(dir, "TEST");
  walk([&] { ASSERT_TRUE(price_notes_save(dir, "TEST", a)); },
       [&](fs::FileOps& ops) { (void)price_notes_save(dir, "TEST", b, ops); },
       [&] {
         auto got = price_notes_load(dir, "TEST");
         ASSERT_TRUE(got);
         EXPECT_TRUE(*got == a || *got == b);
       });
  // Removal: there or gone, never torn.
  ASSERT_TRUE(price_notes_save(dir, "TEST", a));
  // Dying at call 0 happens before the file is touched, so the old notes are still there. Dying at
  // call 1 comes after the removal, so the file is gone.
  run_child([&](fs::FileOps& ops) { (void)price_notes_save(dir, "TEST", {}, ops); }, 0);
  EXPECT_EQ(*price_notes_load(dir, "TEST"), a);
  run_child([&](fs::FileOps& ops) { (void)price_notes_save(dir, "TEST", {}, ops); }, 1);
  EXPECT_FALSE(stdfs::exists(file));
}

TEST_F(NotesCrashSafe, SetAside) {
  const Notebook nb = sample();
  const std::string bytes = notebook_format(nb);
  auto prepare = [&] {
    // Clears the files set aside in earlier rounds; a leftover one would satisfy the checks below
    // without the current round having done anything.
    stdfs::remove_all(dir);
    ASSERT_TRUE(notebook_write(dir, 1, nb));
    ASSERT_TRUE(notes_state_write(dir, 1, {}));
  };
  prepare();
  // The time is passed in as a fixed number, which makes the name of the closed file predictable.
  const int n = count_calls([&](fs::FileOps& ops) { (void)notes_set_aside(dir, 1, 1700000000, ops); });
  ASSERT_EQ(n, 2);
  for (int k = 0; k <= n; ++k) {
    SCOPED_TRACE(k);
    prepare();
    run_child([&](fs::FileOps& ops) { (void)notes_set_aside(dir, 1, 1700000000, ops); }, k);
    const stdfs::path closed = notebook_path(dir, 1).string() + ".closed-1700000000";
    // The notebook is whole under one of its two names.
    EXPECT_TRUE(slurp(notebook_path(dir, 1)) == bytes || slurp(closed) == bytes);
    // The two results must differ, so exactly one of the names exists: the notebook is neither
    // lost nor present twice.
    EXPECT_NE(stdfs::exists(notebook_path(dir, 1)), stdfs::exists(closed));
  }
  prepare();
  ASSERT_TRUE(notes_set_aside(dir, 1, 1700000000));
  auto after = notebook_load(dir, 1, model::notebook_new(), "");
  ASSERT_TRUE(after.notebook);
  EXPECT_EQ(*after.notebook, model::notebook_new());  // a later panel with the id starts empty
}

}  // namespace
}  // namespace korvid::ui::panels::notes
