// Opening a large notebook: a 4 MB notebook file (500 pages of 4000 characters, Cyrillic and
// Latin, every tenth page styled with 100 runs in 30 paragraphs) and its state read, applied and
// the current page laid out, against reading and parsing the same bytes with toml++ alone.
// Counters: ms (median CPU per open), ratio = open / toml++ parse.
//   BM_notes_type_100k: one character typed into a 100 000-character styled page as a key does
//   it (the edit with its undo step, the layout kept between keys, the scroll to the caret):
//   ms per key.
//   BM_notes_frame_100k: a 600 x 800 frame of that page with nothing changed: us per frame.
//   BM_notes_history: heap growth (mallinfo2) over 50 page operations on the 4 MB notebook as it
//   opens, every one kept for undo: history_bytes.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/draw.h"
#include "korvid/ui/panels/notes/layout.h"
#include "korvid/ui/panels/notes/pages.h"
#include "korvid/ui/panels/notes/state.h"
#include "korvid/ui/render/text/text_context.h"
#include "korvid/ui/theme_values.h"
#include "korvid/util/utf8.h"

namespace {

namespace nt = korvid::ui::panels::notes;
namespace model = korvid::ui::model;
namespace input = korvid::ui::input;

std::string page_text(size_t page, bool styled) {
  static const char* words[] = {"уровень", "level", "стоп", "entry", "план", "target", "объём", "spread"};
  std::string out;
  size_t chars = 0, w = page;
  while (chars < 4000) {
    const std::string word = words[w++ % 8];
    const bool para = styled && w % 17 == 0;
    out += word;
    out += para ? "\n" : " ";
    chars += korvid::utf8::char_count(word) + 1;
  }
  return out;
}

model::Notebook big_notebook() {
  model::Notebook nb = model::notebook_new();
  nb.pages.clear();
  for (size_t i = 0; i < 500; ++i) {
    model::NotePage p;
    p.id = i + 1;
    p.ticker = i % 3 == 0 ? "SBER" : "BTCUSDT";
    p.caption = "Страница " + std::to_string(i);
    const bool styled = i % 10 == 0;
    p.doc = model::rich_text_from_plain(page_text(i, styled));
    if (styled) {
      input::TextEditState ed;
      for (size_t r = 0; r < 50; ++r) {  // 50 bold stretches: 100 runs
        ed.selecting = true;
        ed.anchor = r * 78 + 5;
        ed.caret = r * 78 + 30;
        input::RichEdit e;
        e.kind = input::RichEdit::Kind::ToggleBold;
        (void)input::rich_text_apply_edit(p.doc, ed, e);
      }
    }
    nb.pages.push_back(std::move(p));
  }
  nb.next_id = 501;
  nb.current = 250;
  return nb;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double cpu_ms_of(const std::function<void()>& f) {
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  f();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e6;
}

void BM_notebook_open(benchmark::State& state) {
  const model::Notebook nb = big_notebook();
  const std::string file = nt::notebook_format(nb);
  const std::string pos = nt::notes_state_format(nt::notes_state_of(nt::NotesRoom{}, 1, nb));
  // The writer's own file: an open that fell to the general TOML reader would measure that.
  if (!nt::notebook_parse_written(file)) state.SkipWithError("the quick reader declined the writer's file");
  std::vector<double> ours, base;
  // The page is measured with the fonts, as a panel lays it out.
  auto text = korvid::ui::render::text_measure_context_new();
  const nt::NotesMeasure measure = nt::notes_text_measure(*text);
  for (auto _ : state) {
    ours.push_back(cpu_ms_of([&] {
      auto read = nt::notebook_parse_file(file);
      if (!read) state.SkipWithError("the notebook did not parse");
      model::Notebook got = std::move(*read);
      nt::NotesRoom room;
      nt::notes_state_apply(room, 1, got, nt::notes_state_parse(pos));
      const auto& doc = got.pages[got.current].doc;
      auto layout = nt::rich_text_layout(doc, 560, 13, measure);
      benchmark::DoNotOptimize(layout);
    }));
    base.push_back(cpu_ms_of([&] {
      try {
        auto t = toml::parse(file);
        benchmark::DoNotOptimize(t);
      } catch (const toml::parse_error&) {
      }
    }));
  }
  state.counters["bytes"] = static_cast<double>(file.size());
  state.counters["ms"] = median(ours);
  state.counters["ratio"] = median(ours) / std::max(median(base), 1e-9);
}
BENCHMARK(BM_notebook_open)->Iterations(7)->Unit(benchmark::kMillisecond);

class NoClipboard : public input::Clipboard {
 public:
  std::optional<std::string> read_text() override { return std::nullopt; }
  bool copy_text(std::string_view) override { return true; }
};

// A 100 000-character page: styled runs every few hundred characters, a paragraph every 400.
input::RichTextEditor big_page() {
  std::string text;
  static const char* words[] = {"уровень", "level", "стоп", "entry", "план", "target", "объём", "spread"};
  size_t chars = 0, w = 0;
  while (chars < 99900) {  // room below the 100 000 limit for the characters typed
    const std::string word = words[w++ % 8];
    const bool para = w % 60 == 0;
    text += word;
    text += para ? "\n" : " ";
    chars += korvid::utf8::char_count(word) + 1;
  }
  input::RichTextEditor p = input::rich_text_editor_new(model::rich_text_from_plain(text));
  for (size_t r = 0; r < 200; ++r) {
    p.selecting = true;
    p.anchor = r * 490 + 5;
    p.caret = r * 490 + 40;
    input::RichEdit e;
    e.kind = r % 2 ? input::RichEdit::Kind::ToggleItalic : input::RichEdit::Kind::ToggleBold;
    (void)input::rich_text_apply_edit(p.doc, p, e);
  }
  p.selecting = false;
  p.caret = 50000;
  p.undo.clear();
  return p;
}

struct PageScene {
  korvid::ui::render::UiMetrics m = korvid::ui::render::derive_header_style(korvid::ui::theme_values(korvid::settings::ThemeSettings{}));
  std::unique_ptr<korvid::ui::render::TextContext> text = korvid::ui::render::text_measure_context_new();
  nt::NotesMeasure measure = nt::notes_text_measure(*text);
  korvid::ui::render::Rect content{0, 22, 600, 800};
  nt::NotesBodyGeometry g = nt::notes_body_geometry(content, nt::notes_page_font_px(600, false, 1.0f, m), m, false);
  size_t key = 0;
  nt::PageLayout layout;
};

void BM_notes_type_100k(benchmark::State& state) {
  PageScene sc;
  input::RichTextEditor page = big_page();
  NoClipboard clip;
  input::RichClipboard rich;
  (void)nt::notes_page_layout_cached(sc.key, sc.layout, page.doc, sc.g, sc.measure);
  input::TextEditCommand type;
  type.kind = input::TextEditCommand::Kind::Insert;
  type.text = "ж";
  std::vector<double> ms;
  size_t typed = 0;
  for (auto _ : state) {
    ms.push_back(cpu_ms_of([&] {
      typed += input::text_edit_key(page.doc, page, type, &rich, clip) ? 1 : 0;
      const nt::PageLayout& l = nt::notes_page_layout_cached(sc.key, sc.layout, page.doc, sc.g, sc.measure);
      nt::rich_text_scroll_to_caret(page, l, sc.g.inner_h);
    }));
  }
  if (typed != ms.size()) state.SkipWithError("a key typed nothing");
  state.counters["ms"] = median(ms);
  state.counters["chars"] = static_cast<double>(input::rich_text_length(page.doc));
}
BENCHMARK(BM_notes_type_100k)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_notes_frame_100k(benchmark::State& state) {
  PageScene sc;
  model::Notebook nb = model::notebook_new();
  input::RichTextEditor page = big_page();
  nb.pages[0].doc = page.doc;
  page.scroll_line = 1000;
  const nt::PageLayout& first = nt::notes_page_layout_cached(sc.key, sc.layout, nb.pages[0].doc, sc.g, sc.measure);
  benchmark::DoNotOptimize(first.lines.size());
  korvid::ui::render::DrawList list;
  std::vector<double> us;
  for (auto _ : state) {
    list.reset(600, 822);
    sc.text->queues.main.clear();
    us.push_back(1000 * cpu_ms_of([&] {
      const nt::PageLayout& l = nt::notes_page_layout_cached(sc.key, sc.layout, nb.pages[0].doc, sc.g, sc.measure);
      const nt::NotesPanelFrame f{nb, sc.g, l, page, true, std::nullopt, -1, -1, std::nullopt};
      nt::notes_panel_render(f, sc.m, list, *sc.text);
    }));
    benchmark::DoNotOptimize(list.rects.size());
  }
  state.counters["us_per_frame"] = median(us);
  state.counters["text_runs"] = static_cast<double>(sc.text->queues.main.size());
}
BENCHMARK(BM_notes_frame_100k)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_notes_history(benchmark::State& state) {
  // The notebook as it opens from its file (no text histories yet).
  const std::string file = nt::notebook_format(big_notebook());
  for (auto _ : state) {
    auto read = nt::notebook_parse_file(file);
    if (!read) state.SkipWithError("the notebook did not parse");
    model::Notebook nb = std::move(*read);
    const size_t before = mallinfo2().uordblks;
    // Adds, renames and deletes, as a user goes through a notebook; each one undoable.
    for (size_t i = 0; i < 50; ++i) {
      switch (i % 3) {
        case 0: nt::notebook_add_page(nb, "BTCUSDT", "новая " + std::to_string(i), std::nullopt); break;
        case 1: (void)nt::notebook_rename_page(nb, i * 7 % nb.pages.size(), "имя " + std::to_string(i)); break;
        default: (void)nt::notebook_delete_page(nb, i * 11 % nb.pages.size()); break;
      }
    }
    const size_t after = mallinfo2().uordblks;
    state.counters["history_bytes"] = static_cast<double>(after > before ? after - before : 0);
    state.counters["snapshots"] = static_cast<double>(nb.history.snapshots.size());
  }
}
BENCHMARK(BM_notes_history)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
