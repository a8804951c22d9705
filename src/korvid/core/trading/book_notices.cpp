/*
 * Turns book notices into the Russian lines the trader reads, and marks which of them report a
 * failure. One notice goes through book_notice_text and book_notice_ok; a batch goes through
 * book_notice_lines, which joins refused cancels and gone orders by key and words the rest singly.
 * Both routes share the same helpers for these two kinds, so a lone notice and a joined line read
 * alike. Nothing here reads or changes the book.
 */
#include <fmt/format.h>

#include "korvid/core/trading/book.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/texts/number_texts.h"
#include "korvid/util/overloaded.h"

namespace korvid::core::trading {

namespace {

// A notice of gone orders names this many; more are counted, not named. A refusal names more,
// as the trader may cancel those again, but not without end.
constexpr size_t kNamedGone = 3;
constexpr size_t kNamedRefused = 24;

// The first `most` ids, then "…" when there are more.
std::string id_list(const std::vector<uint32_t>& ids, size_t most) {
  // An empty `out` marks the first id, so no comma leads the list. Five ids with `most` 3 give "1,
  // 2, 3 …"; exactly three give no ellipsis.
  std::string out;
  for (size_t i = 0; i < ids.size() && i < most; ++i) out += (out.empty() ? "" : ", ") + std::to_string(ids[i]);
  if (ids.size() > most) out += " …";
  return out;
}

std::string count_text(size_t n) { return texts::group_thousands_spaced(std::to_string(n)); }

// Expects at least one id. Two or three are all named; five give the count 5, then the first three
// and "…".
std::string gone_text(const std::vector<uint32_t>& ids) {
  if (ids.size() == 1) return fmt::format("Заявки {} нет на бирже — убрана из списка", ids.front());
  if (ids.size() <= kNamedGone) return fmt::format("Заявок {} нет на бирже — убраны из списка", id_list(ids, kNamedGone));
  return fmt::format("Заявок {} нет на бирже — убраны из списка: {}", count_text(ids.size()), id_list(ids, kNamedGone));
}

}  // namespace

std::string order_id_list(const std::vector<uint32_t>& ids) { return id_list(ids, kNamedRefused); }

// The reason's text itself picks the wording: one equal to kCancelWaitsNumberText is told as a
// cancel still to go, so that constant must reach here unaltered.
std::string cancel_refusals_text(const std::vector<uint32_t>& ids, const std::string& reason) {
  const size_t n = ids.size();
  // Not refused: the cancel goes as soon as the venue numbers the order.
  if (reason == book_notices::kCancelWaitsNumberText)
    return fmt::format("{} {}: отмена уйдёт, как только придёт номер", n == 1 ? "Заявка" : "Заявки", order_id_list(ids));
  if (n == 1) return fmt::format("Заявка {} не снята: {}", ids.front(), reason);
  // The singular forms are still needed after the return for one order: Russian uses them for 21
  // or 31 too.
  return fmt::format("{} {} {} ({}): {}", texts::russian_plural(n, "Не снята", "Не сняты", "Не сняты"), count_text(n),
                     texts::russian_plural(n, "заявка", "заявки", "заявок"), order_id_list(ids), reason);
}

std::string book_notice_text(const BookNotice& notice, uint8_t price_decimals) {
  // As the ladder writes the instrument's prices: one rule for a price wherever it is read.
  auto price = [&](double v) { return texts::format_price(v, price_decimals); };
  // Each notice type needs its own handler here, or the visit does not compile.
  return std::visit(
      overloaded{
          [&](const book_notices::ProtectionPlaced& n) {
            // A take alone protects nothing against a loss: "взведена" would read as protected.
            if (!n.stop && n.take) return fmt::format("Тейк выставлен, стопа нет: тейк {}", price(*n.take));
            const std::string stop =
                n.stop ? (n.stop_local ? "локальный стоп " : "стоп ") + price(*n.stop) : "без стопа";
            return fmt::format("Защита взведена: {}, {}", stop, n.take ? "тейк " + price(*n.take) : "без тейка");
          },
          [&](const book_notices::StopMoved& n) { return fmt::format("Стоп передвинут: {}", price(n.stop)); },
          [&](const book_notices::ProtectionFailed& n) { return fmt::format("Защита не встала: {}", n.text); },
          [&](const book_notices::ProtectionRemoved& n) { return fmt::format("Защита снята: {}", n.text); },
          [&](const book_notices::CancelRefused& n) { return cancel_refusals_text({n.local_id}, n.reason); },
          [&](const book_notices::NotReplaced& n) {
            return fmt::format("Заявка {} не заменена: {}", n.local_id, n.reason);
          },
          [&](const book_notices::OrderGone& n) { return gone_text({n.local_id}); },
      },
      notice);
}

// Must agree with the wording above: a take without a stop is the one placed protection that
// counts as a failure. A removal is judged by its warning flag and by two exact texts. A notice
// type not named here counts as good.
bool book_notice_ok(const BookNotice& notice) {
  if (const auto* p = std::get_if<book_notices::ProtectionPlaced>(&notice)) return p->stop || !p->take;
  if (const auto* r = std::get_if<book_notices::ProtectionRemoved>(&notice))
    return !r->warning && r->text != book_notices::kProtectionNotClosedText && r->text != book_notices::kProtectionLegsGoneText;
  return !std::holds_alternative<book_notices::ProtectionFailed>(notice) &&
         !std::holds_alternative<book_notices::CancelRefused>(notice) &&
         !std::holds_alternative<book_notices::NotReplaced>(notice) &&
         !std::holds_alternative<book_notices::OrderGone>(notice);
}

std::vector<NoticeLine> book_notice_lines(const std::vector<BookNotice>& notices,
                                          const std::function<uint8_t(const PositionKey&)>& price_decimals) {
  // A joined line stands where its first notice stood; the ids it names keep their order.
  struct Group {
    // An index, not a pointer or reference: `lines` grows while groups are open and may move its
    // elements.
    size_t line = 0;
    std::vector<uint32_t> ids;
  };
  std::vector<NoticeLine> lines;
  std::map<std::pair<PositionKey, std::string>, Group> refused;
  std::map<PositionKey, Group> gone;
  // The first notice of a group reserves its line with empty text and ok false; the text waits
  // until all ids are known. Ids are not deduplicated, so an order refused twice is counted and
  // named twice.
  auto join = [&](Group& g, bool fresh, const PositionKey& key, uint32_t id) {
    if (fresh) {
      g.line = lines.size();
      lines.push_back(NoticeLine{key, {}, false, {}});
    }
    g.ids.push_back(id);
  };
  for (const auto& n : notices) {
    if (const auto* r = std::get_if<book_notices::CancelRefused>(&n)) {
      // The reason is part of the key: refusals of 15 and 12 for one reason share a line, while 13
      // refused for another gets its own.
      auto [it, fresh] = refused.try_emplace({r->key, r->reason});
      join(it->second, fresh, r->key, r->local_id);
    } else if (const auto* g = std::get_if<book_notices::OrderGone>(&n)) {
      auto [it, fresh] = gone.try_emplace(g->key);
      join(it->second, fresh, g->key, g->local_id);
    } else {
      // Every notice type must have a `key` member. The reference points into `n`, so it holds
      // while the line is built.
      const PositionKey& key = std::visit([](const auto& v) -> const PositionKey& { return v.key; }, n);
      lines.push_back(NoticeLine{key, book_notice_text(n, price_decimals(key)), book_notice_ok(n), {}});
    }
  }
  // Map order does not affect the result, since each group writes to its reserved index.
  for (const auto& [k, g] : refused) {
    lines[g.line].text = cancel_refusals_text(g.ids, k.second);
    // Holds all the ids, including those past the 24 that the text names.
    lines[g.line].refused = g.ids;
  }
  for (const auto& [k, g] : gone) lines[g.line].text = gone_text(g.ids);
  return lines;
}

}  // namespace korvid::core::trading
