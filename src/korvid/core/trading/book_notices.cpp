#include <algorithm>

#include <fmt/format.h>

#include "korvid/core/trading/book.h"
#include "korvid/core/trading/trading_texts.h"
#include "korvid/util/overloaded.h"

namespace korvid::core::trading {

std::string book_notice_text(const BookNotice& notice, uint8_t price_decimals) {
  const uint8_t d = std::max<uint8_t>(price_decimals, 2);
  auto price = [&](double v) { return format_decimal_trimmed(v, d); };
  return std::visit(
      overloaded{
          [&](const book_notices::ProtectionPlaced& n) {
            return fmt::format("Защита взведена: {}, {}", n.stop ? "стоп " + price(*n.stop) : "без стопа",
                               n.take ? "тейк " + price(*n.take) : "без тейка");
          },
          [&](const book_notices::StopMoved& n) { return fmt::format("Стоп передвинут: {}", price(n.stop)); },
          [&](const book_notices::ProtectionFailed& n) { return fmt::format("Защита не встала: {}", n.text); },
          [&](const book_notices::ProtectionRemoved& n) { return fmt::format("Защита снята: {}", n.text); },
          [&](const book_notices::CancelRefused& n) {
            return fmt::format("Заявка {} не снята: {}", n.local_id, n.reason);
          },
          [&](const book_notices::NotReplaced& n) {
            return fmt::format("Заявка {} не заменена: {}", n.local_id, n.reason);
          },
      },
      notice);
}

bool book_notice_ok(const BookNotice& notice) {
  if (const auto* r = std::get_if<book_notices::ProtectionRemoved>(&notice))
    return r->text != book_notices::kProtectionNotClosedText;
  return !std::holds_alternative<book_notices::ProtectionFailed>(notice) &&
         !std::holds_alternative<book_notices::CancelRefused>(notice) &&
         !std::holds_alternative<book_notices::NotReplaced>(notice);
}

}  // namespace korvid::core::trading
