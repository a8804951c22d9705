/*
 * Turns one adapter command into the message type of the queue that the sender variant holds and
 * offers it there, so the returned bool is the caller's only sign of a refusal.
 */
#include "korvid/adapters/command_sender.h"

#include <utility>

#include "korvid/util/overloaded.h"

namespace korvid::adapters {

bool adapter_send_command(AdapterCommandSender& sender, const AdapterCommand& command) {
  if (auto* b = std::get_if<rt::Sender<BinanceSessionCommand>>(&sender)) {
    if (const auto* s = std::get_if<Subscribe>(&command)) {
      return b->try_send(BinanceSessionCommand{BinanceSessionCommand::kSubscribe, s->symbol}).ok();
    }
    if (const auto* s = std::get_if<Unsubscribe>(&command)) {
      return b->try_send(BinanceSessionCommand{BinanceSessionCommand::kUnsubscribe, s->symbol}).ok();
    }
    // Candles, refreshes and order lines have no Binance tag, so they are refused before the queue
    // is touched.
    return false;
  }
  auto& q = std::get<rt::Sender<QuikCommand>>(sender);
  // The visitor has no catch-all: a new AdapterCommand alternative will not compile until it gets
  // a QUIK translation, while the Binance branch above would just return false for it.
  QuikCommand translated =
      std::visit(overloaded{
                     [](const Subscribe& s) -> QuikCommand { return quik::Subscribe{s.symbol}; },
                     [](const Unsubscribe& s) -> QuikCommand { return quik::Unsubscribe{s.symbol}; },
                     [](const BridgeCandles& s) -> QuikCommand {
                       return quik::Candles{s.symbol, s.interval_sec};
                     },
                     [](const BridgeRefreshInstrumentRows&) -> QuikCommand { return quik::RefreshInstrumentRows{}; },
                     [](const BridgeRefreshAccounts&) -> QuikCommand { return quik::RefreshAccounts{}; },
                     [](const BridgeOrderLine& s) -> QuikCommand { return quik::OrderLine{s.line}; },
                 },
                 command);
  return q.try_send(std::move(translated)).ok();
}

}  // namespace korvid::adapters
