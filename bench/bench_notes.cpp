// Opening a large notebook: a 4 MB notebook file (500 pages of 4000 characters, Cyrillic and
// Latin, every tenth page styled with 100 runs in 30 paragraphs) and its state read, applied and
// the current page laid out, against reading and parsing the same bytes with toml++ alone.
// Counters: ms (median CPU per open), ratio = open / toml++ parse.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "korvid/ui/panels/notes/book.h"
#include "korvid/ui/panels/notes/layout.h"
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
    p.editor = input::rich_text_editor_new(model::rich_text_from_plain(page_text(i, styled)));
    if (styled) {
      for (size_t r = 0; r < 50; ++r) {  // 50 bold stretches: 100 runs
        p.editor.selecting = true;
        p.editor.anchor = r * 78 + 5;
        p.editor.caret = r * 78 + 30;
        input::RichEdit e;
        e.kind = input::RichEdit::Kind::ToggleBold;
        (void)input::rich_text_apply_edit(p.editor, e);
      }
      p.editor.selecting = false;
    }
    nb.pages.push_back(std::move(p));
  }
  nb.next_id = 501;
  nb.current = 250;
  return nb;
}

float fixed_measure(std::string_view s, const model::NoteStyle&, float px) {
  return static_cast<float>(korvid::utf8::char_count(s)) * px * 0.6f;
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
  const std::string pos = nt::notes_state_format(nt::notes_state_of(nb));
  std::vector<double> ours, base;
  for (auto _ : state) {
    ours.push_back(cpu_ms_of([&] {
      auto read = nt::notebook_parse_file(file);
      if (!read) state.SkipWithError("the notebook did not parse");
      model::Notebook got = std::move(*read);
      nt::notes_state_apply(got, nt::notes_state_parse(pos));
      const auto& doc = got.pages[got.current].editor.doc;
      auto layout = nt::rich_text_layout(doc, 560, 13, 18, fixed_measure);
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

}  // namespace
